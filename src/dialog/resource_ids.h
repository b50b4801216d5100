// SPDX-License-Identifier: MIT
#pragma once
// The numbers by which the program knows its templates, controls, icon and strings.

// Templates, icon and strings.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDS_ABOUTBOX = 101;
constexpr int IDD_LOADER_DIALOG = 102;
constexpr int IDR_MAINFRAME = 128;
constexpr int IDD_DEBUG_INFO = 132;

// The About entry of the window menu; the low four bits are free for the menu's own use.
constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Commands shared by every dialog; the Windows headers, where they come first, define the same.
#ifndef IDOK
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
#endif

// Main dialog (template 102).
constexpr int IDC_START_UPLOAD = 3;
constexpr int IDC_BROWSE = 4;
constexpr int IDC_CHECK_TARGET = 5;
constexpr int IDC_COMBO_PORT = 1000;
constexpr int IDC_PROGRESS = 1001;
constexpr int IDC_PATH = 1002;
constexpr int IDC_COMBO_BAUD = 1003;
constexpr int IDC_VERSION = 1004;
constexpr int IDC_DEVICE = 1005;
constexpr int IDC_LAMP_TX = 1006;
constexpr int IDC_LABEL_TX = 1007;
constexpr int IDC_LAMP_RX = 1008;
constexpr int IDC_LABEL_RX = 1009;
constexpr int IDC_LAMP_ENCRYPT = 1010;
constexpr int IDC_LABEL_ENCRYPT = 1011;
constexpr int IDC_LAMP_HEX = 1012;
constexpr int IDC_LABEL_HEX = 1013;
constexpr int IDC_LAMP_BIN = 1014;
constexpr int IDC_INFO_DUMP = 1015;
constexpr int IDC_PERCENT = 1016;
constexpr int IDC_LABEL_BIN = 1017;
constexpr int IDC_ADDRESS = 1018;
constexpr int IDC_SPIN_ADDRESS = 1023;
constexpr int IDC_LABEL_ADDRESS = 1024;

// Debug Info Download dialog (template 132).
constexpr int IDC_DEBUG_START = 1018;
constexpr int IDC_DEBUG_PROGRESS = 1001;
constexpr int IDC_DEBUG_STATUS = 1020;
