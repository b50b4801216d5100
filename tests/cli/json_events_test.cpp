// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/json_value.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/documented_json.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

namespace {

ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), test_paths::CliExe());
    return RunProcess(args);
}

// Every line of `text` as a JSON object; a line that is not one fails the test.
std::vector<JsonObject> Objects(const std::string& text) {
    std::vector<JsonObject> objects;
    for (const std::string& line : LinesOf(text)) {
        JsonValue value;
        std::string error;
        EXPECT_TRUE(ParseJson(line, &value, &error)) << line << ": " << error;
        EXPECT_TRUE(value.IsObject()) << line;
        if (value.IsObject()) {
            objects.push_back(value.Object());
        }
    }
    return objects;
}

std::string Str(const JsonObject& object, const std::string& key) {
    const auto found = object.find(key);
    return found != object.end() && found->second.IsString() ? found->second.String() : "";
}

std::set<std::string> KeysOf(const JsonObject& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object) {
        keys.insert(key);
    }
    return keys;
}

TEST(JsonEvents, EveryTargetsEventsComeCompleteAndInOrder) {
    ScratchDir dir;
    const std::string image = dir.Write("fw.bin", Bytes(700, 0x5A));
    VirtualTarget good({"--device", "0x91"});
    VirtualTarget silent({"--silent"});
    const ProcessResult run =
        Cli({"upload", image, "--json", "-P", good.Device(), "-P", silent.Device()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("No response from bootloader!"), std::string::npos)
        << "the text goes to stderr: " << run.err;

    const std::vector<JsonObject> objects = Objects(run.out);
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(Str(objects.back(), "event"), "summary");
    EXPECT_EQ(objects.back().at("exit_code").Number(), 1);
    EXPECT_EQ(objects.back().at("ok").Number(), 1);
    EXPECT_EQ(objects.back().at("failed").Number(), 1);

    std::map<std::string, std::vector<std::string>> events;  // by target
    double lastTime = 0;
    double lastPercent = -1;
    for (const JsonObject& object : objects) {
        const double time = object.at("time").Number();
        EXPECT_GE(time, lastTime);
        lastTime = time;
        if (Str(object, "event") == "summary") {
            continue;
        }
        events[Str(object, "target")].push_back(Str(object, "event"));
        if (Str(object, "event") == "progress") {
            EXPECT_GE(object.at("percent").Number(), lastPercent);
            lastPercent = object.at("percent").Number();
        }
    }
    const std::vector<std::string>& goodEvents = events[good.Device()];
    ASSERT_GE(goodEvents.size(), 4u);
    EXPECT_EQ(goodEvents[0], "start");
    EXPECT_EQ(goodEvents[1], "identified");
    EXPECT_EQ(goodEvents[2], "frame_rate");
    EXPECT_EQ(goodEvents.back(), "result");
    EXPECT_EQ(std::count(goodEvents.begin(), goodEvents.end(), "progress") + 4,
              static_cast<long>(goodEvents.size()))
        << "only progress between the frame rate and the result";
    EXPECT_EQ(events[silent.Device()], (std::vector<std::string>{"start", "warning", "result"}));
    for (const JsonObject& object : objects) {
        if (Str(object, "event") == "result") {
            const bool isGood = Str(object, "target") == good.Device();
            EXPECT_EQ(object.at("ok").Bool(), isGood);
            EXPECT_EQ(Str(object, "result"), isGood ? "ok" : "failed");
            EXPECT_EQ(object.at("bytes_sent").Number(), isGood ? 700 : 0);
        }
    }
}

// Each kind of object a run can print, and the keys docs/cli.md promises for it.
TEST(JsonEvents, ObjectsHaveTheKeysTheReferenceLists) {
    const std::map<std::string, std::set<std::string>> schema = DocumentedJsonKeys();
    ASSERT_GE(schema.size(), 9u) << "the table of JSON objects in docs/cli.md was not found";

    ScratchDir dir;
    const std::string image = dir.Write("fw.bin", Bytes(300, 0x11));
    std::vector<JsonObject> objects;
    const auto collect = [&](const std::vector<std::string>& args) {
        const ProcessResult run = Cli(args);
        for (const JsonObject& object : Objects(run.out)) {
            objects.push_back(object);
        }
    };
    {
        VirtualTarget good;
        VirtualTarget silent({"--silent"});
        collect({"upload", image, "--json", "-P", good.Device(), "-P", silent.Device()});
    }
    {
        VirtualTarget good;
        collect({"check", "--json", "-P", good.Device()});
        collect({"dump", "--json", "-P", good.Device(), "-o", dir.Path("debug.bin")});
    }
    {
        VirtualTarget tagged({"--protocol", "2"});
        collect({"read", "--json", "-P", tagged.Device(), "-o", dir.Path("flash.bin")});
        collect({"verify", image, "--json", "-P", tagged.Device()});
        collect({"set-address", "0", "--json", "-P", tagged.Device()});
    }
    collect({"check", "--json", "-P", "/dev/zentrik-no-such-port"});
    collect({"upload", dir.Path("missing.bin"), "--json", "-P", "/dev/zentrik-no-such-port"});

    std::set<std::string> seen;
    std::string operation;
    for (const JsonObject& object : objects) {
        std::string name = Str(object, "event");
        if (name == "start") {
            operation = Str(object, "operation");
        }
        if ((name == "progress" && (operation == "dump" || operation == "read")) ||
            (name == "result" && operation != "check" && operation != "upload")) {
            name += "/" + operation;
        }
        seen.insert(name);
        const auto documented = schema.find(name);
        ASSERT_NE(documented, schema.end()) << "undocumented object " << name;
        std::set<std::string> keys = documented->second;
        keys.insert({"event", "target", "time"});
        EXPECT_EQ(KeysOf(object), keys) << name;
        EXPECT_TRUE(object.at("time").IsNumber()) << name;
        EXPECT_TRUE(object.at("target").IsString() || object.at("target").IsNull()) << name;
    }
    for (const std::string name : {"start", "identified", "progress", "warning", "error", "result",
                                   "summary", "progress/dump", "result/dump", "progress/read",
                                   "result/read", "result/verify", "result/set-address"}) {
        EXPECT_EQ(seen.count(name), 1u) << name << " was not printed";
    }
}

// Once a run has begun, each target has its result and the run its summary, also when the
// run was refused before any target started.
TEST(JsonEvents, ARefusedRunStillGivesEveryTargetAResult) {
    ScratchDir dir;
    const std::string hexText = ":0100000001FE\n:00000001FF\n";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {"a file that cannot be read",
         {"upload", dir.Path("missing.bin")},
         dir.Path("missing.bin") + ": No such file or directory"},
        {"HEX content under another name",
         {"upload", dir.Write("fw.ihx", hexText)},
         dir.Path("fw.ihx") +
             " looks like Intel HEX: use --hex to convert it or --raw to send it as it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--json", "-P", "/dev/zentrik-a", "-P", "/dev/zentrik-b"});
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 1);
        const std::vector<JsonObject> objects = Objects(run.out);
        ASSERT_EQ(objects.size(), 4u) << run.out;
        EXPECT_EQ(Str(objects[0], "event"), "error");
        for (size_t i : {1, 2}) {
            EXPECT_EQ(Str(objects[i], "event"), "result");
            EXPECT_EQ(Str(objects[i], "result"), "failed");
            EXPECT_TRUE(objects[i].at("ok").IsBool() && !objects[i].at("ok").Bool());
            EXPECT_EQ(Str(objects[i], "problem"), c.problem);
        }
        EXPECT_EQ(Str(objects[3], "event"), "summary");
    }
}

// A usage error with --json says so on stdout too, as one object.
TEST(JsonEvents, AUsageErrorIsALineOfItsOwn) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", "--json", "-a", "300"},
          std::vector<std::string>{"check", "--json", "-P", "/dev/a", "-P", "/dev/a"},
          std::vector<std::string>{"upload", "--json", "--no-such-option", "fw.bin"},
          std::vector<std::string>{"dump", "--json", "-b", "1234"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 2);
        const std::vector<JsonObject> objects = Objects(run.out);
        ASSERT_EQ(objects.size(), 1u) << run.out;
        std::set<std::string> keys = DocumentedJsonKeys().at("usage_error");
        keys.insert({"event", "target", "time"});
        EXPECT_EQ(KeysOf(objects[0]), keys);
        EXPECT_EQ(Str(objects[0], "event"), "usage_error");
        EXPECT_FALSE(Str(objects[0], "text").empty());
        EXPECT_NE(run.err, "") << "the text is on stderr as well";
    }
}

// JSON that cannot be written (a full disk) fails the run, and stderr says why.
TEST(JsonEvents, OutputThatCannotBeWrittenIsAFailure) {
    ScratchDir dir;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"check"},
          std::vector<std::string>{"dump", "-o", dir.Path("debug.bin")}}) {
        SCOPED_TRACE(command[0]);
        VirtualTarget target;
        std::vector<std::string> args = {test_paths::CliExe()};
        args.insert(args.end(), command.begin(), command.end());
        args.insert(args.end(), {"--json", "-P", target.Device()});
        pid_t cli = -1;
        ASSERT_EQ(SpawnProcess(args, "/dev/full", dir.Path("err"), &cli), 0);
        const std::optional<int> status = WaitForExit(cli, std::chrono::seconds(30));
        ASSERT_TRUE(status);
        EXPECT_EQ(ExitCodeOf(*status), 1);
        EXPECT_NE(ReadText(dir.Path("err"))
                      .find("zentrik-cli: cannot write the JSON lines to stdout: No space left on "
                            "device\n"),
                  std::string::npos)
            << ReadText(dir.Path("err"));
    }
}

}  // namespace
