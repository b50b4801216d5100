// SPDX-License-Identifier: MIT
// The dialog's Check Target against the real bootloader on the simulated chip: the labels
// show what the firmware reports, and the application is started again.
#include <gtest/gtest.h>

#include <QTest>

#include "chip_cases.h"
#include "dialog/resource_ids.h"
#include "dialog_test_support.h"
#include "simulated_target.h"

namespace {

using namespace std::chrono_literals;

class CheckTargetOnSimulatedChip : public DialogTest {};

TEST_F(CheckTargetOnSimulatedChip, ShowsTheFirmwaresDeviceAndVersion) {
    const ChipCase& chip = Chip("atmega32");
    SimulatedTarget target(chip, TargetSetup().WithApp(firmware_paths::Example(chip, 9600)));
    ASSERT_TRUE(target.WaitForLogLine(GreetingLine(chip, 9600, 0), 5s));
    MapPort(1, target.Device());
    ShowDialog();

    QTest::mouseClick(dialog->GetDlgItem(IDC_CHECK_TARGET), Qt::LeftButton);

    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, "Target check OK!");
    EXPECT_EQ(prompts.boxes[0].caption, "Info");
    EXPECT_EQ(ControlText(*dialog, IDC_DEVICE), "Device: mega32");
    EXPECT_EQ(ControlText(*dialog, IDC_VERSION), "Bootloader version: 2.01");
    EXPECT_TRUE(target.WaitForLogLine(GreetingLine(chip, 9600, 0), 5s, 2))
        << "the jump did not start the application again";
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

}  // namespace
