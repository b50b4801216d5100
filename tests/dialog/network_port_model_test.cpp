// SPDX-License-Identifier: MIT
// The dialog's Com n mapped to a port on another machine (ZENTRIK_COMn=rfc2217://...), as a
// local one is mapped: Check Target, Start Upload and the debug download through a real
// ser2net on the loopback address, in front of the virtual target.
#include <gtest/gtest.h>

#include <filesystem>

#include "dialog/debug_info_dlg.h"
#include "dialog/loader_dlg.h"
#include "dialog/resource_ids.h"
#include "lamp/lamp_codes.h"
#include "fake_loader_view.h"
#include "ops/debug_download.h"
#include "support/dialog_scratch.h"
#include "support/file_contents.h"
#include "support/flash_compare.h"
#include "support/paths.h"
#include "support/recorded_lines.h"
#include "support/ser2net_server.h"
#include "support/virtual_target.h"

namespace {

// The main dialog's view that, where the platform would show the Debug Info Download dialog,
// runs that dialog's model: the user presses Start, then Exit.
class DownloadingView : public FakeLoaderView {
public:
    void RunDebugInfoDialog(const std::string& portName) override {
        FakeLoaderView::RunDebugInfoDialog(portName);
        FakeDialogView debugView;
        CDebugInfoDlg dialog(debugView);
        dialog.SetPortName(portName);
        dialog.OnInitDialog();
        dialog.OnStart();
        debugStatus = debugView.GetItemText(IDC_DEBUG_STATUS);
        dialog.OnOK();
    }
    std::string debugStatus;
};

class NetworkPortModelTest : public testing::Test {
protected:
    NetworkPortModelTest() {
        view.Attach(model);
        model.OnInitDialog();
    }
    DialogScratch scratch;
    DownloadingView view;
    CLoaderDlg model{view};
};

TEST_F(NetworkPortModelTest, EveryButtonWorksOnAComPortMappedToRfc2217) {
    VirtualTarget target({"--device", "0x62"});
    Ser2netServer server({{target.Device(), true}});
    ASSERT_TRUE(server.Ready()) << server.Log();
    DialogScratch::MapPort(2, server.Name());
    view.SetCurSel(IDC_COMBO_PORT, 1);

    model.CheckTarget();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, "Target check OK!");

    const std::filesystem::path examples =
        std::filesystem::path(test_paths::SourceDir()) / "res/examples";
    view.openAnswers.push_back((examples / "blink_atmega8.hex").string());
    model.OnBrowse();
    model.OnStartUpload();
    ASSERT_EQ(view.boxes.size(), 2u);
    EXPECT_EQ(view.boxes[1].text.rfind("File upload OK!\n", 0), 0u) << view.boxes[1].text;

    model.OnInfoDump();
    EXPECT_EQ(view.debugDialogPorts, (std::vector<std::string>{"com2"}));
    EXPECT_EQ(view.boxes.size(), 2u) << "the jump after the download was acknowledged";
    EXPECT_EQ(view.debugStatus, "Debug file created!");
    EXPECT_EQ(ReadBytes(kDebugFileName), TargetDebugBlock());
    EXPECT_FALSE(model.Port().IsOpen());

    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    const Bytes sent = ReadBytes(examples / "blink_atmega8.bin");
    const Bytes flash = target.Flash();
    ASSERT_GE(flash.size(), sent.size());
    EXPECT_TRUE(FlashStartsWith(flash, sent, 64));
}

}  // namespace
