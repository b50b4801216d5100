// SPDX-License-Identifier: MIT
#pragma once
// The main dialog as a Qt window: the widgets of template 102 and the lamps, showing a
// CLoaderDlg, which holds the program's state and rules. Clicks, keys and changes go to the
// model's handlers; the model's view calls land on the widgets.

#include <QDialog>

#include "app/qt_dialog_view.h"
#include "dialog/loader_dlg.h"
#include "lamp/indicator_lamp.h"

class QComboBox;
class QMenu;
class QProgressBar;
class QPushButton;
class UpDownControl;

class QtLoaderDlg : public QDialog, public QtDialogView, public LoaderView {
    Q_OBJECT

public:
    // `prompts` shows the dialog's boxes and must outlive it.
    explicit QtLoaderDlg(DialogPrompts& prompts, QWidget* parent = nullptr);

    // Makes the window's controls from template 102 and lets the model initialise them.
    // DoModal does this itself; tests call it to drive the dialog without a modal loop.
    void Create();
    int DoModal();

    CLoaderDlg& Model() { return m_model; }
    // The stand-in for the window menu, shown on a right click in the dialog.
    QMenu* SystemMenu() const { return m_systemMenu; }

    UpDownControl* m_spinAddress = nullptr;
    CIndicatorLamp m_lampBin;
    QComboBox* m_comboBaud = nullptr;
    CIndicatorLamp m_lampHex;
    QPushButton* m_btnDump = nullptr;
    CIndicatorLamp m_lampEncrypt;
    CIndicatorLamp m_lampRx;
    CIndicatorLamp m_lampTx;
    QProgressBar* m_progress = nullptr;
    QComboBox* m_comboPort = nullptr;

public slots:
    // The OK action (Enter).
    void accept() override;
    // Exit, Esc and the close box.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void BindControls();
    void BindLamp(int id, CIndicatorLamp& lamp);
    void ConnectControls();
    CIndicatorLamp* Lamp(int id) const;
    QComboBox* Combo(int id) const;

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

    QMenu* m_systemMenu = nullptr;
    bool m_bCreated = false;
    CLoaderDlg m_model;
};
