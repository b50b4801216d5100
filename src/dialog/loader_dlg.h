// SPDX-License-Identifier: MIT
#pragma once
// CLoaderDlg: the main dialog of template 102 without a toolkit, and the hub of the program. It
// holds the port, the bootloader link, the dialog's texts and its address, and every rule of the
// window: the data exchange both ways, the lamp table, the address entry, Browse and the image
// type, the operations and the link's hooks, Exit and OK, the About entry. A LoaderView shows
// it; the view's controls, the lamps among them, are known by their numbers. The model decides
// every lamp's state and tells the view; it never reads a state back from a control.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialog/loader_view.h"
#include "dialog/port_choices.h"
#include "image/hex_image.h"
#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/firmware_upload.h"
#include "ops/image_type.h"

// How long the Tx and Rx lamps light up for each activity of the link.
constexpr unsigned kActivityFlashMs = 100;
constexpr char kTitle[] = "Zentrik";

class CLoaderDlg : private UploadUi {
public:
    // `view` shows the dialog and must outlive it.
    explicit CLoaderDlg(LoaderView& view);

    // Member to control (false), or control to member with the address check (true).
    bool UpdateData(bool saveAndValidate = true);
    // Once the view's controls exist: the first exchange, the system menu, the icon, the
    // combos' selections, the lamp table and the up-down control.
    bool OnInitDialog();
    // Every paint: the title replaces the template's caption.
    void OnPaint();
    // True when the command was the About entry's; every other one is the platform's to handle.
    bool OnSysCommand(unsigned commandId);
    void OnHelp();
    // Every change of the address edit, typed or written.
    void OnAddressChange();
    // The port list is about to drop down: the ports are looked up again, so that an adapter
    // plugged in meanwhile is there.
    void OnPortListDropDown();
    void OnBrowse();
    void OnEncryptionLampClick();
    // While an upload runs the button reads "Cancel", and a click asks the upload to stop.
    void OnStartUpload();
    void CheckTarget();
    void OnInfoDump();
    // Exit, Esc, the close box: deletes the page image, closes the port, ends the dialog.
    // While an operation runs they ask it to stop instead, and the dialog stays.
    void OnCancel();
    // Enter: ends the dialog when the address passes, and cleans nothing up.
    void OnOK();

    // The file Browse chose and the address in use, as the last exchange or keystroke left them.
    const std::string& Path() const { return m_strPath; }
    uint8_t Address() const { return m_nAddress; }
    // The port every operation opens and closes again; tests hold it open to see who closes it.
    CSerialPort& Port() { return m_port; }
    // Where the port list looks up the machine's serial ports; tests give a copy of a machine.
    void SetPortLister(std::function<std::vector<SerialPortInfo>()> listPorts) {
        m_listPorts = std::move(listPorts);
    }

    // True from the start of a check, an upload or a dump until its last box has gone.
    bool OperationRunning() const { return m_running != Operation::None; }

private:
    enum class Operation { None, Check, Upload, Dump };

    void ConnectLink();
    void LoadTexts();
    bool SaveTexts();
    // Draws one status lamp as the image choice has it: lit or grey.
    void ShowImageLamp(int id);
    void SetStatusLamp(int id, int row, int state);
    LinkInputs CurrentLinkInputs() const;
    void FillPortList();
    // What the chosen entry of the port list opens.
    std::string ChosenPortName() const;
    // Runs `operation` with the controls that cannot act meanwhile disabled (Start Upload
    // becomes Cancel for an upload), and gives them back afterwards.
    void RunOperation(Operation kind, const std::function<void()>& operation);
    void ShowOperationControls(Operation kind, int startedBy);

    // What the operations show, through the view.
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    void ShowPortMessage(const std::string& text, const std::string& caption,
                         MessageIcon icon) override;
    void ClearIdentity() override;
    void ShowIdentity(const std::optional<BootloaderIdentity>& identity) override;
    void ShowProgress(const UploadProgress& progress) override;
    // Between the exchanges: the input that waited is delivered first, so a Cancel or an Esc
    // takes effect at the next page.
    bool StopRequested() override;
    std::string UploadOkDetail(const UploadOutcome& outcome) const override;

    LoaderView& m_view;
    // The port first: the link holds it from construction on.
    CSerialPort m_port;
    CBootloaderLink m_link;
    std::string m_strPath;
    std::string m_strVersion;
    std::string m_strDevice;
    std::string m_strPercent;
    uint8_t m_nAddress = 0;
    std::function<std::vector<SerialPortInfo>()> m_listPorts = [] { return ListSerialPorts(); };
    // How the upload sends the chosen file and whether the identify frame flags it encrypted.
    // The status lamps show it; nothing reads it back from them.
    ImageChoice m_image;
    // Until the first file is chosen, neither the HEX nor the binary lamp is lit.
    bool m_imageChosen = false;
    // The address edit's latest text that passed; a change past 255 goes back to it.
    std::string m_strAddressShown;
    // The port list's entries, in its order.
    std::vector<PortChoice> m_portChoices;
    Operation m_running = Operation::None;
    bool m_stopAsked = false;
    // For the lines under "File upload OK!": when the upload began and what went out.
    std::chrono::steady_clock::time_point m_uploadStarted;
    uint64_t m_uploadBytes = 0;
};
