// SPDX-License-Identifier: MIT
#pragma once
// CLoaderApp: starts the program. Its one instance runs the main dialog modally; the program
// ends when the dialog closes. Each front end (the Qt one, the Win32 one) defines it.

class CLoaderApp {
public:
    // Runs the main dialog to its end. False: there is nothing left to run afterwards.
    bool InitInstance();
};

extern CLoaderApp theApp;
