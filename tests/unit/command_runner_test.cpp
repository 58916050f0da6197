// The command runner against scripted child programs of the simulated system.
#include "engine/tasks/command_runner.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <vector>

#include "engine/tasks/settings.h"
#include "support/output_lines.h"
#include "qzip/simulated_install.h"
#include "support/sim_test.h"

using namespace zep;
using zep::sim::SimPlatform;

namespace {

// Adds a non-fatal failure if the result element holds any child element, so every test that reads
// lines also checks that the result carries nothing but text lines; outputLines then gives those
// lines.
std::vector<std::string> lines(const TiXmlElement* e) {
    EXPECT_EQ(e->FirstChildElement(), nullptr) << "no elements besides the lines";
    return outputLines(e);
}

// Builds little-endian UTF-16 bytes, low byte first and then high byte for each unit: for example
// u'A' (0x0041) becomes "\x41\x00". No byte-order mark is added, so callers prepend kBom where a
// case needs one.
std::string utf16(const std::u16string& text) {
    std::string bytes;
    for (char16_t u : text) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

// The little-endian byte-order mark as two bytes, put before scripted output or expected file
// contents.
const std::string kBom = "\xFF\xFE";

class CommandRunnerTest : public SimTest {
protected:
    // A program in the system folder that prints the given bytes.
    void printer(const std::string& bytes, bool keepRunning = false) {
        // The script captures the bytes and the flag by value, so it stays valid after printer
        // returns. With keepRunning set, the child stays alive after writing, so the runner has to
        // end it through a time limit, a stop or the memory limit.
        program("printer", [bytes, keepRunning](SimPlatform::ChildContext& c) {
            c.write(bytes);
            c.keepRunning = keepRunning;
        });
    }
    // Writes an "MZ" file under the program's name in the system folder so the runner can find it
    // on disk. Assigning into the map replaces any earlier script of the same name, which is how
    // each loop case gives "printer" new output.
    void program(const std::string& name, std::function<void(SimPlatform::ChildContext&)> run) {
        sim.writeFile(sim.system.systemDirectory + "\\" + name + ".exe", "MZ");
        sim.programs[name] = std::move(run);
    }
    // Always runs "printer" with no application name and names the result element "out". A null
    // outputFile selects element mode (lines kept on the element); a path selects file mode. The
    // unique_ptr takes ownership of the returned element.
    std::unique_ptr<TiXmlElement> run(const char* outputFile = nullptr, bool* kept = nullptr) {
        return std::unique_ptr<TiXmlElement>(runCommand(nullptr, "printer", "out", outputFile, stop, kept));
    }
    // Returns "(none)" when the attribute is missing, so EXPECT_EQ can compare plain strings in
    // every case.
    std::string error(const TiXmlElement* e) { return e->Attribute("Error") ? e->Attribute("Error") : "(none)"; }

    const std::string outPath = "C:\\Logs\\out.txt";
    // Atomic because the stop test sets it from another thread while the runner is reading; the
    // runner has to see that change during the run.
    std::atomic<bool> stop{false};
    // Copied when the fixture is built and written back in TearDown, so a test that lowers a limit
    // through the shared taskSettings() does not change the limits seen by the next test.
    TaskSettings savedSettings = taskSettings();
    // Puts a file in C:\Logs before each test so file-mode runs have that folder to write into,
    // unlike C:\Missing in the creation-failure test.
    void SetUp() override { sim.writeFile("C:\\Logs\\keep", ""); }
    void TearDown() override { taskSettings() = savedSettings; }
};

TEST_F(CommandRunnerTest, ElementModeSplitsLinesAtEachCrAndLf) {
    const std::string longLine(5000, 'L');  // spans two reads of the pipe
    // A CR or an LF ends a line on its own, and empty lines are dropped, so "\r\n\r\n" adds no
    // empty line and a trailing "\n\r" adds nothing. A tab is kept as %09 and a NUL as %00, inside
    // the same line.
    struct Case {
        std::string output;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\n\r\nb", {"a", "b"}},
        {"x\ry\nz\n\r", {"x", "y", "z"}},
        {"col1\tcol2\r\n", {"col1%09col2"}},
        {std::string("a\0b\n", 4), {"a%00b"}},
        {longLine + "\nend", {longLine, "end"}},
        {"", {}},
        {"\r\n\n\r", {}},
    };
    // One fixture serves all cases: printer() swaps the script each time, and run() starts a fresh
    // child.
    for (const Case& c : cases) {
        printer(c.output);
        auto e = run();
        // Only the first 20 characters are shown on failure, so the 5000-character case does not
        // flood the message.
        EXPECT_EQ(lines(e.get()), c.lines) << c.output.substr(0, 20);
        EXPECT_EQ(error(e.get()), "(none)");
        // The element takes the name passed as the third argument of runCommand.
        EXPECT_STREQ(e->Value(), "out");
    }
}

// Commands print in the code page of their console (the OEM code page, 437 on the simulated
// system), or in UTF-16: each line is kept as its characters, whatever the log's code page, and
// written in the log's encoding when the log is printed.
TEST_F(CommandRunnerTest, ElementModeLinesAreDecodedFromTheCodePageTheCommandPrintedIn) {
    // Holds a tab and characters outside the OEM code page, so only a UTF-16 decoder can keep
    // every character. The expected lines are the UTF-8 bytes of the same text.
    const std::u16string wide = u"ausgef\u00FChrt \u041F\u0440\r\nzweite\tZeile\r\n";
    struct Case {
        const char* what;
        std::string output;
        std::vector<std::string> lines;
    } cases[] = {
        {"OEM code page", "Vorgang ausgef\x81hrt.\r\n\xC9\xCD\xBB caf\x82\r\n",
         {"Vorgang ausgef\xC3\xBChrt.", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9"}},
        {"UTF-16 with byte-order mark", kBom + utf16(wide),
         {"ausgef\xC3\xBChrt \xD0\x9F\xD1\x80", "zweite%09Zeile"}},
        {"UTF-16 without byte-order mark", utf16(wide), {"ausgef\xC3\xBChrt \xD0\x9F\xD1\x80", "zweite%09Zeile"}},
        {"UTF-16 lines across reads", kBom + utf16(std::u16string(3000, u'\u00E9') + u"\r\nend"),
         {[] {
              // 3000 units are 6000 bytes plus the mark, more than the 5000 bytes that already
              // span two reads above, so a decoded line must carry across reads. The expected line
              // is 3000 copies of the two-byte UTF-8 form, 6000 bytes.
              std::string e;
              for (int i = 0; i < 3000; ++i) e += "\xC3\xA9";
              return e;
          }(),
          "end"}},
        // A NUL is a control character like the others: written as %00, the line going on after it.
        {"NUL in UTF-16", kBom + utf16(std::u16string(u"a\0b\r\n", 5)), {"a%00b"}},
    };
    for (const Case& c : cases) {
        printer(c.output);
        auto e = run();
        EXPECT_EQ(lines(e.get()), c.lines) << c.what;
    }

    // The same bytes where the OEM code page is the ANSI one (as in East Asian systems).
    sim.system.oemCodePage = sim.system.codePage;
    printer("caf\xE9\r\n");
    EXPECT_EQ(lines(run().get()), std::vector<std::string>{"caf\xC3\xA9"});
}

// The lines are held as text; the log, and a copy of the result for a second log, show each as
// a "br" element.
TEST_F(CommandRunnerTest, ElementModeLinesAreBrElementsInThePrintedLog) {
    // The empty line between the two lines and the markup characters <&> check that empty lines
    // are dropped and that the text is escaped when printed.
    printer("first\r\n\r\nsecond <&>\r\n");
    auto e = run();
    // The clone is printed and checked the same way as the original, so a copied result must also
    // show its lines as br elements.
    const std::unique_ptr<TiXmlNode> copy(e->Clone());
    for (const TiXmlNode* result : std::vector<const TiXmlNode*>{e.get(), copy.get()}) {
        TiXmlPrinter printed;
        // Stream printing adds no newlines or indentation, so the expected markup can be matched
        // as one contiguous substring.
        printed.SetStreamPrinting();
        result->Accept(&printed);
        const std::string text = printed.CStr();
        EXPECT_NE(text.find("><br>first</br><br>second &lt;&amp;&gt;</br></out>"), std::string::npos) << text;
        TiXmlDocument read;
        read.Parse(text.c_str());
        ASSERT_NE(read.RootElement(), nullptr) << text;
        std::vector<std::string> texts;
        // GetText returns the unescaped text after parsing, so "second <&>" is compared as it was
        // printed by the command.
        for (const TiXmlElement* br = read.RootElement()->FirstChildElement("br"); br; br = br->NextSiblingElement("br"))
            texts.push_back(br->GetText());
        EXPECT_EQ(texts, (std::vector<std::string>{"first", "second <&>"}));
    }
}

TEST_F(CommandRunnerTest, ElementModeStopsAtTheTimeLimitAcrossTheClockWrap) {
    // 0xFFFFFF00 is 256 ms before the 32-bit counter wraps to zero.
    sim.system.tick = 0xFFFFFF00u;  // the 32-bit millisecond clock wraps during the run
    sim.system.tickStep = 10;
    // The child keeps running and "two" has no line end. Unlike a command that ends by itself, one
    // cut at the time limit loses this unterminated last line.
    printer("one\ntwo", true);
    auto e = run();
    EXPECT_EQ(lines(e.get()), std::vector<std::string>{"one"});
    EXPECT_EQ(error(e.get()), "Timed out while gathering this information.");
    // Unsigned subtraction measures across the wrap: a final tick of 0x1D3C0 (119744) minus
    // 0xFFFFFF00 gives 0x1D4C0, that is 120000. So the run lasted at least 120000 ms and the wrap
    // did not end it early.
    EXPECT_GE(sim.system.tick - 0xFFFFFF00u, 120000u);
}

// An output whose lines would pass the memory limit keeps its first lines, is marked as cut,
// and the command, which may print on, is ended.
TEST_F(CommandRunnerTest, ElementModeKeepsTheFirstLinesOfAnOutputTooLargeForTheLog) {
    // Line text alone is 7890 characters (10×6 + 90×7 + 900×8) plus 2000 line-end bytes, 9890
    // bytes. That is above 8192, so the limit must cut the output before its last line.
    taskSettings().elementModeMemoryLimit = 8192;
    std::string manyLines;
    std::vector<std::string> all;
    for (int i = 0; i < 1000; ++i) {
        all.push_back("line " + std::to_string(i));
        manyLines += all.back() + "\r\n";
    }
    struct Case {
        const char* what;
        std::string output;
        bool keepsLines;
    } cases[] = {
        {"many short lines", manyLines, true},
        {"one line longer than the limit", std::string(100000, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.endedProcesses.clear();
        printer(c.output, true);
        auto e = run();
        const std::vector<std::string> kept = lines(e.get());
        EXPECT_LT(kept.size(), all.size());
        EXPECT_EQ(!kept.empty(), c.keepsLines);
        // Compares the kept lines with the start of the full list in order. This stays within all
        // because kept is shorter, as checked above.
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.begin())) << "the first lines, in order";
        EXPECT_EQ(error(e.get()), "The command printed more than the log can hold: only its first lines are kept.");
        // started.back() is this case's child, and endedProcesses was cleared at the top of the
        // loop, so the list must hold exactly that one process.
        EXPECT_EQ(sim.endedProcesses, std::vector<uint32_t>{sim.started.back().processId});
    }
}

TEST_F(CommandRunnerTest, FileModeWritesUtf16) {
    // Makes 0x81 and 0x82 lead bytes of two-byte characters in the system's ANSI code page, so a
    // pair must never be split across a read block.
    sim.system.dbcsLeadBytes = {0x81, 0x82};
    const std::string upTo4095(4095, 'a');
    const std::u16string wide4095(4095, u'a');
    // Computed from the pair's bytes: 0x8000 + 0x8100 + 0x82 = 0x10182, which the cast cuts to
    // 0x0182. pair8240 works out the same way: 0x10240 becomes 0x0240.
    const char16_t pair8182 = static_cast<char16_t>(0x8000 + (0x81 << 8) + 0x82);
    const char16_t pair8240 = static_cast<char16_t>(0x8000 + (0x82 << 8) + 0x40);
    const std::string unicodeText = utf16(u"Event 1\r\nEvent 2\r\n");
    // ANSI output is converted and gets a byte-order mark; UTF-16 output is copied unchanged, with
    // or without a mark. In the boundary cases, 4095 'a's put the lead byte 0x81 last in the first
    // 4096-byte block. 4094 'a's put the trail byte 0x82, which has a lead byte's value, last in
    // the block, leaving '@' alone in the next block. 4093 'a's put the lead byte of the 0x82 0x40
    // pair last in the block. So a pair can only be told from the bytes before it, not from the
    // block's last byte alone.
    struct Case {
        const char* what;
        std::string output;
        std::string file;
    } cases[] = {
        {"ANSI text", "ab\r\n", kBom + utf16(u"ab\r\n")},
        {"UTF-16 with byte-order mark, unchanged", kBom + unicodeText, kBom + unicodeText},
        {"UTF-16 without byte-order mark, unchanged", unicodeText, unicodeText},
        {"UTF-16 over several blocks, unchanged", kBom + utf16(std::u16string(3000, u'x')),
         kBom + utf16(std::u16string(3000, u'x'))},
        {"double-byte character across the 4096 boundary", upTo4095 + "\x81\x82z",
         kBom + utf16(wide4095 + pair8182 + u"z")},
        {"second byte with a lead byte's value at the boundary", std::string(4094, 'a') + "\x81\x82\x40",
         kBom + utf16(std::u16string(4094, u'a') + pair8182 + u"@")},
        {"lead byte of the next character at the boundary", std::string(4093, 'a') + "\x81\x82\x82\x40",
         kBom + utf16(std::u16string(4093, u'a') + pair8182 + pair8240)},
        {"output ending in a lone lead byte", "ab\x81", kBom + utf16(u"ab\u30FB")},
    };
    for (const Case& c : cases) {
        printer(c.output);
        auto e = run(outPath.c_str());
        EXPECT_EQ(error(e.get()), "(none)") << c.what;
        EXPECT_EQ(sim.readFile(outPath), c.file) << c.what;
        // In file mode the output goes only to the file, so the element gets no line children.
        EXPECT_EQ(e->FirstChild(), nullptr) << c.what;
    }
}

TEST_F(CommandRunnerTest, FileModeFailures) {
    // An empty output is reported as an error and creates no output file at all.
    printer("");
    auto empty = run(outPath.c_str());
    EXPECT_EQ(error(empty.get()), "Child pipe was empty");
    EXPECT_FALSE(sim.exists(outPath));

}

// An output file that cannot be created: nothing would drain the pipe, so the command, which
// prints a megabyte and would stay blocked on it until the time limit, is ended at once and the
// system's reason is told.
TEST_F(CommandRunnerTest, FileModeOutputThatCannotBeCreatedEndsTheCommandAtOnce) {
    // A real folder named folder.txt on the host makes opening it as a file fail with access
    // denied.
    std::filesystem::create_directories(sim.hostPath("C:\\Logs\\folder.txt"));
    sim.writeFile("C:\\Logs\\locked.txt", "held by another program");
    // Only CreateFileA on this path fails, and with a sharing violation, so the other paths fail
    // for their own reasons.
    sim.core.failOn("CreateFileA", "C:\\Logs\\locked.txt", err::kSharingViolation);
    struct Case {
        const char* path;
        const char* reason;
    } cases[] = {
        {"C:\\Logs\\folder.txt", "Access is denied."},
        {"C:\\Logs\\locked.txt",
         "The process cannot access the file because it is being used by another process."},
        {"C:\\Missing\\out.txt", "The system cannot find the path specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A megabyte from a child that keeps running would block on a full pipe that nothing
        // reads.
        printer(std::string(1 << 20, 'x'), true);
        const uint32_t before = sim.system.tick;
        bool kept = true;
        auto e = run(c.path, &kept);
        // The message joins the path, the system's text for the error and a note that the command
        // was ended.
        EXPECT_EQ(error(e.get()), std::string("Could not create ") + c.path + ": " + c.reason + " The command was ended.");
        EXPECT_EQ(e->Attribute("ExitCode"), nullptr);
        EXPECT_FALSE(kept);
        EXPECT_EQ(sim.endedProcesses, std::vector<uint32_t>{sim.started.back().processId});
        // Less than a second passed, so the command was ended at once rather than at a time limit.
        EXPECT_LT(sim.system.tick - before, 1000u);
        sim.endedProcesses.clear();
    }
    // The failed open left the existing file's contents as they were.
    EXPECT_EQ(sim.readFile("C:\\Logs\\locked.txt"), "held by another program");
}

// A full disk: nothing drains the pipe any more, so the command is ended at once rather than
// left blocked on it until its time limit.
TEST_F(CommandRunnerTest, FileModeWriteFailureEndsTheCommandAtOnce) {
    printer(std::string(20000, 'x'), true);
    sim.core.fillDiskAfter(2);
    const uint32_t before = sim.system.tick;
    auto e = run(outPath.c_str());
    // The disk is set back right after the run, before the checks, so the following tests can
    // write files again.
    sim.core.resumeFileChanges();
    EXPECT_EQ(error(e.get()), "Could not write C:\\Logs\\out.txt: There is not enough space on the disk. "
                              "The command was ended.");
    EXPECT_EQ(sim.endedProcesses, std::vector<uint32_t>{sim.started.back().processId});
    // Less time passed than the file-mode limit, so the write failure ended the command before the
    // limit.
    EXPECT_LT(sim.system.tick - before, taskSettings().fileModeLimitMs);
}

TEST_F(CommandRunnerTest, FileModeKeepsWhatArrivedBeforeItsOwnTimeLimit) {
    taskSettings().fileModeLimitMs = 5000;
    printer("partial", true);
    bool kept = false;
    // kept reports whether the file holds output. Here it holds the converted "partial" with a
    // byte-order mark.
    auto e = run(outPath.c_str(), &kept);
    EXPECT_TRUE(kept);
    EXPECT_EQ(error(e.get()), "Timed out while gathering this information.");
    EXPECT_EQ(sim.readFile(outPath), kBom + utf16(u"partial"));

    printer("", true);
    // kept is still true from the run above, so the false here must come from runCommand: a
    // command that printed nothing leaves no file to keep.
    auto silent = run(outPath.c_str(), &kept);
    EXPECT_FALSE(kept);
    EXPECT_EQ(error(silent.get()), "Timed out while gathering this information.");
}

// The stop comes from another thread once the runner reads the command's output, however late
// a loaded machine lets either thread run.
TEST_F(CommandRunnerTest, StopRequestEndsTheRunningCommandAtOnce) {
    sim.system.waitsTakeRealTime = true;  // the command prints once and then stays silent
    for (const char* outputFile : {static_cast<const char*>(nullptr), outPath.c_str()}) {
        SCOPED_TRACE(outputFile ? "file mode" : "element mode");
        stop = false;
        printer("partial\n", true);
        std::mutex lock;
        std::condition_variable changed;
        bool reading = false;
        // The hook runs on every simulated system call. The first pipe read sets reading under the
        // mutex and wakes the stopper, so the stop can only come once output was read.
        sim.core.onCall = [&](const std::string& function) {
            if (function != "ReadFile(pipe)") return;
            std::lock_guard<std::mutex> held(lock);
            reading = true;
            changed.notify_all();
        };
        // Waits up to 30 seconds for the first read. If the read came before this wait began, the
        // predicate is already true and the wait returns at once. The thread then sets stop and
        // wakes the core so that a blocked wait returns.
        std::thread stopper([&] {
            {
                std::unique_lock<std::mutex> held(lock);
                changed.wait_for(held, std::chrono::seconds(30), [&] { return reading; });
            }
            stop = true;
            sim.core.wake();
        });
        bool kept = false;
        auto e = run(outputFile, &kept);
        // Joined before the hook is cleared and the checks run, so the thread no longer uses the
        // lambda's captured locals.
        stopper.join();
        sim.core.onCall = nullptr;
        EXPECT_TRUE(reading) << "the command's output was read before the stop";
        EXPECT_EQ(error(e.get()), "The collection was stopped before the command ended.");
        EXPECT_EQ(sim.endedProcesses, std::vector<uint32_t>{sim.started.back().processId});
        if (outputFile) {
            EXPECT_TRUE(kept);
            // The file keeps what was read before the stop, converted to UTF-16 with a mark.
            EXPECT_EQ(sim.readFile(outPath), kBom + utf16(u"partial\n"));
        } else {
            EXPECT_EQ(lines(e.get()), std::vector<std::string>{"partial"});
        }
        sim.endedProcesses.clear();
    }

    // Once the run is stopping, no further command starts.
    const size_t startedBefore = sim.started.size();
    auto never = run();
    EXPECT_EQ(error(never.get()), "The collection was stopped before the command started.");
    // The started list did not grow, so no process was created.
    EXPECT_EQ(sim.started.size(), startedBefore);
}

// Where the system gives the command no job that ends its processes, the runner ends the
// process and those it started itself; a process whose parent id matches by reuse is spared.
TEST_F(CommandRunnerTest, WithoutAKillJobTheProcessTreeIsEndedOneByOne) {
    struct Started {
        uint32_t child = 0, grandchild = 0, unrelated = 0;
    } ids;
    program("printer", [&ids](SimPlatform::ChildContext& c) {
        c.write("tick\n");
        c.keepRunning = true;
        SimPlatform& s = *c.sim;
        const uint64_t childStart = s.processStartTimes[c.processId];
        // The extra ids are offsets from the child's id, so they can't clash with it.
        ids = {c.processId, c.processId + 100, c.processId + 200};
        s.processList.push_back(ProcessEntry{ids.grandchild, 1, c.processId, 8, "grandchild.exe"});
        // The grandchild starts after the child, so it is a real descendant and must be ended. The
        // older process starts before the child, so its parent id can only match because an id was
        // reused, and it must be spared.
        s.processStartTimes[ids.grandchild] = childStart + 1;
        s.processList.push_back(ProcessEntry{ids.unrelated, 1, c.processId, 8, "older.exe"});
        s.processStartTimes[ids.unrelated] = childStart - 1;
    });
    struct Case {
        const char* failingCall;  // none: the job ends the command
        bool treeEnded;
    } cases[] = {
        {nullptr, false},
        {"SetInformationJobObject", true},
        {"CreateJobObjectA", true},
        {"AssignProcessToJobObject", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingCall ? c.failingCall : "kill job");
        sim.core.clearFailures();
        sim.endedProcesses.clear();
        // Failing any one of the three job calls leaves the command without a job that ends its
        // processes.
        if (c.failingCall) sim.core.fail(c.failingCall, err::kAccessDenied);
        auto e = run();
        EXPECT_EQ(error(e.get()), "Timed out while gathering this information.");
        const std::vector<uint32_t> expected =
            c.treeEnded ? std::vector<uint32_t>{ids.child, ids.grandchild} : std::vector<uint32_t>{ids.child};
        EXPECT_EQ(sim.endedProcesses, expected);
    }
}

TEST_F(CommandRunnerTest, StartAndPipeFailuresAreReportedOnTheElement) {
    printer("x");
    struct Case {
        const char* failingCall;
        const char* error;
    } cases[] = {
        {"CreatePipe", "Stdout pipe createion failed"},
        {"SetHandleInformation", "Stdout pipe createion failed"},
        {"CreateProcessA",
         "Could not create child process C:\\Windows\\system32\\printer.exe: error 5: Access is denied."},
        {"ExpandEnvironmentStringsA", "Could not create child process printer: error 5: Access is denied."},
        {"CloseHandle", "Closing handle failed"},
    };
    for (const Case& c : cases) {
        sim.core.fail(c.failingCall, err::kAccessDenied);
        auto e = run();
        // Failures are cleared after each run, so one case's failing call does not spill into the
        // next.
        sim.core.clearFailures();
        EXPECT_EQ(error(e.get()), c.error) << c.failingCall;
        // No line children after a failed start or pipe.
        EXPECT_EQ(e->FirstChild(), nullptr) << c.failingCall;
    }
    // A name found nowhere gives error 2 before any start. The message holds only the first word,
    // not the "/x" argument.
    auto missing = std::unique_ptr<TiXmlElement>(runCommand(nullptr, "nosuchcommand /x", "out", nullptr, stop));
    EXPECT_EQ(error(missing.get()),
              "Could not create child process nosuchcommand: error 2: The system cannot find the file specified.");
}

// A start that fails for a passing reason (the program held by a scanner, resources short for
// a moment) is tried once more after a pause; one that fails for good is not.
TEST_F(CommandRunnerTest, StartFailuresThatPassAreTriedOnceMore) {
    printer("x\r\n");
    const std::string program = "C:\\Windows\\system32\\printer.exe";
    const std::string heldOpen =
        "Could not create child process " + program +
        ": error 32: The process cannot access the file because it is being used by another process.";
    // One sharing violation or one out-of-memory failure is tried again and then succeeds. A
    // second sharing violation gives up after two starts with the system's message. Access denied
    // and file not found are never tried again.
    struct Case {
        uint32_t error;
        uint32_t failures;
        int expectedStarts;  // attempts to start the program
        std::string expectedError;
    } cases[] = {
        {err::kSharingViolation, 1, 2, "(none)"},
        {err::kNotEnoughMemory, 1, 2, "(none)"},
        {err::kSharingViolation, 2, 2, heldOpen},
        {err::kAccessDenied, 1, 1, "Could not create child process " + program + ": error 5: Access is denied."},
        {err::kFileNotFound, 1, 1,
         "Could not create child process " + program + ": error 2: The system cannot find the file specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.error) + " x" + std::to_string(c.failures));
        int attempts = 0;
        // The bool adds 0 or 1, so attempts counts only CreateProcessA calls.
        sim.core.onCall = [&attempts](const std::string& f) { attempts += f == "CreateProcessA"; };
        sim.core.failTimes("CreateProcessA", c.error, c.failures);
        const uint32_t before = sim.system.tick;
        auto e = run();
        sim.core.onCall = nullptr;
        sim.core.clearFailures();
        EXPECT_EQ(attempts, c.expectedStarts);
        EXPECT_EQ(error(e.get()), c.expectedError);
        if (c.expectedStarts == 2) {
            // At least 500 ms of simulated time passed between the two tries.
            EXPECT_GE(sim.system.tick - before, 500u) << "the second try waits a moment";
        }
        if (c.expectedError == "(none)") {
            EXPECT_EQ(lines(e.get()), std::vector<std::string>{"x"});
        }
    }
    // A stop during the pause gives up the second try.
    int attempts = 0;
    // stop is set during the first, failing start, so the pause that follows sees it. There is no
    // second try, and the first failure's message is kept.
    sim.core.onCall = [&](const std::string& f) {
        if (f == "CreateProcessA" && ++attempts == 1) stop = true;
    };
    sim.core.failTimes("CreateProcessA", err::kSharingViolation, 1);
    auto stopped = run();
    sim.core.onCall = nullptr;
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(error(stopped.get()), heldOpen);
}

TEST_F(CommandRunnerTest, ExitCodeOfEveryCommandThatEndedByItself) {
    struct Case {
        uint32_t exitCode;
        const char* outputFile;
        const char* expected;
    } cases[] = {
        {0, nullptr, "0"},
        {1, nullptr, "1"},
        {9009, "C:\\Logs\\out.txt", "9009"},
        {0xC0000005u, nullptr, "3221225477"},
    };
    // The exit code is written as unsigned decimal: 0xC0000005 gives 3221225477, not a negative
    // number. File mode (the 9009 case) records it too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Capturing c by reference holds because the run finishes within the same loop iteration.
        program("printer", [&c](SimPlatform::ChildContext& child) {
            child.write("Syntax: printer [options]\r\n");
            child.exitCode = c.exitCode;
        });
        auto e = run(c.outputFile);
        EXPECT_EQ(error(e.get()), "(none)");
        EXPECT_STREQ(e->Attribute("ExitCode"), c.expected);
    }
    // Ended by the runner (here at the time limit): it has no exit code of its own.
    printer("x", true);
    // A one-second limit ends the silent, still-running command quickly.
    taskSettings().elementModeLimitMs = 1000;
    auto cut = run();
    EXPECT_EQ(error(cut.get()), "Timed out while gathering this information.");
    EXPECT_EQ(cut->Attribute("ExitCode"), nullptr);
}

TEST_F(CommandRunnerTest, ExpandsTheCommandLineAndTheApplicationName) {
    std::vector<SimPlatform::ChildContext> seen;
    // Only the script is registered. The program path comes from expanding %COMSPEC% as the
    // application name.
    sim.programs["cmd"] = [](SimPlatform::ChildContext& c) { c.write("assoc output\r\n"); };
    auto e = std::unique_ptr<TiXmlElement>(runCommand("%COMSPEC%", "/c echo %SystemDrive%", "out", nullptr, stop));
    ASSERT_EQ(sim.started.size(), 1u);
    EXPECT_EQ(sim.started[0].applicationName, "C:\\Windows\\system32\\cmd.exe");
    // The command line is expanded separately from the application name: %SystemDrive% becomes C:.
    EXPECT_EQ(sim.started[0].commandLine, "/c echo C:");
    // Not the current folder, where the command processor would look for commands first.
    EXPECT_EQ(sim.started[0].currentDirectory, "C:\\Windows\\system32");
    EXPECT_EQ(lines(e.get()), std::vector<std::string>{"assoc output"});
}

// findProgram takes a whole command line and returns the full path of its first word, or no value
// when no accepted folder holds that program.
TEST_F(CommandRunnerTest, FindsProgramsOnlyInTrustedFolders) {
    const std::string& program = sim.system.mainModulePath;
    const std::string programFolder = program.substr(0, program.rfind('\\'));
    // Programs of the system's names planted beside the program, in the current folder and in
    // a relative PATH entry: never taken.
    sim.system.currentDirectory = "C:\\Users\\support\\Downloads";
    // The same names are planted beside the program, in the current folder and under the relative
    // PATH entry. Any match here would mean an untrusted folder was searched.
    for (const std::string& planted : {programFolder, sim.system.currentDirectory, std::string("C:\\Windows\\system32\\relative\\bin")})
        for (const char* name : {"\\tool.exe", "\\hh.exe", "\\netstat.exe"}) sim.writeFile(planted + name, "MZ");
    sim.writeFile(sim.system.currentDirectory + "\\onlyhere.exe", "MZ");
    // LKVState.exe exists only beside the program, and the cases expect it to be found there,
    // unlike onlyhere, which sits only in the current folder.
    sim.writeFile(programFolder + "\\LKVState.exe", "MZ");
    sim.writeFile("C:\\Windows\\system32\\tool.exe", "MZ");
    sim.writeFile("C:\\Windows\\system32\\netstat.exe", "MZ");
    sim.writeFile("C:\\Windows\\system32\\Bootcfg.exe", "MZ");
    sim.writeFile("C:\\Windows\\hh.exe", "MZ");
    sim.writeFile("C:\\Tools\\sqlcmd.exe", "MZ");
    sim.writeFile("C:\\Program Files\\Corvan\\a b.exe", "MZ");
    // folder.exe is a directory, so it must not count as a program.
    sim.writeFile("C:\\Windows\\system32\\folder.exe\\inside", "");
    // Of these PATH entries, the relative one, "." and the empty one must be skipped. The quoted
    // C:\Tools entry must be used with its quotes removed, as the sqlcmd case shows.
    sim.setEnv("PATH", "relative\\bin;.;;C:\\Windows\\system32;\"C:\\Tools\"");
    // Leading spaces and a trailing space after a full path are ignored, and a quoted path may
    // hold spaces. A path relative to the current directory is refused. route exists nowhere and
    // an empty line has no first word, so both give no value.
    struct Case {
        const char* commandLine;
        std::optional<std::string> program;
    } cases[] = {
        {"netstat -ban", "C:\\Windows\\system32\\netstat.exe"},
        {"tool /x", "C:\\Windows\\system32\\tool.exe"},  // the system's folders come first
        {"LKVState.exe /LD", programFolder + "\\LKVState.exe"},  // a program the system has not
        {"Bootcfg.exe /query", "C:\\Windows\\system32\\Bootcfg.exe"},
        {"hh", "C:\\Windows\\hh.exe"},
        {"sqlcmd.exe -E", "C:\\Tools\\sqlcmd.exe"},
        {"C:\\Windows\\system32\\netstat.exe ", "C:\\Windows\\system32\\netstat.exe"},
        {"\"C:\\Program Files\\Corvan\\a b.exe\" /q", "C:\\Program Files\\Corvan\\a b.exe"},
        {"  netstat", "C:\\Windows\\system32\\netstat.exe"},
        {"folder.exe", std::nullopt},
        {"bin\\netstat.exe", std::nullopt},  // relative to the current directory
        {"onlyhere", std::nullopt},
        {"route print", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(findProgram(c.commandLine), c.program) << c.commandLine;
}

// Adds an opened logs archive on top of the runner fixture, so ExecuteCmdWithFile can archive the
// output file it writes.
class ExecuteCmdWithFileTest : public CommandRunnerTest {
protected:
    void SetUp() override {
        CommandRunnerTest::SetUp();
        installQzip(sim);
        // ASSERT in SetUp stops the test at once when the archive cannot be opened.
        ASSERT_TRUE(engine.logsArchive.open("C:\\Logs\\logs.zip"));
    }
    TiXmlElement* execute(const std::string& output) {
        // The call appends its result to parent. The last child is returned, or null when nothing
        // was appended.
        CdiagcoreTest::ExecuteCmdWithFile(engine, &parent, nullptr, "printer", "child", output);
        return parent.LastChild() ? parent.LastChild()->ToElement() : nullptr;
    }
    std::vector<std::string> attributeNames(const TiXmlElement* e) {
        std::vector<std::string> names;
        for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) names.push_back(a->Name());
        return names;
    }
    Cdiagcore engine{"C:\\zepconfig.xml"};
    TiXmlElement parent{"task"};
};

TEST_F(ExecuteCmdWithFileTest, ArchivesTheOutputAndRecordsIt) {
    printer("listing\r\n");
    // The output path is expanded before use: %SystemDrive% becomes C:.
    TiXmlElement* child = execute("%SystemDrive%\\Logs\\out.txt");
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->Value(), "child");
    // On success, exactly these attributes appear, in this order, with no Error.
    EXPECT_EQ(attributeNames(child), (std::vector<std::string>{"ExitCode", "Success", "OutputFile"}));
    EXPECT_STREQ(child->Attribute("ExitCode"), "0");
    EXPECT_STREQ(child->Attribute("Success"), "Command output archived");
    EXPECT_STREQ(child->Attribute("OutputFile"), "C:\\Logs\\out.txt");
    // The output file is recorded both as a temporary file and as archived.
    EXPECT_EQ(engine.tempFiles, std::vector<std::string>{"C:\\Logs\\out.txt"});
    EXPECT_EQ(engine.archivedFiles, std::vector<std::string>{"C:\\Logs\\out.txt"});
}

TEST_F(ExecuteCmdWithFileTest, FailuresLeaveNothingRecorded) {
    printer("");
    TiXmlElement* empty = execute(outPath);
    // An empty output gives an element with Error and ExitCode, and nothing is archived.
    EXPECT_EQ(attributeNames(empty), (std::vector<std::string>{"Error", "ExitCode"}));
    EXPECT_STREQ(empty->Attribute("Error"), "Child pipe was empty");

    printer("x");
    sim.core.fail("ExpandEnvironmentStringsA", err::kNotEnoughMemory);
    // When expanding the output path fails, no child is appended and the error goes onto the
    // parent, so the last child is still the element from the empty run.
    EXPECT_EQ(execute(outPath), empty);  // nothing was run or appended
    sim.core.clearFailures();
    EXPECT_STREQ(parent.Attribute("Error"), "Could not create ouput file");

    // An engine whose archive was never opened gets "Failed to archive" and records no temporary
    // file.
    Cdiagcore unopened("C:\\zepconfig.xml");
    TiXmlElement other("task");
    CdiagcoreTest::ExecuteCmdWithFile(unopened, &other, nullptr, "printer", "child", outPath);
    EXPECT_STREQ(other.FirstChildElement()->Attribute("Error"), "Failed to archive");
    EXPECT_TRUE(unopened.tempFiles.empty());
    // None of the failures above left a temporary or archived file on the main engine.
    EXPECT_TRUE(engine.tempFiles.empty());
    EXPECT_TRUE(engine.archivedFiles.empty());
}

TEST_F(ExecuteCmdWithFileTest, ArchivesTheOutputOfACommandStoppedAtTheTimeLimit) {
    taskSettings().fileModeLimitMs = 1000;
    printer("first part", true);
    TiXmlElement* child = execute(outPath);
    // A command cut at the time limit still has its partial output archived: the Error joins
    // Success and OutputFile, and there is no ExitCode.
    EXPECT_EQ(attributeNames(child), (std::vector<std::string>{"Error", "Success", "OutputFile"}));
    EXPECT_STREQ(child->Attribute("Error"), "Timed out while gathering this information.");
    EXPECT_EQ(engine.archivedFiles, std::vector<std::string>{outPath});
}

}  // namespace
