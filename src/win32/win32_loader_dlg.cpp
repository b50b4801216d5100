// SPDX-License-Identifier: MIT
#include "win32/win32_loader_dlg.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "dialog/resource_ids.h"
#include "dialog/resources.h"
#include "win32/about_dlg_win32.h"
#include "win32/inset_label.h"
#include "win32/program_icon.h"
#include "win32/win32_debug_info_dlg.h"

namespace {

// Room for a long path the Open dialog may return.
constexpr DWORD kPathBufferSize = 4096;

// The filter as the Open dialog takes it: each text and pattern ended by a NUL, one more last.
std::string OpenFilter(const std::vector<FileFilter>& filters) {
    std::string filter;
    for (const FileFilter& entry : filters) {
        filter += entry.text + '\0' + entry.pattern + '\0';
    }
    return filter + '\0';
}

}  // namespace

Win32LoaderDlg::Win32LoaderDlg() : m_model(*this) {}

Win32LoaderDlg::~Win32LoaderDlg() {
    if (m_hIcon != nullptr) {
        DestroyIcon(m_hIcon);
    }
}

INT_PTR Win32LoaderDlg::DoModal() {
    return RunModal(kLoaderDialogTemplate, nullptr);
}

INT_PTR Win32LoaderDlg::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_SYSCOMMAND:
            // Every other command, Close among them, is the dialog manager's.
            return m_model.OnSysCommand(static_cast<unsigned>(wParam)) ? TRUE : FALSE;
        case WM_PAINT:
            return OnPaint();
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(m_hIcon);
        case WM_HELP:
            m_model.OnHelp();
            return TRUE;
        default:
            return FALSE;
    }
}

// The combos get their items from the template's initialisation data, the lamps take over
// their statics and the sunken fields inset their texts before the model initialises the
// dialog.
BOOL Win32LoaderDlg::OnInitDialog() {
    for (const ComboInitData& init : kLoaderDialogTemplate.comboInit) {
        for (const std::string_view item : init.items) {
            const std::string text(item);
            SendDlgItemMessageA(m_hWnd, init.controlId, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(text.c_str()));
        }
    }
    m_lampBin.SubclassWindow(GetDlgItem(m_hWnd, IDC_LAMP_BIN));
    m_lampHex.SubclassWindow(GetDlgItem(m_hWnd, IDC_LAMP_HEX));
    m_lampEncrypt.SubclassWindow(GetDlgItem(m_hWnd, IDC_LAMP_ENCRYPT));
    m_lampRx.SubclassWindow(GetDlgItem(m_hWnd, IDC_LAMP_RX));
    m_lampTx.SubclassWindow(GetDlgItem(m_hWnd, IDC_LAMP_TX));
    for (const ControlTemplate& control : kLoaderDialogTemplate.controls) {
        if (control.kind == ControlKind::Label && (control.style & kSunken) != 0) {
            InsetLabelText(GetDlgItem(m_hWnd, control.id));
        }
    }
    return m_model.OnInitDialog() ? TRUE : FALSE;
}

void Win32LoaderDlg::OnCommand(int id, int code) {
    if (id == IDC_ADDRESS) {
        if (code == EN_CHANGE) {
            m_model.OnAddressChange();
        }
        return;
    }
    if (id == IDC_LAMP_ENCRYPT) {
        if (code == STN_CLICKED) {
            m_model.OnEncryptionLampClick();
        }
        return;
    }
    if (id == IDC_COMBO_PORT) {
        if (code == CBN_DROPDOWN) {
            m_model.OnPortListDropDown();
        }
        return;
    }
    if (code != BN_CLICKED) {
        return;
    }
    switch (id) {
        case IDOK:
            m_model.OnOK();
            break;
        case IDCANCEL:
            m_model.OnCancel();
            break;
        case IDC_BROWSE:
            m_model.OnBrowse();
            break;
        case IDC_START_UPLOAD:
            m_model.OnStartUpload();
            break;
        case IDC_CHECK_TARGET:
            m_model.CheckTarget();
            break;
        case IDC_INFO_DUMP:
            m_model.OnInfoDump();
            break;
        default:
            break;
    }
}

BOOL Win32LoaderDlg::OnPaint() {
    m_model.OnPaint();
    if (!IsIconic(m_hWnd)) {
        return FALSE;
    }
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    SendMessageA(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(m_hWnd, &client);
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, m_hIcon);
    EndPaint(m_hWnd, &paint);
    return TRUE;
}

CIndicatorLamp* Win32LoaderDlg::Lamp(int id) {
    switch (id) {
        case IDC_LAMP_BIN:
            return &m_lampBin;
        case IDC_LAMP_HEX:
            return &m_lampHex;
        case IDC_LAMP_ENCRYPT:
            return &m_lampEncrypt;
        case IDC_LAMP_RX:
            return &m_lampRx;
        case IDC_LAMP_TX:
            return &m_lampTx;
        default:
            return nullptr;
    }
}

int Win32LoaderDlg::GetCurSel(int id) const {
    return static_cast<int>(SendDlgItemMessageA(m_hWnd, id, CB_GETCURSEL, 0, 0));
}

void Win32LoaderDlg::SetCurSel(int id, int index) {
    SendDlgItemMessageA(m_hWnd, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::string Win32LoaderDlg::GetLBText(int id, int index) const {
    const LRESULT length =
        SendDlgItemMessageA(m_hWnd, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR) {
        return "";
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendDlgItemMessageA(m_hWnd, id, CB_GETLBTEXT, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// CB_INSERTSTRING, unlike CB_ADDSTRING, keeps the order given in a sorted list. The open list
// takes the widest item's width in the list's own font, with room for its scroll bar.
void Win32LoaderDlg::SetListItems(int id, const std::vector<std::string>& items) {
    HWND list = GetDlgItem(m_hWnd, id);
    if (list == nullptr) {
        return;
    }
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    HDC dc = GetDC(list);
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(list, WM_GETFONT, 0, 0)));
    LONG widest = 0;
    for (const std::string& item : items) {
        SendMessageA(list, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(item.c_str()));
        SIZE size{};
        GetTextExtentPoint32A(dc, item.c_str(), static_cast<int>(item.size()), &size);
        widest = std::max(widest, size.cx);
    }
    SelectObject(dc, previous);
    ReleaseDC(list, dc);
    const int margins = 2 * GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXVSCROLL) +
                        2 * GetSystemMetrics(SM_CXFRAME);
    SendMessageA(list, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest + margins), 0);
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void Win32LoaderDlg::SetUpDownPos(int id, int position) {
    SendDlgItemMessageA(m_hWnd, id, UDM_SETPOS, 0, MAKELPARAM(position, 0));
}

void Win32LoaderDlg::SetUpDownRange(int id, int lower, int upper) {
    SendDlgItemMessageA(m_hWnd, id, UDM_SETRANGE, 0, MAKELPARAM(upper, lower));
}

void Win32LoaderDlg::SetLamp(int id, int row, int state, int offset) {
    if (CIndicatorLamp* lamp = Lamp(id)) {
        lamp->SetLamp(row, state, offset);
    }
}

void Win32LoaderDlg::FlashLamp(int id, unsigned milliseconds) {
    if (CIndicatorLamp* lamp = Lamp(id)) {
        lamp->Flash(milliseconds);
    }
}

void Win32LoaderDlg::SetTitle(const std::string& title) {
    SetWindowTextA(m_hWnd, title.c_str());
}

void Win32LoaderDlg::SetIcon(int iconId) {
    if (m_hIcon != nullptr) {
        DestroyIcon(m_hIcon);
    }
    m_hIcon = LoadProgramIcon(iconId);
    SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
}

bool Win32LoaderDlg::HasSystemMenu() const {
    return GetSystemMenu(m_hWnd, FALSE) != nullptr;
}

void Win32LoaderDlg::AppendSystemMenuSeparator() {
    AppendMenuA(GetSystemMenu(m_hWnd, FALSE), MF_SEPARATOR, 0, nullptr);
}

void Win32LoaderDlg::AppendSystemMenuItem(unsigned commandId, const std::string& text) {
    AppendMenuA(GetSystemMenu(m_hWnd, FALSE), MF_STRING, commandId, text.c_str());
}

std::optional<std::string> Win32LoaderDlg::OpenFile(const OpenFileRequest& request) {
    const std::string filter = OpenFilter(request.filters);
    std::string path(kPathBufferSize, '\0');
    OPENFILENAMEA open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = m_hWnd;
    open.lpstrFilter = filter.c_str();
    open.nFilterIndex = 1;
    open.lpstrFile = path.data();
    open.nMaxFile = kPathBufferSize;
    open.lpstrTitle = request.title.c_str();
    open.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    if (!GetOpenFileNameA(&open)) {
        return std::nullopt;
    }
    path.resize(path.find('\0'));
    return path;
}

void Win32LoaderDlg::RunAboutBox() {
    CAboutDlg about;
    about.DoModal(m_hWnd);
}

void Win32LoaderDlg::RunDebugInfoDialog(const std::string& portName) {
    Win32DebugInfoDlg download;
    download.Model().SetPortName(portName);
    download.DoModal(m_hWnd);
}

// The modal loop's work while the handler holds it: the dialog manager's keys and every window's
// messages. Esc goes to the model itself, as the dialog manager ignores it while Exit is
// disabled; a quit request is left in the queue for the loop that waits for it.
void Win32LoaderDlg::ProcessPendingInput() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        const bool ours = message.hwnd == m_hWnd || IsChild(m_hWnd, message.hwnd);
        if (ours && message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
            m_model.OnCancel();
            continue;
        }
        if (!IsDialogMessageA(m_hWnd, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}
