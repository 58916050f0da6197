/*
 * Checks parseCommandLine, which reads argv into a CommandLine of option flags, two path pointers,
 * a job count and check, plan and help switches. Options start with - or / and ignore case;
 * anything not recognised is listed in unrecognised, in order, and sets help, while the recognised
 * options around it still take effect. A repeated option keeps its last value.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <optional>

using zepcli::CommandLine;
using zepcli::parseCommandLine;

namespace {

// The first entry is taken as the program name and never parsed as an option, so one is put in
// front of the test's arguments.
CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "zepcli.exe");
    return parseCommandLine(static_cast<int>(args.size()), args.data());
}

// Maps null to nullopt, so an option never given is told apart from one given with an empty value,
// as -logdir and -logdir= show.
std::optional<std::string> text(const char* p) { return p ? std::optional<std::string>(p) : std::nullopt; }

}  // namespace

TEST(CliOptionsTest, ArgumentsGiveFlagsPathsAndHelp) {
    using Texts = std::vector<std::string>;
    const auto none = std::nullopt;
    // flags are bits: -sysinfo gives 1 and -malware 8, so the 11 of the three-option case leaves 2
    // for -corvan. Longer words beginning with logdir or config are taken too (-logdirectory,
    // -Configuration), -logdi is not, and a bare -logdir clears an earlier path.
    struct Case {
        std::vector<const char*> args;
        uint32_t flags;
        std::optional<std::string> config;
        std::optional<std::string> logdir;
        bool help;
        Texts unrecognised;
    } cases[] = {
        {{}, 0, none, none, false, {}},
        {{"-SYSINFO"}, 1, none, none, false, {}},
        {{"/SysInfo"}, 1, none, none, false, {}},
        {{"-sysinfo", "-corvan", "/MALWARE"}, 11, none, none, false, {}},
        {{"-malware"}, 8, none, none, false, {}},
        {{"-sys"}, 0, none, none, true, {"-sys"}},
        {{"-sysinfox"}, 0, none, none, true, {"-sysinfox"}},
        {{"-scan"}, 0, none, none, true, {"-scan"}},
        {{"foo", "-sysinfo", "bar"}, 1, none, none, true, {"foo", "bar"}},
        {{"-"}, 0, none, none, true, {"-"}},
        {{""}, 0, none, none, true, {""}},
        {{"-help", "-sysinfo"}, 1, none, none, true, {}},
        {{"/HeLp"}, 0, none, none, true, {}},
        {{"-logdir=C:\\Logs\\run 1"}, 0, none, "C:\\Logs\\run 1", false, {}},
        {{"/LOGDIR=D:\\a=b"}, 0, none, "D:\\a=b", false, {}},  // the first "=" ends the name
        {{"-logdir"}, 0, none, none, false, {}},
        {{"-logdir="}, 0, none, "", false, {}},
        {{"-logdirectory=C:\\x"}, 0, none, "C:\\x", false, {}},
        {{"-logdir=C:\\a", "-logdir=C:\\b"}, 0, none, "C:\\b", false, {}},
        {{"-logdir=C:\\a", "-logdir"}, 0, none, none, false, {}},
        {{"-config=my.xml"}, 0, "my.xml", none, false, {}},
        {{"-Configuration=other.xml", "-config="}, 0, "", none, false, {}},
        {{"-logdi=C:\\x"}, 0, none, none, true, {"-logdi=C:\\x"}},
        {{"sysinfo"}, 0, none, none, true, {"sysinfo"}},
    };
    for (const Case& c : cases) {
        std::string name;
        // Each argument is bracketed so the empty one shows as [] in a failure message.
        for (const char* a : c.args) name += std::string("[") + a + "]";
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.flags, c.flags) << name;
        EXPECT_EQ(text(line.configPath), c.config) << name;
        EXPECT_EQ(text(line.logDirectory), c.logdir) << name;
        EXPECT_EQ(line.help, c.help) << name;
        EXPECT_EQ(line.unrecognised, c.unrecognised) << name;
    }
}

// Unlike logdir and config, check and plan take no extra letters: -checks and -pla are
// unrecognised.
TEST(CliOptionsTest, CheckAndPlanAreWholeWordsBesideTheOtherOptions) {
    struct Case {
        std::vector<const char*> args;
        bool check;
        bool plan;
        bool help;
    } cases[] = {
        {{"-check"}, true, false, false},
        {{"/PLAN", "-sysinfo"}, false, true, false},
        {{"-Check", "-config=c.xml"}, true, false, false},
        {{"-checks"}, false, false, true},
        {{"-pla"}, false, false, true},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.check, c.check) << c.args[0];
        EXPECT_EQ(line.plan, c.plan) << c.args[0];
        EXPECT_EQ(line.help, c.help) << c.args[0];
    }
}

// Only a plain decimal 1 to 16 is accepted; zero, 17, trailing letters, a leading space, an empty
// or missing value and a minus sign all make the argument unrecognised, which sets help and leaves
// jobs at 0, the same as no -jobs at all.
TEST(CliOptionsTest, JobsTakesAWholeNumberFromOneToSixteen) {
    struct Case {
        std::vector<const char*> args;
        uint32_t jobs;
        bool help;
    } cases[] = {
        {{}, 0, false},
        {{"-jobs=4"}, 4, false},
        {{"/JOBS=16"}, 16, false},
        {{"-jobs=1"}, 1, false},
        {{"-jobs=2", "-jobs=3"}, 3, false},
        {{"-jobs=0"}, 0, true},
        {{"-jobs=17"}, 0, true},
        {{"-jobs=04x"}, 0, true},
        {{"-jobs= 4"}, 0, true},
        {{"-jobs="}, 0, true},
        {{"-jobs"}, 0, true},
        {{"-jobs=-1"}, 0, true},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        // The last argument names the case, since a later -jobs replaces an earlier one.
        const std::string name = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(line.jobs, c.jobs) << name;
        EXPECT_EQ(line.help, c.help) << name;
        EXPECT_EQ(line.unrecognised.empty(), !c.help) << name;
    }
}

// The paths are not copies: they point into argv just past the 8-character -logdir= and -config=
// prefixes, so the arguments must outlive the CommandLine.
TEST(CliOptionsTest, PathsPointIntoTheArguments) {
    const char* args[] = {"zepcli.exe", "-logdir=C:\\out", "-config=C:\\c.xml"};
    const CommandLine line = parseCommandLine(3, args);
    EXPECT_EQ(line.logDirectory, args[1] + 8);
    EXPECT_EQ(line.configPath, args[2] + 8);
}
