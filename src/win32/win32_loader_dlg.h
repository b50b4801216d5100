// SPDX-License-Identifier: MIT
#pragma once
// The main dialog as a Win32 dialog of template 102, showing a CLoaderDlg, which holds the
// program's state and rules: notifications and system commands go to the model's handlers,
// the model's view calls land on the controls, the lamps and the system menu.

#include "dialog/loader_dlg.h"
#include "lamp/win32/indicator_lamp_win32.h"
#include "win32/win32_dialog_view.h"

class Win32LoaderDlg : public Win32DialogView, public LoaderView {
public:
    Win32LoaderDlg();
    ~Win32LoaderDlg() override;

    INT_PTR DoModal();
    CLoaderDlg& Model() { return m_model; }

    CIndicatorLamp m_lampBin;
    CIndicatorLamp m_lampHex;
    CIndicatorLamp m_lampEncrypt;
    CIndicatorLamp m_lampRx;
    CIndicatorLamp m_lampTx;

private:
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog();
    void OnCommand(int id, int code);
    // The minimised window draws its icon; otherwise the dialog paints as usual (FALSE).
    BOOL OnPaint();
    CIndicatorLamp* Lamp(int id);

    int GetCurSel(int id) const override;
    void SetCurSel(int id, int index) override;
    std::string GetLBText(int id, int index) const override;
    void SetListItems(int id, const std::vector<std::string>& items) override;
    void SetUpDownPos(int id, int position) override;
    void SetUpDownRange(int id, int lower, int upper) override;
    void SetLamp(int id, int row, int state, int offset) override;
    void FlashLamp(int id, unsigned milliseconds) override;
    void SetTitle(const std::string& title) override;
    void SetIcon(int iconId) override;
    bool HasSystemMenu() const override;
    void AppendSystemMenuSeparator() override;
    void AppendSystemMenuItem(unsigned commandId, const std::string& text) override;
    std::optional<std::string> OpenFile(const OpenFileRequest& request) override;
    void RunAboutBox() override;
    void RunDebugInfoDialog(const std::string& portName) override;
    void ProcessPendingInput() override;

    HICON m_hIcon = nullptr;
    CLoaderDlg m_model;
};
