/*
 * Checks the one-line progress display: describeProgress words a RunProgress, and LineRewriter
 * returns the console text that overwrites the previous line in place, remembering how wide that
 * line was.
 */
#include "cli/status_line.h"

#include <gtest/gtest.h>

using zepcli::describeProgress;
using zepcli::LineRewriter;
using zepcli::RunProgress;

// A total of 0 drops "of N", an empty section drops the trailing part, and a stopping run shows
// only Stopping ... in place of the name, seconds and section.
TEST(CliStatusLineTest, SaysTheTaskItsSecondsAndTheSection) {
    struct Case {
        RunProgress progress;
        std::string text;
    } cases[] = {
        {{3, 12, "Collecting system information ...", "IpConfig", 14, false},
         "Task 3 of 12: IpConfig, 14 s - Collecting system information ..."},
        {{1, 0, "Collecting logs of Corvan products ...", "Product", 0, false},
         "Task 1: Product, 0 s - Collecting logs of Corvan products ..."},
        {{2, 5, "", "EnvVars", 1, false}, "Task 2 of 5: EnvVars, 1 s"},
        {{4, 9, "Collecting system information ...", "IpConfig", 30, true}, "Task 4 of 9: Stopping ..."},
    };
    for (const Case& c : cases) EXPECT_EQ(describeProgress(c.progress), c.text);
}

TEST(CliStatusLineTest, RewritesInPlaceAndBlanksWhatALongerLineLeft) {
    LineRewriter line;
    EXPECT_EQ(line.clear(), "");
    EXPECT_EQ(line.rewrite("Task 1 of 2: EnvVars, 10 s"), "\rTask 1 of 2: EnvVars, 10 s");
    // The new line is 20 characters and the last one was 26, so 6 spaces blank the leftover tail.
    EXPECT_EQ(line.rewrite("Task 2 of 2: OS, 0 s"), "\rTask 2 of 2: OS, 0 s" + std::string(6, ' '));
    EXPECT_EQ(line.rewrite("Task 2 of 2: OS, 1 s"), "\rTask 2 of 2: OS, 1 s");
    // Clearing blanks the 20 characters shown and returns to the line start; with nothing shown it
    // writes nothing.
    EXPECT_EQ(line.clear(), "\r" + std::string(20, ' ') + "\r");
    EXPECT_EQ(line.clear(), "");

    // A line wider than the console would wrap, and the next rewrite would start on the wrong line.
    const std::string wide(LineRewriter::kWidth + 20, 'x');
    EXPECT_EQ(line.rewrite(wide), "\r" + wide.substr(0, LineRewriter::kWidth));
    // After truncation the remembered width is kWidth, so the 5 characters of short are padded
    // with kWidth - 5 spaces.
    EXPECT_EQ(line.rewrite("short"), "\rshort" + std::string(LineRewriter::kWidth - 5, ' '));
}
