#pragma once
// CLoaderDlg: the main dialog of template 102 and the hub of the program. It owns the port,
// the bootloader link, the lamps and every control, and runs each user command in the
// handler of its button, on the UI thread.

#include <QDialog>
#include <QIcon>
#include <cstdint>
#include <string>

#include "app/dialog_prompts.h"
#include "app/template_builder.h"
#include "lamp/indicator_lamp.h"
#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/firmware_upload.h"

class QComboBox;
class QMenu;
class QProgressBar;
class QPushButton;
class UpDownControl;

// The page image a HEX file turns into, in the current directory; Exit deletes it.
constexpr char kPageImageFile[] = "$temp.bin";
// How long the Tx and Rx lamps light up for each activity of the link.
constexpr unsigned kActivityFlashMs = 100;
constexpr int kAddressMaximum = 255;

class CLoaderDlg : public QDialog, private UploadUi {
    Q_OBJECT

public:
    // `prompts` shows the dialog's boxes and must outlive it.
    explicit CLoaderDlg(DialogPrompts& prompts, QWidget* parent = nullptr);

    // Makes the window's controls from template 102 and initialises them (OnInitDialog).
    // DoModal does this itself; tests call it to drive the dialog without a modal loop.
    void Create();
    int DoModal();

    // Member to control (false), or control to member with the address check (true).
    bool UpdateData(bool saveAndValidate = true);
    bool OnInitDialog();

    // GetDlgItem: the control of that id, null before Create or when there is none.
    QWidget* GetDlgItem(int id) const { return m_controls.Item(id); }
    // The stand-in for the window menu, shown on a right click in the dialog.
    QMenu* SystemMenu() const { return m_systemMenu; }

    void OnSysCommand(unsigned commandId);
    void OnHelp();
    void OnAddressChange();
    void OnBrowse();
    void OnEncryptionLampClick();
    void OnStartUpload();
    void CheckTarget();
    void OnInfoDump();
    void OnCancel();

    CBootloaderLink m_link;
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
    std::string m_strPath;
    std::string m_strVersion;
    std::string m_strDevice;
    std::string m_strPercent;
    uint8_t m_nAddress = 0;
    QIcon m_hIcon;
    CSerialPort m_port;

public slots:
    // The OK action (Enter): takes the controls' values and ends the dialog when they pass.
    void accept() override;
    // Exit, Esc and the close box.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ConnectLink();
    void ConnectControls();
    void BindControls();
    void BindLamp(int id, CIndicatorLamp& lamp);
    void LoadTexts();
    bool SaveTexts();
    void BuildSystemMenu();
    void ShowAboutBox();
    LinkInputs CurrentLinkInputs() const;

    // What the operations show, through this dialog.
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    void ShowTexts() override;
    void SetProgress(unsigned percent) override;
    void SetPercentText(const std::string& text) override;

    DialogPrompts& m_prompts;
    DialogControls m_controls;
    QMenu* m_systemMenu = nullptr;
    bool m_bCreated = false;
    bool m_bControlsBound = false;
};
