// The built-in collectors on the real system.
#include <gtest/gtest.h>
#include <process.h>
#include <tinyxml.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/helpers.h"
#include "engine/tasks/collectors.h"
#include "support/xml_test.h"

using namespace zep;

namespace {

// Gives an empty string for a missing element or one without text, so the checks below compare
// strings instead of dereferencing null.
std::string textOf(const TiXmlElement* e) { return e && e->GetText() ? e->GetText() : ""; }

// Lower-cases byte by byte through unsigned char, because std::tolower is undefined for negative
// char values; names are then compared without regard to case.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Formats a process id the way ProcessId is compared below: "0x" and eight upper-case hex digits,
// so 1234 becomes "0x000004D2".
std::string hex8(unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", value);
    return buffer;
}

// Walks the Process children in order and returns the first whose ProcessId equals the formatted
// pid, or null when none does.
const TiXmlElement* findProcess(const TiXmlElement* info, unsigned pid) {
    for (const TiXmlElement* p = info->FirstChildElement("Process"); p; p = p->NextSiblingElement("Process"))
        if (attributeOf(p, "ProcessId") == hex8(pid)) return p;
    return nullptr;
}

}  // namespace

TEST(LiveCollectors, OsInfoDescribesThisSystem) {
    std::unique_ptr<TiXmlElement> os(collectOsInfo());
    std::vector<std::string> names;
    // Collects every child element's name in document order, so the check below pins both their
    // order and that no other child is present.
    for (const TiXmlElement* c = os->FirstChildElement(); c; c = c->NextSiblingElement()) names.push_back(c->Value());
    EXPECT_EQ(names, (std::vector<std::string>{"ComputerName", "UserName", "Version", "HardwareInformation",
                                               "DriveInformation"}));
    EXPECT_FALSE(textOf(os->FirstChildElement("ComputerName")).empty());
    EXPECT_EQ(textOf(os->FirstChildElement("ComputerName")).find("Could not"), std::string::npos);
    EXPECT_EQ(textOf(os->FirstChildElement("UserName")).find("Could not"), std::string::npos);

    const TiXmlElement* version = os->FirstChildElement("Version");
    EXPECT_EQ(attributeOf(version, "dwPlatformId"), "2");
    EXPECT_EQ(attributeOf(version, "dwOSVersionInfoSize"), "156");
    // Only the low 16 bits of the build number are kept, and the description's text must end with
    // exactly "(Build N)" for that value.
    const int build = std::atoi(attributeOf(version, "dwBuildNumber").c_str()) & 0xFFFF;
    const std::string buildText = "(Build " + std::to_string(build) + ")";
    const std::string description = textOf(version);
    ASSERT_GE(description.size(), buildText.size());
    EXPECT_EQ(description.substr(description.size() - buildText.size()), buildText) << description;

    const TiXmlElement* hw = os->FirstChildElement("HardwareInformation");
    EXPECT_EQ(textOf(hw->FirstChildElement("PageSize")), "4096");
    EXPECT_EQ(textOf(hw->FirstChildElement("MinimumApplicationAddress")), "10000");
#ifdef _WIN64
    EXPECT_EQ(textOf(hw->FirstChildElement("ProcessorArchitecture")), "AMD64");
    // MaximumApplicationAddress is parsed as hexadecimal; a value above 0xFFFFFFFF shows the
    // address was not cut to 32 bits.
    EXPECT_GT(std::strtoull(textOf(hw->FirstChildElement("MaximumApplicationAddress")).c_str(), nullptr, 16),
              0xFFFFFFFFull)
        << "the 64-bit process's address range is written at full width";
#else
    EXPECT_EQ(textOf(hw->FirstChildElement("ProcessorArchitecture")), "Intel");
#endif

    // The loop does not stop at a match; fixedC only records whether any Drive named C has the
    // type fixed.
    bool fixedC = false;
    for (const TiXmlElement* d = os->FirstChildElement("DriveInformation")->FirstChildElement("Drive"); d;
         d = d->NextSiblingElement("Drive"))
        fixedC = fixedC || (attributeOf(d, "Name") == "C" && attributeOf(d, "Type") == "fixed");
    EXPECT_TRUE(fixedC);
}

TEST(LiveCollectors, ProcessInfoListsThisProcessWithItsModulesAndThreads) {
    std::unique_ptr<TiXmlElement> info(collectProcessInfo());
    ASSERT_EQ(info->Attribute("Error"), nullptr) << info->Attribute("Error");
    // _getpid gives this test process's own id, which must appear among the listed processes.
    const TiXmlElement* self = findProcess(info.get(), static_cast<unsigned>(_getpid()));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(attributeOf(self, "PriorityClass"), "32") << "this process opens and runs at normal priority";
    EXPECT_GE(std::atoi(attributeOf(self, "ThreadCount").c_str()), 1);

    const TiXmlElement* modules = self->FirstChildElement("Modules");
    ASSERT_NE(modules, nullptr);
    EXPECT_EQ(modules->Attribute("Error"), nullptr);
    const TiXmlElement* first = modules->FirstChildElement("Module");
    ASSERT_NE(first, nullptr);
    // The first Module must be the program itself: its Name and the last path component of its
    // Executable both equal the process name, compared without case.
    EXPECT_EQ(lower(attributeOf(first, "Name")), lower(attributeOf(self, "name"))) << "the program is the first module";
    const std::string exe = attributeOf(first, "Executable");
    EXPECT_EQ(lower(exe.substr(exe.rfind('\\') + 1)), lower(attributeOf(self, "name")));
    bool kernel32 = false;
    for (const TiXmlElement* m = first; m; m = m->NextSiblingElement("Module"))
        kernel32 = kernel32 || lower(attributeOf(m, "Name")) == "kernel32.dll";
    EXPECT_TRUE(kernel32);

    // Threads is taken as the element right after Modules, so the test requires that order as well
    // as its presence.
    const TiXmlElement* threads = modules->NextSiblingElement();
    ASSERT_NE(threads, nullptr);
    EXPECT_STREQ(threads->Value(), "Threads");
    EXPECT_EQ(threads->Attribute("Error"), nullptr);
    EXPECT_NE(threads->FirstChildElement("Thread"), nullptr);
}

// The end-to-end version test runs copies of this program for which Wine emulates an older
// Windows, and says in ZEP_EXPECT_WIN9X what the copy must see; without it the program runs on
// the prefix's own system, an NT one.
TEST(VersionEmulation, IsWindows9xFollowsTheReportedSystem) {
    // With the variable unset or set to anything but "1", the expected result is false, that is,
    // an NT system.
    const char* expected = std::getenv("ZEP_EXPECT_WIN9X");
    EXPECT_EQ(isWindows9x(), expected && std::string(expected) == "1");
    std::unique_ptr<TiXmlElement> os(collectOsInfo());
    TiXmlPrinter printer;
    // Stream printing writes the Version element with no indentation or line breaks, so each run
    // prints it on a single line.
    printer.SetStreamPrinting();
    os->FirstChildElement("Version")->Accept(&printer);
    std::cout << printer.Str() << "\n";
}
