// Text files written through the platform: CR LF line ends, output larger than what is gathered
// before a write, and failures that end the writing.
#include <gtest/gtest.h>

#include <string>

#include "engine/files/text_file.h"
#include "support/sim_test.h"

using namespace zep;

namespace {

class TextFileTest : public SimTest {
protected:
    const std::string path = "C:\\out\\dump.xml";
    // Puts a file in C:\out before each test, so every test opens its dump in a folder the
    // simulated system already holds.
    void SetUp() override { sim.writeFile("C:\\out\\keep", ""); }
};

TEST_F(TextFileTest, LinesEndInCarriageReturnAndLineFeed) {
    TextFileWriter file;
    ASSERT_TRUE(file.open(path, false));
    file.line("plain");
    file.line("bare\nfeed");
    file.line("kept\r\nbreak\r\n");
    file.line("");
    ASSERT_TRUE(file.close());
    // A lone line feed becomes CR LF, a CR LF already in the text is kept, and one more CR LF is
    // always added: "kept\r\nbreak\r\n" ends in two breaks, and "" gives a bare CR LF.
    EXPECT_EQ(sim.readFile(path), "plain\r\nbare\r\nfeed\r\nkept\r\nbreak\r\n\r\n\r\n");

    ASSERT_TRUE(file.open(path, true));
    file.line("appended");
    ASSERT_TRUE(file.close());
    // Opening with false truncates: the appended line goes too, leaving only "replaced".
    ASSERT_TRUE(file.open(path, false));
    file.line("replaced");
    ASSERT_TRUE(file.close());
    EXPECT_EQ(sim.readFile(path), "replaced\r\n");
}

TEST_F(TextFileTest, LongOutputArrivesWhole) {
    std::string expected;
    TextFileWriter file;
    ASSERT_TRUE(file.open(path, false));
    for (int i = 0; i < 30000; ++i) {
        const std::string text = "line " + std::to_string(i) + std::string(i % 50, 'x');
        file.line(text);
        expected += text + "\r\n";
    }
    // A 3 MiB line after 30000 short ones, which is far more than the writer gathers before one
    // write.
    file.line(std::string(3 << 20, 'y'));
    expected += std::string(3 << 20, 'y') + "\r\n";
    ASSERT_TRUE(file.close());
    // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print megabytes of text.
    EXPECT_TRUE(sim.readFile(path) == expected);
}

TEST_F(TextFileTest, FailuresKeepTheSystemsCode) {
    TextFileWriter file;
    sim.core.fail("CreateFileA", err::kAccessDenied);
    EXPECT_FALSE(file.open(path, false));
    EXPECT_EQ(file.error(), err::kAccessDenied);
    // Closing a writer whose open failed also reports failure and keeps the code from CreateFileA.
    EXPECT_FALSE(file.close());
    sim.core.clearFailures();

    ASSERT_TRUE(file.open(path, false));
    file.line("first");
    sim.core.fail("WriteFile", err::kDiskFull);
    file.line(std::string(100000, 'z'));
    sim.core.clearFailures();
    file.line("after the failure");
    EXPECT_FALSE(file.close());
    EXPECT_EQ(file.error(), err::kDiskFull);
    // Nothing reached the file: once a write fails, later lines are dropped even after writes
    // succeed again, and close reports the first failure's code.
    EXPECT_EQ(sim.readFile(path), "");
}

}  // namespace
