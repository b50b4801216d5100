// SPDX-License-Identifier: MIT
// dialog_driver.exe: plays the user of zentrik.exe under wine, from a process of its own, and
// prints what it saw, one fact a line ("box Info | Target check OK!"), for the host test to
// judge. Exit 0 when every step could be taken, 1 with an "error ..." line when one could not.
//
//   dialog_driver layout SHOT.bmp        the title, every control's place, a screenshot
//   dialog_driver check-target           Tab to Check Target, Space, the box and the labels
//   dialog_driver upload PATH SHOT.bmp   Browse, the path typed into the Open dialog, Start
//                                        Upload, the result box (with a screenshot under it)
//   dialog_driver about SHOT.bmp         the About entry of the system menu, a screenshot
//   dialog_driver escape                 Esc, and the window is gone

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

// A box over the main window: its caption and its texts; then the user presses Enter.
bool ReportAndCloseBox(HWND main, const std::string& screenshot = "") {
    HWND box = nullptr;
    if (!WaitUntil([&] { return (box = FindOwnedDialog(main)) != nullptr; }, 30000)) {
        return false;
    }
    Say("box " + WindowText(box) + " | " + StaticTexts(box));
    Say("device " + WindowText(GetDlgItem(main, IDC_DEVICE)));
    Say("version " + WindowText(GetDlgItem(main, IDC_VERSION)));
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

int Upload(HWND main, const std::string& path, const std::string& screenshot) {
    if (!BringToFront(main) || !TabTo(main, IDC_BROWSE)) {
        return Fail("cannot reach Browse with Tab");
    }
    PressKey(VK_SPACE);
    HWND open = nullptr;
    if (!WaitUntil([&open] { return (open = FindDialog("Open File")) != nullptr; })) {
        return Fail("no Open dialog");
    }
    BringToFront(open);
    TypeText(path);
    PressKey(VK_RETURN);
    if (!WaitUntil([open] { return !IsWindow(open); })) {
        return Fail("the Open dialog stays");
    }
    Say("path " + WindowText(GetDlgItem(main, IDC_PATH)));
    if (!BringToFront(main) || !TabTo(main, IDC_START_UPLOAD)) {
        return Fail("cannot reach Start Upload with Tab");
    }
    PressKey(VK_SPACE);
    return ReportAndCloseBox(main, screenshot) ? 0 : Fail("no result box");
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
        return Fail("usage: dialog_driver layout|check-target|upload|about|escape ...");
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
    if (command == "about" && argc == 3) {
        return About(main, argv[2]);
    }
    if (command == "escape") {
        return Escape(main);
    }
    return Fail("unknown command " + command);
}
