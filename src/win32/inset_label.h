// SPDX-License-Identifier: MIT
#pragma once
// A sunken static whose text keeps a few pixels clear of its frame: the system's static draws
// a left-aligned text right against the frame's inner edge.

#include <windows.h>

// From now on the static paints its own text, a single line centred vertically, inset from
// the frame; it stops when the window is destroyed.
void InsetLabelText(HWND label);
