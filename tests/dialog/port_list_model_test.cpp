// SPDX-License-Identifier: MIT
// The port list without a toolkit: the template's four entries first, then each serial port
// of a copy of a machine (tests/ports/fake-root) by its stable name and product, looked up
// again at each drop-down, and the chosen entry as the port the operations open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialog/resource_ids.h"
#include "model_test_support.h"
#include "ports/port_list.h"
#include "support/late_adapter.h"
#include "support/paths.h"

namespace {

const std::string kById = "/dev/serial/by-id/";
const std::string kFtdi = "usb-FTDI_FT232R_USB_UART_A9K2XQ1B-if00-port0";
const std::string kCp2102 = "usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0";
const std::string kArduino = "usb-Arduino__www.arduino.cc__0043_85736323838351F0B1A1-if00";

std::vector<SerialPortInfo> FakeMachine() {
    return ListSerialPorts(test_paths::SourceDir() + "/tests/ports/fake-root");
}

class PortListModelTest : public LoaderModelTest {
protected:
    // The machine the list is looked up on, from now on.
    void Machine(std::vector<SerialPortInfo> ports) {
        model.SetPortLister([ports] { return ports; });
    }
    std::vector<std::string> Entries() const { return view.items.at(IDC_COMBO_PORT); }
    void Choose(const std::string& entry) {
        const std::vector<std::string> entries = Entries();
        const auto found = std::find(entries.begin(), entries.end(), entry);
        ASSERT_NE(found, entries.end()) << entry;
        view.selection[IDC_COMBO_PORT] = static_cast<int>(found - entries.begin());
    }
    std::string Chosen() const {
        const int index = view.selection.at(IDC_COMBO_PORT);
        return index < 0 ? "" : Entries().at(static_cast<size_t>(index));
    }
    // Com 1 to Com 4, each naming the scratch folder's path it stands for.
    std::vector<std::string> TemplateEntries() const {
        return {scratch.ComEntry(1), scratch.ComEntry(2), scratch.ComEntry(3), scratch.ComEntry(4)};
    }
};

// Whatever the mapping names is shown as it is, a network port as well; an entry that the
// environment leaves alone opens the platform's own port and says nothing more.
TEST_F(PortListModelTest, TheComEntriesSayWhatTheEnvironmentMapsThemTo) {
    MapPort(1, "/dev/ttyUSB0");
    MapPort(2, "rfc2217://bench-pi:4001");
    unsetenv("ZENTRIK_COM3");
    MapPort(4, "");
    Machine({});
    model.OnPortListDropDown();
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{"Com 1 (/dev/ttyUSB0)", "Com 2 (rfc2217://bench-pi:4001)",
                                        "Com 3", "Com 4"}));
    EXPECT_EQ(Chosen(), "Com 1 (/dev/ttyUSB0)") << "the same entry is chosen";
}

TEST_F(PortListModelTest, TemplateEntriesFirstThenEveryOtherPortByItsStableNameAndProduct) {
    Machine(FakeMachine());
    model.OnPortListDropDown();
    std::vector<std::string> expected = TemplateEntries();
    // Com 1 to Com 4 stand for paths in the scratch folder here, so ttyS0 is an other port.
    expected.insert(
        expected.end(),
        {kArduino + " (Arduino (www.arduino.cc))", "/dev/ttyS0", kFtdi + " (FT232R USB UART)",
         "/dev/ttyUSB1 (CP2102 USB to UART Bridge Controller)",
         kCp2102 + " (CP2102 USB to UART Bridge Controller)", "/dev/ttyUSB10 (USB Serial)"});
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(Chosen(), scratch.ComEntry(1)) << "the drop-down keeps the entry chosen at start";
}

// The template's entries keep their meaning, also when one stands for an adapter: that
// adapter is not listed a second time, by its device or by its by-id link.
TEST_F(PortListModelTest, APortThatComOneToFourOpenAlreadyIsNotListedAgain) {
    MapPort(2, "/dev/ttyUSB0");
    MapPort(3, kById + kCp2102);
    Machine(FakeMachine());
    model.OnPortListDropDown();
    std::vector<std::string> expected = {scratch.ComEntry(1), "Com 2 (/dev/ttyUSB0)",
                                         "Com 3 (" + kById + kCp2102 + ")", scratch.ComEntry(4)};
    expected.insert(expected.end(), {kArduino + " (Arduino (www.arduino.cc))", "/dev/ttyS0",
                                     "/dev/ttyUSB1 (CP2102 USB to UART Bridge Controller)",
                                     "/dev/ttyUSB10 (USB Serial)"});
    EXPECT_EQ(Entries(), expected);
}

TEST_F(PortListModelTest, AnAdapterPluggedInLaterAppearsAtTheNextDropDown) {
    Machine({});
    model.OnPortListDropDown();
    EXPECT_EQ(Entries(), TemplateEntries());
    view.selection[IDC_COMBO_PORT] = 2;
    const int fills = view.listFills[IDC_COMBO_PORT];
    model.OnPortListDropDown();
    EXPECT_EQ(view.listFills[IDC_COMBO_PORT], fills) << "an unchanged list is not rewritten";

    Machine({LateAdapter(kById + "usb-FTDI_TTL232R-3V3_FT7LATE1-if00-port0")});
    model.OnPortListDropDown();
    std::vector<std::string> expected = TemplateEntries();
    expected.push_back("usb-FTDI_TTL232R-3V3_FT7LATE1-if00-port0 (TTL232R-3V3)");
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(Chosen(), scratch.ComEntry(3));
}

// Looking the list up again never changes what the operations open: an adapter unplugged
// while it is chosen keeps its entry until another one is chosen.
TEST_F(PortListModelTest, TheChosenAdapterKeepsItsEntryWhileChosenAfterItIsUnplugged) {
    const std::string entry = "usb-FTDI_TTL232R-3V3_FT7LATE1-if00-port0 (TTL232R-3V3)";
    Machine({LateAdapter(kById + "usb-FTDI_TTL232R-3V3_FT7LATE1-if00-port0")});
    model.OnPortListDropDown();
    Choose(entry);
    Machine({});
    model.OnPortListDropDown();
    EXPECT_EQ(Entries().back(), entry);
    EXPECT_EQ(Chosen(), entry);

    Choose(scratch.ComEntry(2));
    model.OnPortListDropDown();
    EXPECT_EQ(Entries(), TemplateEntries());
    EXPECT_EQ(Chosen(), scratch.ComEntry(2));
}

// The chosen entry is the port the operation opens: its error names that port.
TEST_F(PortListModelTest, TheChosenEntryIsThePortTheOperationsOpen) {
    const std::string link = scratch.Path("usb-FTDI_TTL232R-3V3_FT7LATE1-if00-port0");
    Machine({LateAdapter(link)});
    model.OnPortListDropDown();
    Choose(link + " (TTL232R-3V3)");
    model.CheckTarget();
    ASSERT_FALSE(view.boxes.empty());
    EXPECT_NE(view.boxes.front().text.find(link), std::string::npos) << view.boxes.front().text;
}

}  // namespace
