// SPDX-License-Identifier: MIT
#pragma once
// A modal message box as the system shows it: fixed text, fixed caption, one icon, OK only.
// Each front end (dialog, command line, tests) decides how to present it.

enum class MessageIcon { Error, Warning, Information };
