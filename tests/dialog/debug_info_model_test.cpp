// SPDX-License-Identifier: MIT
// The Debug Info Download dialog's rules without a toolkit: it holds its own port from the
// start and lets it go however it ends.
#include <gtest/gtest.h>

#include "dialog/debug_info_dlg.h"
#include "dialog/resource_ids.h"
#include "fake_loader_view.h"
#include "support/pty_pair.h"
#include "support/scratch_dir.h"

namespace {

TEST(DebugInfoModel, HoldsItsPortFromTheStartAndReleasesItHoweverItEnds) {
    enum class Way { Ok, Cancel, CloseBoxThenCancel };
    struct Case {
        Way way;
        int result;
    };
    const Case cases[] = {
        {Way::Ok, IDOK}, {Way::Cancel, IDCANCEL}, {Way::CloseBoxThenCancel, IDCANCEL}};
    for (const Case& c : cases) {
        PtyPair line;
        FakeDialogView view;
        CDebugInfoDlg dialog(view);
        dialog.SetPortName(line.SlavePath());

        ASSERT_TRUE(dialog.OnInitDialog());
        EXPECT_TRUE(dialog.Port().IsOpen());
        EXPECT_EQ(view.GetItemText(IDC_DEBUG_STATUS), "Press <Start> button...");

        switch (c.way) {
            case Way::Ok:
                view.texts[IDC_DEBUG_STATUS] = "edited";
                dialog.OnOK();
                EXPECT_EQ(dialog.Status(), "edited") << "Exit takes the controls' values";
                break;
            case Way::Cancel:
                dialog.OnCancel();
                break;
            case Way::CloseBoxThenCancel:
                dialog.OnClose();
                EXPECT_FALSE(dialog.Port().IsOpen());
                EXPECT_FALSE(view.endResult.has_value()) << "the platform sends the cancel";
                dialog.OnCancel();
                break;
        }
        EXPECT_FALSE(dialog.Port().IsOpen());
        EXPECT_EQ(view.endResult, c.result);
        EXPECT_TRUE(view.boxes.empty());
    }
}

TEST(DebugInfoModel, APortThatDoesNotOpenShowsThePortsOwnBoxAndTheDialogGoesOn) {
    ScratchDir scratch;
    FakeDialogView view;
    CDebugInfoDlg dialog(view);
    dialog.SetPortName(scratch.Path("no-port"));

    dialog.OnInitDialog();

    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_TRUE(view.boxes[0].text.starts_with("GetCommState Error\n")) << view.boxes[0].text;
    EXPECT_EQ(view.boxes[0].owner, BoxOwner::None);
    EXPECT_EQ(view.GetItemText(IDC_DEBUG_STATUS), "Press <Start> button...");
}

}  // namespace
