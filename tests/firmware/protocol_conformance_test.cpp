// SPDX-License-Identifier: MIT
// One table of frames for both far ends the host's tests use: the virtual target playing our
// build for a chip (zentrik-target --chip) and that build itself on the simulated chip. Each
// row's reply is what the chip table says the build is, so the two cannot drift apart: the
// answer to 'I' and its tag, the end of the application section, the checksum over it, a page
// written and read back where the build has 'R', what '4' repeats, a NAK for what the build
// does not carry, and 'J' refused after a refusal.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bootloader_frames.h"
#include "chip_cases.h"
#include "host_line.h"
#include "link/tag.h"
#include "protocol2_frames.h"
#include "simulated_target.h"
#include "support/virtual_target.h"

namespace {

enum class FarEnd { VirtualTarget, SimulatedChip };

struct ConformanceCase {
    ChipCase chip;
    FarEnd farEnd;
};

void PrintTo(const ConformanceCase& c, std::ostream* out) {
    *out << c.chip.mcu << (c.farEnd == FarEnd::VirtualTarget ? " on the virtual target"
                                                             : " on the simulated chip");
}

std::vector<ConformanceCase> EveryChipOnBoth() {
    std::vector<ConformanceCase> cases;
    for (const ChipCase& chip : AllChips()) {
        cases.push_back({chip, FarEnd::VirtualTarget});
        cases.push_back({chip, FarEnd::SimulatedChip});
    }
    return cases;
}

std::string CaseName(const testing::TestParamInfo<ConformanceCase>& info) {
    const char* end =
        info.param.farEnd == FarEnd::VirtualTarget ? "_virtual_target" : "_simulated_chip";
    return info.param.chip.mcu + std::string(end);
}

const Bytes kAck = Frame(REPLY_ACK);
const Bytes kNak = Frame(REPLY_NAK);

struct Row {
    const char* name;
    Bytes frame;
    Bytes reply;
};

// The rows for `chip`, in the order they are sent. The refused pages come last: our bootloader
// closes the session after one.
std::vector<Row> Rows(const ChipCase& chip) {
    const size_t pages = chip.bootStart / chip.pageBytes;
    const Bytes erasedSection(chip.bootStart, 0xFF);
    const Bytes page = Page(chip.pageBytes, 7);
    std::vector<Row> rows = {
        {"'C' over the whole application section", p2::Checksum(0, pages),
         p2::ChecksumReply(0, pages, erasedSection)},
        {"'W' of the section's last page", p2::WritePageAt(pages - 1, page),
         p2::PageWritten(pages - 1)},
        {"'C' over that page", p2::Checksum(pages - 1, 1), p2::ChecksumReply(pages - 1, 1, page)},
        {"'4' after a data reply", Frame(frame::kFollowUp), kNak},
        {"'P' of page 0", Frame(frame::kWritePage, page), kAck},
        {"'4' after its ACK", Frame(frame::kFollowUp), kAck},
    };
    const auto carried = [&](uint8_t capability, Row row) {
        if (!chip.Can(capability)) {
            row.reply = kNak;  // an unknown command to this build
        }
        rows.push_back(std::move(row));
    };
    carried(tag::kCanReadPage,
            {"'R' of that page", p2::ReadPage(pages - 1), p2::PageReply(pages - 1, page)});
    carried(tag::kCanSwitchRate, {"'B', the rate's check", p2::RateCheck(), kAck});
    carried(tag::kCanSetAddress, {"'A' of no address", p2::BoardAddress(0), kAck});
    rows.push_back({"'W' of the boot section's first page", p2::WritePageAt(pages, page), kNak});
    rows.push_back({"'C' one page past the section", p2::Checksum(0, pages + 1), kNak});
    rows.push_back({"'J' after a refusal", Frame(frame::kJump), kNak});
    return rows;
}

class Conformance : public testing::TestWithParam<ConformanceCase> {
protected:
    void SetUp() override {
        const ConformanceCase& c = GetParam();
        if (c.farEnd == FarEnd::VirtualTarget) {
            m_virtual = std::make_unique<VirtualTarget>(
                std::vector<std::string>{"--chip", c.chip.mcu, "--no-application"});
        } else {
            m_simulated = std::make_unique<SimulatedTarget>(c.chip);
        }
    }
    const std::string& Device() const {
        return m_virtual ? m_virtual->Device() : m_simulated->Device();
    }

    std::unique_ptr<VirtualTarget> m_virtual;
    std::unique_ptr<SimulatedTarget> m_simulated;
};

TEST_P(Conformance, AnswersEveryFrameAsOurBuildForTheChip) {
    const ChipCase& chip = GetParam().chip;
    HostLine line(Device());
    ASSERT_TRUE(OpenSession(line, chip));
    for (const Row& row : Rows(chip)) {
        EXPECT_EQ(line.Exchange(row.frame, row.reply.size()), row.reply) << row.name;
    }
    if (m_simulated) {
        EXPECT_EQ(m_simulated->Stop(), 0) << m_simulated->Stderr();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryChip, Conformance, testing::ValuesIn(EveryChipOnBoth()), CaseName);

}  // namespace
