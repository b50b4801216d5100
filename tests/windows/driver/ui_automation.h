// SPDX-License-Identifier: MIT
#pragma once
// Driving another program's windows as a user would, from outside it: finding its windows,
// reading their texts, and pressing keys through the system's input queue. Every wait has a
// bound.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

constexpr DWORD kWaitLimitMs = 15000;

// Polls `done` until it holds or the limit passes; true when it holds.
bool WaitUntil(const std::function<bool()>& done, DWORD limitMs = kWaitLimitMs);

// A visible top-level dialog window (class #32770) with this exact caption, or null.
HWND FindDialog(const std::string& caption);
// A visible dialog owned by `owner`, such as a message box over it, or null.
HWND FindOwnedDialog(HWND owner);

std::string WindowText(HWND window);
// The texts of a window's static controls, in the order of its children, joined by " / ".
std::string StaticTexts(HWND window);

// Until the window's thread takes messages again: a handler that blocks it has returned, or it
// shows a box of its own.
bool WaitUntilResponding(HWND window, DWORD limitMs = kWaitLimitMs);

// Makes the window the foreground one, so that the keys go to it.
bool BringToFront(HWND window);
// The control that has the keyboard focus in the window's thread.
HWND FocusedControl(HWND window);

void PressKey(WORD virtualKey);
void PressKeyWith(WORD modifier, WORD virtualKey);
// Types the text as characters, one key event each.
void TypeText(const std::string& text);
// Presses Tab until the control of that id in `dialog` has the focus; false past `limit` tabs.
bool TabTo(HWND dialog, int controlId, int limit = 20);
