// SPDX-License-Identifier: MIT
// dialog_driver.exe: plays the user of zentrik.exe under wine, from a process of its own, and
// prints what it saw, one fact a line ("box Info | Target check OK!"), for the host test to
// judge. Exit 0 when every step could be taken, 1 with an "error ..." line when one could not.
//
//   dialog_driver layout SHOT.bmp        the title, every control's place, a screenshot
//   dialog_driver check-target           Tab to Check Target, Space, the box and the labels
//   dialog_driver upload PATH SHOT.bmp   Browse, the path typed into the Open dialog, Start
//                                        Upload, the result box (with a screenshot under it)
//   dialog_driver upload-cancel PATH     the same up to Start Upload, then Esc while the pages
//                                        go out: the controls before and after, the box
//   dialog_driver about SHOT.bmp         the About entry of the system menu, a screenshot
//   dialog_driver escape                 Esc, and the window is gone
//   dialog_driver ports SHOT.bmp [last]  Tab to the port list, F4: its entries, the width of
//                                        its open list, a screenshot; then Esc, or End and
//                                        Enter to choose its last entry
//   dialog_driver add-adapter COMn DESC  an FTDI adapter plugged in as COMn, as Windows
//   dialog_driver remove-adapter COMn    records it in the registry, and unplugged again

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>

#include "dialog/resource_ids.h"
#include "dialog/resources.h"
#include "screen_capture.h"
#include "ui_automation.h"
#include "win32/dialog_template_win32.h"

namespace {

constexpr char kMainTitle[] = "Zentrik";
// A window is drawn when two looks this far apart agree.
constexpr DWORD kSettleMs = 100;
constexpr int kSettleLooks = 30;

int Fail(const std::string& what) {
    std::printf("error %s\n", what.c_str());
    std::fflush(stdout);
    return 1;
}

void Say(const std::string& fact) {
    std::printf("%s\n", fact.c_str());
    std::fflush(stdout);
}

HWND WaitForMainWindow() {
    HWND window = nullptr;
    WaitUntil([&window] { return (window = FindDialog(kMainTitle)) != nullptr; });
    return window;
}

// What the screen shows of the window once it has finished drawing.
bool SaveScreenshot(HWND window, const std::string& path) {
    RECT area;
    GetWindowRect(window, &area);
    ScreenPixels shown = CaptureScreen(area);
    for (int look = 0; look < kSettleLooks; ++look) {
        Sleep(kSettleMs);
        ScreenPixels again = CaptureScreen(area);
        if (again.pixels == shown.pixels) {
            break;
        }
        shown = std::move(again);
    }
    return WriteBmp(path, shown);
}

// The dialog manager turns dialog units into pixels only for a dialog of one's own process: a
// hidden, empty dialog of the same caption, font and size converts them as the program's does.
RECT TemplateRectInPixels(const DialogRect& rect) {
    DialogTemplate empty = kLoaderDialogTemplate;
    empty.controls = {};
    const DialogTemplateMemory memory(empty);
    HWND probe = CreateDialogIndirectParamA(
        GetModuleHandleA(nullptr), memory.Get(), nullptr,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    // The dialog manager converts a control's place and its size each on its own.
    RECT converted{rect.x, rect.y, rect.width, rect.height};
    MapDialogRect(probe, &converted);
    DestroyWindow(probe);
    return {converted.left, converted.top, converted.left + converted.right,
            converted.top + converted.bottom};
}

// How far the text of a field stands from its frame on screen: "inset ID LEFT RIGHT", the
// columns free of text pixels (dark ones) at each side of its client area.
void SayTextInset(HWND main, int id) {
    HWND label = GetDlgItem(main, id);
    RECT client;
    GetClientRect(label, &client);
    MapWindowPoints(label, nullptr, reinterpret_cast<POINT*>(&client), 2);
    const ScreenPixels shown = CaptureScreen(client);
    const auto dark = [&shown](int x) {
        for (int y = 0; y < shown.height; ++y) {
            const uint32_t p = shown.pixels[static_cast<size_t>(y * shown.width + x)];
            if ((p >> 16 & 0xFF) < 0x60 && (p >> 8 & 0xFF) < 0x60 && (p & 0xFF) < 0x60) {
                return true;
            }
        }
        return false;
    };
    int left = 0;
    while (left < shown.width && !dark(left)) {
        ++left;
    }
    int right = 0;
    while (right < shown.width && !dark(shown.width - 1 - right)) {
        ++right;
    }
    Say("inset " + std::to_string(id) + " " + std::to_string(left) + " " + std::to_string(right));
}

// A box over the main window: its caption and its text, each line after the first as a
// "box-line"; the labels and how far their texts stand in; then the user presses Enter.
bool ReportAndCloseBox(HWND main, const std::string& screenshot = "") {
    HWND box = nullptr;
    if (!WaitUntil([&] { return (box = FindOwnedDialog(main)) != nullptr; }, 30000)) {
        return false;
    }
    const std::string texts = StaticTexts(box);
    size_t start = 0;
    size_t end = texts.find('\n');
    Say("box " + WindowText(box) + " | " + texts.substr(0, end));
    while (end != std::string::npos) {
        start = end + 1;
        end = texts.find('\n', start);
        Say("box-line " + texts.substr(start, end - start));
    }
    Say("device " + WindowText(GetDlgItem(main, IDC_DEVICE)));
    Say("version " + WindowText(GetDlgItem(main, IDC_VERSION)));
    SayTextInset(main, IDC_DEVICE);
    SayTextInset(main, IDC_VERSION);
    Say("percent " + WindowText(GetDlgItem(main, IDC_PERCENT)));
    Say("progress " +
        std::to_string(SendMessageA(GetDlgItem(main, IDC_PROGRESS), PBM_GETPOS, 0, 0)));
    if (!screenshot.empty() && !SaveScreenshot(main, screenshot)) {
        return false;
    }
    BringToFront(box);
    PressKey(VK_RETURN);
    return WaitUntil([box] { return !IsWindow(box) || !IsWindowVisible(box); });
}

// Each named control's rectangle in the dialog's client area, and where the template puts it.
int Layout(HWND main, const std::string& screenshot) {
    for (const ControlTemplate& control : kLoaderDialogTemplate.controls) {
        HWND item = GetDlgItem(main, control.id);
        if (control.id == kUnnamedControl || item == nullptr) {
            continue;
        }
        RECT shown;
        GetWindowRect(item, &shown);
        MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&shown), 2);
        const RECT expected = TemplateRectInPixels(control.rect);
        std::printf("rect %d %ld %ld %ld %ld template %ld %ld %ld %ld\n", control.id, shown.left,
                    shown.top, shown.right - shown.left, shown.bottom - shown.top, expected.left,
                    expected.top, expected.right - expected.left, expected.bottom - expected.top);
    }
    std::fflush(stdout);
    return SaveScreenshot(main, screenshot) ? 0 : Fail("cannot save " + screenshot);
}

int CheckTarget(HWND main) {
    if (!BringToFront(main) || !TabTo(main, IDC_CHECK_TARGET)) {
        return Fail("cannot reach Check Target with Tab");
    }
    PressKey(VK_SPACE);
    // The check goes on after its first box (the jump); whatever box follows is up by the time
    // the dialog's thread takes messages again.
    while (ReportAndCloseBox(main)) {
        if (!WaitUntilResponding(main) || FindOwnedDialog(main) == nullptr) {
            break;
        }
    }
    return 0;
}

// Browse, the path typed into the Open dialog, Tab to Start Upload and Space; "" when every
// step could be taken, else what failed.
std::string StartUpload(HWND main, const std::string& path) {
    if (!BringToFront(main) || !TabTo(main, IDC_BROWSE)) {
        return "cannot reach Browse with Tab";
    }
    PressKey(VK_SPACE);
    HWND open = nullptr;
    if (!WaitUntil([&open] { return (open = FindDialog("Open File")) != nullptr; })) {
        return "no Open dialog";
    }
    BringToFront(open);
    TypeText(path);
    PressKey(VK_RETURN);
    if (!WaitUntil([open] { return !IsWindow(open); })) {
        return "the Open dialog stays";
    }
    Say("path " + WindowText(GetDlgItem(main, IDC_PATH)));
    if (!BringToFront(main) || !TabTo(main, IDC_START_UPLOAD)) {
        return "cannot reach Start Upload with Tab";
    }
    PressKey(VK_SPACE);
    return "";
}

int Upload(HWND main, const std::string& path, const std::string& screenshot) {
    if (const std::string failed = StartUpload(main, path); !failed.empty()) {
        return Fail(failed);
    }
    return ReportAndCloseBox(main, screenshot) ? 0 : Fail("no result box");
}

// "enabled ID 0|1" for the controls that an upload disables, and the Start Upload button's text.
void SayControls(HWND main) {
    for (const int id :
         {IDC_BROWSE, IDC_CHECK_TARGET, IDC_COMBO_PORT, IDC_ADDRESS, IDCANCEL, IDC_START_UPLOAD}) {
        Say("enabled " + std::to_string(id) + " " +
            (IsWindowEnabled(GetDlgItem(main, id)) ? "1" : "0"));
    }
    Say("button " + WindowText(GetDlgItem(main, IDC_START_UPLOAD)));
}

// Once the pages go out (Start Upload reads Cancel): the controls, then Esc; the box that ends
// the upload, and the controls again once it has gone.
int UploadAndCancel(HWND main, const std::string& path) {
    if (const std::string failed = StartUpload(main, path); !failed.empty()) {
        return Fail(failed);
    }
    HWND button = GetDlgItem(main, IDC_START_UPLOAD);
    if (!WaitUntil([button] { return WindowText(button) == "Cancel"; })) {
        return Fail("Start Upload never reads Cancel");
    }
    // Cancel reads so from the wake-up on; the Esc is meant for the page loop, so it waits
    // for the first page's progress.
    HWND progress = GetDlgItem(main, IDC_PROGRESS);
    if (!WaitUntil([progress] { return SendMessageA(progress, PBM_GETPOS, 0, 0) > 0; })) {
        return Fail("no page went out");
    }
    SayControls(main);
    PressKey(VK_ESCAPE);
    if (!ReportAndCloseBox(main)) {
        return Fail("no box after Esc");
    }
    if (!WaitUntilResponding(main)) {
        return Fail("the dialog stays busy");
    }
    SayControls(main);
    return 0;
}

int About(HWND main, const std::string& screenshot) {
    if (!BringToFront(main)) {
        return Fail("cannot bring the dialog to the front");
    }
    // The entry is the menu's last: Up from the first item wraps round to it. Its letter is no
    // way there, as wine's own "About Wine" entry shares it.
    PressKeyWith(VK_MENU, VK_SPACE);
    PressKey(VK_UP);
    PressKey(VK_RETURN);
    HWND about = nullptr;
    if (!WaitUntil([&about] { return (about = FindDialog("About Zentrik")) != nullptr; })) {
        return Fail("no About box");
    }
    Say("about " + StaticTexts(about));
    Say("about-owner " + std::string(GetWindow(about, GW_OWNER) == main ? "main" : "other"));
    if (!SaveScreenshot(about, screenshot)) {
        return Fail("cannot save " + screenshot);
    }
    BringToFront(about);
    PressKey(VK_RETURN);
    return WaitUntil([about] { return !IsWindow(about); }) ? 0 : Fail("the About box stays");
}

// The open list of a combo box is a top-level window of its own.
HWND DroppedList() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM result) -> BOOL {
            char className[32] = {};
            GetClassNameA(window, className, sizeof className);
            if (lstrcmpiA(className, "ComboLBox") == 0 && IsWindowVisible(window)) {
                *reinterpret_cast<HWND*>(result) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Asked in UTF-16: wine hands another process's ANSI CB_GETLBTEXT over in UTF-16 unconverted.
std::string ComboItem(HWND combo, LRESULT index) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR) {
        return "";
    }
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied = SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied == CB_ERR ? 0 : static_cast<size_t>(copied));
    std::string narrow;
    for (const wchar_t c : text) {
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return narrow;
}

int Ports(HWND main, const std::string& screenshot, bool chooseLast) {
    HWND combo = GetDlgItem(main, IDC_COMBO_PORT);
    if (!BringToFront(main) || !TabTo(main, IDC_COMBO_PORT)) {
        return Fail("cannot reach the port list with Tab");
    }
    PressKey(VK_F4);
    HWND list = nullptr;
    if (!WaitUntil([&list] { return (list = DroppedList()) != nullptr; })) {
        return Fail("the port list does not drop down");
    }
    const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT index = 0; index < count; ++index) {
        Say("entry " + ComboItem(combo, index));
    }
    RECT box;
    GetWindowRect(combo, &box);
    RECT open;
    GetWindowRect(list, &open);
    Say("box-width " + std::to_string(box.right - box.left));
    Say("list-width " + std::to_string(open.right - open.left));
    // The last entry highlighted, when it is to be chosen, so that the picture shows it.
    if (chooseLast) {
        PressKey(VK_END);
    }
    RECT area;
    GetWindowRect(main, &area);
    UnionRect(&area, &area, &open);
    ScreenPixels shown = CaptureScreen(area);
    for (int look = 0; look < kSettleLooks; ++look) {
        Sleep(kSettleMs);
        ScreenPixels again = CaptureScreen(area);
        if (again.pixels == shown.pixels) {
            break;
        }
        shown = std::move(again);
    }
    if (!WriteBmp(screenshot, shown)) {
        return Fail("cannot save " + screenshot);
    }
    PressKey(chooseLast ? VK_RETURN : VK_ESCAPE);
    if (!WaitUntil([] { return DroppedList() == nullptr; })) {
        return Fail("the port list stays open");
    }
    Say("chosen " + ComboItem(combo, SendMessageA(combo, CB_GETCURSEL, 0, 0)));
    return 0;
}

// Where the lister finds an FTDI adapter: the map of serial devices names its port, the FTDI
// bus key holds its description and port name, and its Control key says it is plugged in.
constexpr char kSerialComm[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr char kAdapterKey[] =
    "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+FT7LATE1A";

bool SetString(const std::string& key, const char* name, const std::string& text) {
    HKEY handle = nullptr;
    // The hardware map is rebuilt at each start: a key below it must be volatile too.
    LONG created = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE,
                                   nullptr, &handle, nullptr);
    if (created == ERROR_CHILD_MUST_BE_VOLATILE) {
        created = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                  KEY_WRITE, nullptr, &handle, nullptr);
    }
    if (created != ERROR_SUCCESS) {
        return false;
    }
    const LONG result =
        name == nullptr
            ? ERROR_SUCCESS
            : RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

std::string DeviceValue(const std::string& port) {
    return "\\Device\\ZentrikTestVCP" + port;
}

int AddAdapter(const std::string& port, const std::string& description) {
    const std::string instance = std::string(kAdapterKey) + "\\0000";
    const bool written = SetString(kSerialComm, DeviceValue(port).c_str(), port) &&
                         SetString(instance, "DeviceDesc", description) &&
                         SetString(instance, "Mfg", "FTDI") &&
                         SetString(instance, "Service", "FTSER2K") &&
                         SetString(instance + "\\Device Parameters", "PortName", port) &&
                         SetString(instance + "\\Control", nullptr, "");
    if (!written) {
        return Fail("cannot write the adapter's registry keys");
    }
    Say("added " + port);
    return 0;
}

int RemoveAdapter(const std::string& port) {
    HKEY map = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_SET_VALUE, &map) == ERROR_SUCCESS) {
        RegDeleteValueA(map, DeviceValue(port).c_str());
        RegCloseKey(map);
    }
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kAdapterKey);
    Say("removed " + port);
    return 0;
}

int Escape(HWND main) {
    if (!BringToFront(main)) {
        return Fail("cannot bring the dialog to the front");
    }
    PressKey(VK_ESCAPE);
    if (!WaitUntil([main] { return !IsWindow(main); })) {
        return Fail("the dialog stays");
    }
    Say("closed");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Fail(
            "usage: dialog_driver layout|check-target|upload|upload-cancel|about|escape|ports|"
            "add-adapter|remove-adapter ...");
    }
    const std::string command = argv[1];
    HWND main = WaitForMainWindow();
    if (main == nullptr) {
        return Fail("no window titled Zentrik");
    }
    Say("title " + WindowText(main));
    if (command == "layout" && argc == 3) {
        return Layout(main, argv[2]);
    }
    if (command == "check-target") {
        return CheckTarget(main);
    }
    if (command == "upload" && argc == 4) {
        return Upload(main, argv[2], argv[3]);
    }
    if (command == "upload-cancel" && argc == 3) {
        return UploadAndCancel(main, argv[2]);
    }
    if (command == "about" && argc == 3) {
        return About(main, argv[2]);
    }
    if (command == "escape") {
        return Escape(main);
    }
    if (command == "ports" && (argc == 3 || (argc == 4 && std::string(argv[3]) == "last"))) {
        return Ports(main, argv[2], argc == 4);
    }
    if (command == "add-adapter" && argc == 4) {
        return AddAdapter(argv[2], argv[3]);
    }
    if (command == "remove-adapter" && argc == 3) {
        return RemoveAdapter(argv[2]);
    }
    return Fail("unknown command " + command);
}
