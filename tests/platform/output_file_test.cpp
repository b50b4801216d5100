// SPDX-License-Identifier: MIT
// The one writer of the files the programs make for the user: what the file holds until the
// new one is complete, where links lead, what it keeps of the file it replaces, and what it
// refuses. Natively and, but for links and modes, under wine.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/output_file.h"
#include "platform/platform_file.h"
#include "support/bytes.h"
#include "support/file_contents.h"
#include "support/scratch_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

const Bytes kOld = {'o', 'l', 'd', ' ', 'd', 'a', 't', 'a'};
const Bytes kNew = {'n', 'e', 'w'};

bool Write(OutputFile& file, const Bytes& bytes) {
    std::string reason;
    return file.Write(bytes.data(), bytes.size(), reason);
}

bool Replace(const std::string& path, const Bytes& bytes, std::string& reason) {
    return ReplaceFile(path, bytes.data(), bytes.size(), reason);
}

TEST(OutputFile, TheOldFileStaysUntilTheNewOneIsComplete) {
    const ScratchDir dir;
    const std::string path = dir.Write("debug.bin", kOld);
    std::string reason;

    OutputFile abandoned;
    ASSERT_TRUE(abandoned.Open(path, OutputFile::Devices::Refuse, reason)) << reason;
    EXPECT_TRUE(abandoned.ReplacesExisting());
    ASSERT_TRUE(Write(abandoned, kNew));
    EXPECT_EQ(ReadBytes(path), kOld) << "while it is being written";
    abandoned.Discard();
    EXPECT_EQ(ReadBytes(path), kOld) << "after a failure";
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"debug.bin"}) << "no temporary left";

    {
        OutputFile destroyed;  // as when the caller returns early
        ASSERT_TRUE(destroyed.Open(path, OutputFile::Devices::Refuse, reason)) << reason;
        ASSERT_TRUE(Write(destroyed, kNew));
    }
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"debug.bin"});

    OutputFile committed;
    ASSERT_TRUE(committed.Open(path, OutputFile::Devices::Refuse, reason)) << reason;
    ASSERT_TRUE(Write(committed, kNew));
    ASSERT_TRUE(committed.Commit(reason)) << reason;
    EXPECT_EQ(ReadBytes(path), kNew);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"debug.bin"});

    OutputFile fresh;
    ASSERT_TRUE(fresh.Open(dir.Path("new.bin"), OutputFile::Devices::Refuse, reason)) << reason;
    EXPECT_FALSE(fresh.ReplacesExisting());
    EXPECT_FALSE(fs::exists(dir.Path("new.bin"))) << "nothing under its name before Commit";
    ASSERT_TRUE(fresh.Commit(reason)) << reason;
    EXPECT_TRUE(fs::exists(dir.Path("new.bin")));
}

// A program that has to end at once (a second Ctrl-C) removes what it was still writing, so
// that nothing is left beside the files it would have replaced, and those stay as they were.
TEST(OutputFile, AProgramEndingAtOnceLeavesNoTemporaryBehind) {
    const ScratchDir dir;
    const std::string path = dir.Write("debug.bin", kOld);
    std::string reason;
    OutputFile replacing;
    OutputFile fresh;
    ASSERT_TRUE(replacing.Open(path, OutputFile::Devices::Refuse, reason)) << reason;
    ASSERT_TRUE(fresh.Open(dir.Path("flash.bin"), OutputFile::Devices::Refuse, reason)) << reason;
    ASSERT_TRUE(Write(replacing, kNew));
    ASSERT_TRUE(Write(fresh, kNew));
    ASSERT_EQ(dir.Names().size(), 3u) << "two temporaries beside the file";

    RemoveUnfinishedOutputFiles();
#ifndef _WIN32
    // Windows lets an open file go only when its last handle closes, at the program's end.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"debug.bin"});
#endif
    EXPECT_EQ(ReadBytes(path), kOld);
}

TEST(OutputFile, RefusalsLeaveEverythingAsItWas) {
    const ScratchDir dir;
    fs::create_directory(dir.Path("folder"));
    const std::string held = dir.Write("held.bin", kOld);
    PlatformFile holder;
    std::string reason;
    ASSERT_TRUE(holder.OpenToWrite(held, reason)) << reason;
    const struct {
        const char* name;
        std::string path;
        std::string reason;  // "" for the system's own words
    } cases[] = {
        {"a folder", dir.Path("folder"), "is a folder, not a file"},
        {"a device", kNullDevice, "exists and is not a regular file"},
        {"a file another program holds for writing", held, "held by another program"},
        {"a folder that does not exist", dir.Path("none/out.bin"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputFile file;
        EXPECT_FALSE(file.Open(c.path, OutputFile::Devices::Refuse, reason));
        EXPECT_FALSE(file.IsOpen());
        if (c.reason.empty()) {
            EXPECT_FALSE(reason.empty());
        } else {
            EXPECT_EQ(reason, c.reason);
        }
        EXPECT_FALSE(Replace(c.path, kNew, reason));
    }
    holder.Close();
    EXPECT_EQ(ReadBytes(held), kOld);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder", "held.bin"}));
    EXPECT_TRUE(fs::is_empty(dir.Path("folder")));
}

TEST(OutputFile, ADeviceIsWrittenThroughWhenTheCallerTakesOne) {
    std::string reason;
    OutputFile file;
    ASSERT_TRUE(file.Open(kNullDevice, OutputFile::Devices::WriteThrough, reason)) << reason;
    EXPECT_TRUE(file.WritesThrough());
    EXPECT_FALSE(file.ReplacesExisting());
    ASSERT_TRUE(Write(file, kNew));
    EXPECT_TRUE(file.Commit(reason)) << reason;
}

#ifndef _WIN32

// A link stays a link: the file it names takes the bytes, also one that is not there yet.
TEST(OutputFile, LinksAreWrittenThroughToTheFileTheyName) {
    const ScratchDir dir;
    fs::create_directory(dir.Path("sub"));
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it points to
        std::string named;                                       // the file that gets written
        bool exists;
    } cases[] = {
        {"to an existing file", {{"a.bin", "sub/target.bin"}}, "sub/target.bin", true},
        {"dangling", {{"a.bin", "sub/target.bin"}}, "sub/target.bin", false},
        {"dangling, absolute", {{"a.bin", dir.Path("sub/target.bin")}}, "sub/target.bin", false},
        {"relative to the link's own folder",
         {{"sub/a.bin", "target.bin"}},
         "sub/target.bin",
         false},
        {"a chain of two",
         {{"a.bin", "b.bin"}, {"b.bin", "sub/target.bin"}},
         "sub/target.bin",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir.Path("sub/target.bin"));
        if (c.exists) {
            dir.Write(c.named, kOld);
        }
        for (const auto& [link, to] : c.links) {
            fs::create_symlink(to, dir.Path(link));
        }
        std::string reason;
        EXPECT_TRUE(Replace(dir.Path(c.links.front().first), kNew, reason)) << reason;
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir.Path(link))) << link;
            EXPECT_EQ(fs::read_symlink(dir.Path(link)), to) << link;
            fs::remove(dir.Path(link));
        }
        EXPECT_EQ(ReadBytes(dir.Path(c.named)), kNew);
    }

    fs::create_symlink("loop.bin", dir.Path("loop.bin"));
    std::string reason;
    EXPECT_FALSE(Replace(dir.Path("loop.bin"), kNew, reason));
    EXPECT_EQ(reason, "Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(dir.Path("loop.bin")));
}

// /dev/stdout of a command whose output goes to a pipe: a link the system resolves to the pipe.
TEST(OutputFile, APipeBehindASystemLinkIsWrittenThrough) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe(ends), 0);
    const std::string path = "/dev/fd/" + std::to_string(ends[1]);
    std::string reason;
    OutputFile file;
    ASSERT_TRUE(file.Open(path, OutputFile::Devices::WriteThrough, reason)) << reason;
    EXPECT_TRUE(file.WritesThrough());
    ASSERT_TRUE(Write(file, kNew));
    ASSERT_TRUE(file.Commit(reason)) << reason;
    close(ends[1]);
    char buffer[16] = {};
    EXPECT_EQ(read(ends[0], buffer, sizeof buffer), static_cast<ssize_t>(kNew.size()));
    EXPECT_EQ(Bytes(buffer, buffer + kNew.size()), kNew);
    close(ends[0]);
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(OutputFile, AReplacedFileKeepsItsMode) {
    const ScratchDir dir;
    for (const mode_t mode : {0600, 0640, 0755, 0604}) {
        SCOPED_TRACE(mode);
        const std::string path = dir.Write("image.bin", kOld);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        std::string reason;
        ASSERT_TRUE(Replace(path, kNew, reason)) << reason;
        EXPECT_EQ(ReadBytes(path), kNew);
        EXPECT_EQ(ModeOf(path), mode);
    }
}

TEST(OutputFile, AFileTheUserMayNotWriteIsNotReplaced) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write any file";
    }
    const ScratchDir dir;
    const std::string path = dir.Write("image.bin", kOld);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    std::string reason;
    EXPECT_FALSE(Replace(path, kNew, reason));
    EXPECT_EQ(reason, "Permission denied");
    EXPECT_EQ(ReadBytes(path), kOld);
    EXPECT_EQ(ModeOf(path), 0444u);
}

#endif

}  // namespace
