// SPDX-License-Identifier: MIT
#pragma once
// The program's icons as Qt shows them, known by their resource numbers.

#include <QIcon>

// A null icon when there is no such icon.
QIcon LoadIcon(int id);
