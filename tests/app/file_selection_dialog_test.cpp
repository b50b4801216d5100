// Browse: the Open dialog it asks for, the lamps each extension gives, Start Upload, and the
// encryption flag that reaches the target.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <fstream>

#include "app/resource_ids.h"
#include "dialog_test_support.h"
#include "support/virtual_target.h"

namespace {

using Lamp = CIndicatorLamp;

struct LampStates {
    int hex;
    int bin;
    int encrypt;
};

bool operator==(const LampStates& a, const LampStates& b) {
    return a.hex == b.hex && a.bin == b.bin && a.encrypt == b.encrypt;
}

std::ostream& operator<<(std::ostream& out, const LampStates& s) {
    return out << "hex " << s.hex << ", bin " << s.bin << ", encryption " << s.encrypt;
}

constexpr int kLit = Lamp::LampLit;
constexpr int kGrey = Lamp::LampGrey;

class FileSelectionTest : public DialogTest {
protected:
    // A file of that name (folders included) in the working directory; its full path.
    std::string MakeFile(const std::string& name) {
        const std::filesystem::path path = workDir / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "firmware";
        return path.string();
    }

    void Browse(std::optional<std::string> answer) {
        prompts.openAnswers.push_back(std::move(answer));
        QTest::mouseClick(dialog->GetDlgItem(IDC_BROWSE), Qt::LeftButton);
    }

    LampStates Lamps() const {
        return {dialog->m_lampHex.m_nState, dialog->m_lampBin.m_nState,
                dialog->m_lampEncrypt.m_nState};
    }

    bool StartUploadEnabled() const { return dialog->GetDlgItem(IDC_START_UPLOAD)->isEnabled(); }
};

TEST(FileFilter, PairsOfTextAndPatternUpToTheEmptyPair) {
    const std::vector<FileFilter> filters =
        ParseFileFilter("All Files (*.*)|*.*|Hex Files (*.hex)|*.hex|Binary Files(*.bin)|*.bin||");
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].text, "All Files (*.*)");
    EXPECT_EQ(filters[0].pattern, "*.*");
    EXPECT_EQ(filters[1].text, "Hex Files (*.hex)");
    EXPECT_EQ(filters[1].pattern, "*.hex");
    EXPECT_EQ(filters[2].text, "Binary Files(*.bin)");
    EXPECT_EQ(filters[2].pattern, "*.bin");

    EXPECT_EQ(ParseFileFilter("A|*.a||B|*.b||").size(), 1u);
    EXPECT_TRUE(ParseFileFilter("").empty());
    EXPECT_TRUE(ParseFileFilter("A|").empty());
}

TEST_F(FileSelectionTest, AsksForOneFileWithTheTitleAndTheFileTypes) {
    ShowDialog();
    Browse(std::nullopt);
    ASSERT_EQ(prompts.openRequests.size(), 1u);
    const OpenFileRequest& request = prompts.openRequests[0];
    EXPECT_EQ(request.title, "Open File");
    ASSERT_EQ(request.filters.size(), 3u);
    EXPECT_EQ(request.filters[0].text, "All Files (*.*)");
    EXPECT_EQ(request.filters[2].text, "Binary Files(*.bin)");
    EXPECT_EQ(prompts.openOwners[0], dialog.get());
}

TEST_F(FileSelectionTest, ExtensionDecidesTheLamps) {
    struct Case {
        const char* name;
        LampStates lamps;
    };
    const Case cases[] = {
        {"MAIN.HEX", {kLit, kGrey, kGrey}},       {"boot.bin", {kGrey, kLit, kGrey}},
        {"image.enc", {kGrey, kLit, kLit}},       {"fw.old/firmware", {kGrey, kLit, kLit}},
        {"archive.hex.bak", {kGrey, kLit, kLit}}, {"ends.in.dot.", {kGrey, kLit, kLit}},
        {"50%.bin", {kGrey, kLit, kGrey}},
    };
    for (const Case& c : cases) {
        ShowDialog();
        const std::string path = MakeFile(c.name);
        Browse(path);
        EXPECT_EQ(Lamps(), c.lamps) << c.name;
        EXPECT_EQ(dialog->m_strPath, path) << c.name;
        EXPECT_EQ(ControlText(*dialog, IDC_PATH).toStdString(), path) << c.name;
        EXPECT_TRUE(StartUploadEnabled()) << c.name;
    }
}

TEST_F(FileSelectionTest, HexAfterBinaryTurnsTheBinaryAndEncryptionLampsGrey) {
    ShowDialog();
    Browse(MakeFile("image.enc"));
    ASSERT_EQ(Lamps(), (LampStates{kGrey, kLit, kLit}));
    Browse(MakeFile("MAIN.HEX"));
    EXPECT_EQ(Lamps(), (LampStates{kLit, kGrey, kGrey}));
}

TEST_F(FileSelectionTest, CancelledBrowseChangesNothingButStartUploadFollowsThePath) {
    ShowDialog();
    Browse(std::nullopt);
    EXPECT_FALSE(StartUploadEnabled());
    EXPECT_EQ(dialog->m_strPath, "");
    EXPECT_EQ(Lamps(), (LampStates{kGrey, kGrey, kGrey}));

    const std::string path = MakeFile("boot.bin");
    Browse(path);
    Browse(std::nullopt);
    EXPECT_TRUE(StartUploadEnabled());
    EXPECT_EQ(dialog->m_strPath, path);
    EXPECT_EQ(Lamps(), (LampStates{kGrey, kLit, kGrey}));
}

TEST_F(FileSelectionTest, BrowseRewritesTheOtherControlsFromTheirMembers) {
    ShowDialog();
    auto* address = qobject_cast<QLineEdit*>(dialog->GetDlgItem(IDC_ADDRESS));
    address->clear();
    QTest::keyClicks(address, "007");
    auto* path = qobject_cast<QLineEdit*>(dialog->GetDlgItem(IDC_PATH));
    path->setText("typed by hand");

    Browse(std::nullopt);
    EXPECT_EQ(path->text(), "typed by hand") << "a cancelled Browse exchanges nothing";
    Browse(MakeFile("boot.bin"));
    EXPECT_EQ(address->text(), "7");
    EXPECT_EQ(path->text().toStdString(), dialog->m_strPath);
}

TEST_F(FileSelectionTest, EncryptionLampClickTogglesTheFlag) {
    ShowDialog();
    emit dialog->m_lampEncrypt.clicked();
    EXPECT_EQ(dialog->m_lampEncrypt.m_nState, kLit);
    emit dialog->m_lampEncrypt.clicked();
    EXPECT_EQ(dialog->m_lampEncrypt.m_nState, kGrey);
    EXPECT_EQ(dialog->m_lampEncrypt.m_nRow, Lamp::LampRowYellow);
    EXPECT_EQ(dialog->m_lampEncrypt.m_nOffset, Lamp::LampSquare);
}

TEST_F(FileSelectionTest, IdentifyFrameCarriesTheFlagTheExtensionGave) {
    struct Case {
        const char* name;
        const char* logLine;
    };
    const Case cases[] = {
        {"image.enc", "identify flag=1"},
        {"boot.bin", "identify flag=0"},
        {"MAIN.HEX", "identify flag=0"},
    };
    for (const Case& c : cases) {
        VirtualTarget target;
        MapPort(1, target.Device());
        ShowDialog();
        Browse(MakeFile(c.name));
        QTest::mouseClick(dialog->GetDlgItem(IDC_CHECK_TARGET), Qt::LeftButton);
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        const auto log = target.LogLines();
        EXPECT_NE(std::ranges::find(log, std::string(c.logLine)), log.end()) << c.name;
    }
}

}  // namespace
