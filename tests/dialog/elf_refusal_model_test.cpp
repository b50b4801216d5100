// SPDX-License-Identifier: MIT
// The dialog's lamps know HEX and binary images only: an ELF file is refused before anything
// is woken, whatever its name and however the lamps stand.
#include <gtest/gtest.h>

#include "dialog/resource_ids.h"
#include "lamp/lamp_codes.h"
#include "model_test_support.h"
#include "support/virtual_target.h"

namespace {

using ElfRefusalModelTest = LoaderModelTest;

TEST_F(ElfRefusalModelTest, RefusesAnElfFileWithABoxAndWakesNothing) {
    const Bytes elf = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const struct {
        const char* name;
        bool hexLamp;
    } cases[] = {{"fw.elf", false}, {"fw.hex", true}, {"fw.bin", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target({"--device", "0x62"});
        MapPort(1, target.Device());
        Browse(scratch.Write(c.name, elf));
        ASSERT_EQ(view.lamps.at(IDC_LAMP_HEX).state,
                  c.hexLamp ? LampCodes::LampLit : LampCodes::LampGrey);
        view.boxes.clear();

        model.OnStartUpload();

        ASSERT_EQ(view.boxes.size(), 1u);
        EXPECT_EQ(view.boxes[0].text,
                  "Error opening file!\n" + model.Path() +
                      ": an ELF file, which the dialog does not send: choose the HEX file made "
                      "from it (avr-objcopy -O ihex) or upload it with zentrik-cli");
        EXPECT_EQ(view.boxes[0].caption, "File Error");
        EXPECT_EQ(view.boxes[0].icon, MessageIcon::Error);
        EXPECT_FALSE(model.Port().IsOpen());
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_TRUE(target.LogLines().empty()) << "the target was woken";
    }
}

}  // namespace
