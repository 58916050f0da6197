/*
 * Checks collectOsInfo, which builds an element with ComputerName, UserName, Version,
 * HardwareInformation and DriveInformation children from the current platform. Each test installs
 * a simulated system, either a recorded one or one whose version record, registry, names, hardware
 * fields or drives are edited first, and reads back text and attributes. The Version text is
 * assembled from the platform id, version numbers, service-pack string, product type and suite
 * mask; the registry supplies the edition when only the basic version record is available and
 * decides the NT 4.0 Service Pack 6a suffix.
 */
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/tasks/collectors.h"
#include "support/sim_test.h"

using namespace zep;
using zep::sim::Recorded;
using zep::sim::SimPlatform;

namespace {

// The key whose ProductType value names the edition when the extended version record is not
// available.
const char kProductOptions[] = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
// The whole Version text whenever the version cannot be read.
const char kUnknownVersion[] = "Could not get OS version";

// collectOsInfo returns a new element; wrapping it gives the caller ownership and frees it when
// the caller is done.
std::unique_ptr<TiXmlElement> osInfo() { return std::unique_ptr<TiXmlElement>(collectOsInfo()); }

// A missing element and an element without text both read as "", so a test can expect an empty
// description either way.
std::string textOf(const TiXmlElement* e) { return e && e->GetText() ? e->GetText() : ""; }

// Builds a fresh element on each call, so the text reflects edits made to sim just before.
std::string versionText() { return textOf(osInfo()->FirstChildElement("Version")); }

std::vector<std::string> childNames(const TiXmlElement* e) {
    std::vector<std::string> names;
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) names.push_back(c->Value());
    return names;
}

std::vector<std::pair<std::string, std::string>> attributesOf(const TiXmlElement* e) {
    std::vector<std::pair<std::string, std::string>> list;
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) list.emplace_back(a->Name(), a->Value());
    return list;
}

}  // namespace

// The expected texts are pinned exactly as produced, trailing and doubled spaces included; an
// empty service-pack string leaves two spaces before the build, as in the Windows 10 case.
TEST(CollectOsVersion, DescribesEveryRecordedSystem) {
    struct Case {
        Recorded system;
        const char* text;
    } cases[] = {
        {Recorded::Win95, "Microsoft Windows 95 "},
        {Recorded::Win98SE, "Microsoft Windows 98 SE "},
        {Recorded::WinME, "Microsoft Windows Millennium Edition"},
        {Recorded::NT4SP6, "Microsoft Windows NT Workstation 4.0 Service Pack 6a (Build 1381)"},
        {Recorded::Win2000, "Microsoft Windows 2000 Professional Service Pack 4 (Build 2195)"},
        {Recorded::XPSP3, "Microsoft Windows XP Professional Service Pack 3 (Build 2600)"},
        {Recorded::Server2003, "Microsoft Windows Server 2003, Enterprise Edition Service Pack 2 (Build 3790)"},
        {Recorded::Vista, "Windows Vista Professional Service Pack 2 (Build 6002)"},
        {Recorded::Win7SP1, "Professional Service Pack 1 (Build 7601)"},
        {Recorded::Server2008R2, "Server 4.0, Enterprise Edition Service Pack 1 (Build 7601)"},
        {Recorded::Win10, "Professional  (Build 19045)"},
    };
    for (const Case& c : cases) {
        // Each system needs its own platform; sim is declared before scoped, so it outlives the
        // installation.
        SimPlatform sim(c.system);
        ScopedPlatform scoped(sim.platform());
        EXPECT_EQ(versionText(), c.text) << static_cast<int>(c.system);
    }
}

// Every platform and edition branch, on an NT 4.0 SP6 system (its hotfix key present) whose
// version record is rewritten case by case.
TEST(CollectOsVersion, PlatformAndEditionBranches) {
    // Through the table: platform 0 gives Win32s and platform 3 Not Recognised; on 4.0 build 950 a
    // CSD string holding B or C marks OSR2; the 4.20 case matches no branch and leaves the text
    // empty; suite mask and product type pick the Server 2003 and 2000 editions; the NT 4.0 6a
    // suffix comes for "service pack 6" in any letter case but not for pack 5. The last build,
    // 0x1DB11DB1, prints as 7601, its low 16 bits 0x1DB1.
    struct Case {
        uint32_t platformId, major, minor, build;
        const char* csd;
        uint8_t productType;
        uint16_t suite;
        const char* text;
    } cases[] = {
        {0, 3, 10, 0, "", 0, 0, "Microsoft Win32s"},
        {3, 5, 0, 0, "", 0, 0, "Not Recognised"},
        {1, 4, 0, 950, " B", 0, 0, "Microsoft Windows 95 OSR2 "},
        {1, 4, 0, 950, " C ", 0, 0, "Microsoft Windows 95 OSR2 "},
        {1, 4, 0, 950, "", 0, 0, "Microsoft Windows 95 "},
        {1, 4, 10, 1998, " ", 0, 0, "Microsoft Windows 98 "},
        {1, 4, 20, 0, " A ", 0, 0, ""},
        {2, 5, 1, 2600, "Service Pack 2", 1, 0x300, "Microsoft Windows XP Home Edition Service Pack 2 (Build 2600)"},
        {2, 5, 1, 2600, "Service Pack 3", 0, 0, "Microsoft Windows XP Service Pack 3 (Build 2600)"},
        {2, 5, 2, 3790, "", 3, 0x82, "Microsoft Windows Server 2003, Datacenter Edition  (Build 3790)"},
        {2, 5, 2, 3790, "", 2, 0x402, "Microsoft Windows Server 2003, Enterprise Edition  (Build 3790)"},
        {2, 5, 2, 3790, "", 3, 0x400, "Microsoft Windows Server 2003, Web Edition  (Build 3790)"},
        {2, 5, 2, 3790, "", 3, 0x410, "Microsoft Windows Server 2003, Standard Edition  (Build 3790)"},
        {2, 5, 0, 2195, "", 3, 0x82, "Microsoft Windows 2000 Datacenter Server  (Build 2195)"},
        {2, 5, 0, 2195, "", 2, 0x2, "Microsoft Windows 2000 Advanced Server  (Build 2195)"},
        {2, 5, 0, 2195, "", 3, 0x400, "Microsoft Windows 2000 Server  (Build 2195)"},
        {2, 6, 0, 6001, "Service Pack 1", 3, 0, "Windows Server \"Longhorn\" Server 4.0 Service Pack 1 (Build 6001)"},
        {2, 4, 0, 1381, "Service Pack 6", 3, 0x2,
         "Microsoft Windows NT Server 4.0, Enterprise Edition Service Pack 6a (Build 1381)"},
        {2, 4, 0, 1381, "service pack 6", 1, 0, "Microsoft Windows NT Workstation 4.0 Service Pack 6a (Build 1381)"},
        {2, 4, 0, 1381, "Service Pack 5", 1, 0, "Microsoft Windows NT Workstation 4.0 Service Pack 5 (Build 1381)"},
        {2, 3, 51, 1057, "Service Pack 6", 1, 0, "Microsoft Windows NT Professional Service Pack 6 (Build 1057)"},
        {2, 6, 1, 0x1DB11DB1, "", 4, 0x2, " (Build 7601)"},
    };
    for (const Case& c : cases) {
        SimPlatform sim(Recorded::NT4SP6);
        ScopedPlatform scoped(sim.platform());
        // Only the version record is rewritten; the NT 4.0 registry, hotfix key included, stays as
        // recorded.
        OsVersion& v = sim.system.version;
        v.platformId = c.platformId;
        v.major = c.major;
        v.minor = c.minor;
        v.build = c.build;
        v.csdVersion = c.csd;
        v.productType = c.productType;
        v.suiteMask = c.suite;
        EXPECT_EQ(versionText(), c.text) << c.platformId << " " << c.major << "." << c.minor << " type "
                                         << int(c.productType) << " suite " << c.suite;
    }
}

TEST(CollectOsVersion, ServicePack6WithoutTheHotfixKeyStaysAsRead) {
    SimPlatform sim(Recorded::NT4SP6);
    ScopedPlatform scoped(sim.platform());
    // Removing the Q246009 hotfix key leaves Service Pack 6 without the a that the recorded system
    // otherwise gets.
    sim.registryTrees[0].erase(sim::upper("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009"));
    EXPECT_EQ(versionText(), "Microsoft Windows NT Workstation 4.0 Service Pack 6 (Build 1381)");
}

// Systems that only give the basic record: the edition comes from the registry.
TEST(CollectOsVersion, BasicRecordTakesTheProductTypeFromTheRegistry) {
    struct Case {
        const char* productType;
        const char* text;
    } cases[] = {
        {"WinNT", "Microsoft Windows NT Workstation 4.0 Service Pack 6a (Build 1381)"},
        {"lanmannt", "Microsoft Windows NT Server 4.0 Service Pack 6a (Build 1381)"},
        {"SERVERNT", "Microsoft Windows NT Advanced Server 4.0 Service Pack 6a (Build 1381)"},
        {"WinNTx", "Microsoft Windows NT 4.0 Service Pack 6a (Build 1381)"},
    };
    // With extendedVersion off, ProductType is matched ignoring case (lanmannt, SERVERNT) and an
    // unknown value adds no edition; the attributes show the basic record, size 148 against 156
    // for the extended one, and no service-pack number.
    for (const Case& c : cases) {
        SimPlatform sim(Recorded::NT4SP6);
        ScopedPlatform scoped(sim.platform());
        sim.system.extendedVersion = false;
        sim.setString(RegView::Own, kProductOptions, "ProductType", c.productType);
        auto os = osInfo();
        const TiXmlElement* version = os->FirstChildElement("Version");
        EXPECT_EQ(textOf(version), c.text) << c.productType;
        EXPECT_STREQ(version->Attribute("dwOSVersionInfoSize"), "148");
        EXPECT_STREQ(version->Attribute("wServicePackMajor"), "0") << "the basic record has no service-pack number";
    }
}

TEST(CollectOsVersion, UnreadableVersionGivesOnlyTheFailureText) {
    struct Case {
        const char* what;
        void (*breakIt)(SimPlatform&);
    } cases[] = {
        {"both records fail",
         [](SimPlatform& s) {
             s.core.fail("GetVersionExA(ex)", err::kInvalidParameter);
             s.core.fail("GetVersionExA", err::kInvalidParameter);
         }},
        {"product options key missing",
         [](SimPlatform& s) { s.registryTrees[0].erase(sim::upper(kProductOptions)); }},
        {"product type unreadable", [](SimPlatform& s) { s.core.fail("RegQueryValueExA", err::kAccessDenied); }},
        {"product type longer than 260 bytes",
         [](SimPlatform& s) { s.setString(RegView::Own, kProductOptions, "ProductType", std::string(260, 'W')); }},
    };
    // Each case breaks one input of the basic path; any of them leaves the failure text and no
    // attributes, so the product type read is as essential as the version record itself.
    for (const Case& c : cases) {
        SimPlatform sim(Recorded::NT4SP6);
        ScopedPlatform scoped(sim.platform());
        sim.system.extendedVersion = false;
        c.breakIt(sim);
        auto os = osInfo();
        const TiXmlElement* version = os->FirstChildElement("Version");
        EXPECT_EQ(textOf(version), kUnknownVersion) << c.what;
        EXPECT_EQ(version->FirstAttribute(), nullptr) << c.what;
        EXPECT_EQ(childNames(os.get()).size(), 5u) << c.what << ": the other children are still made";
    }
}

TEST(CollectOsVersion, FallsBackToTheBasicRecordWhenTheExtendedOneFails) {
    SimPlatform sim(Recorded::Win7SP1);
    ScopedPlatform scoped(sim.platform());
    // When only the extended read fails, the basic record and the registry edition are used
    // instead, giving the Workstation 6.1 wording rather than the recorded Win7SP1 text.
    sim.core.fail("GetVersionExA(ex)", err::kInvalidParameter);
    EXPECT_EQ(versionText(), "Workstation 6.1 Service Pack 1 (Build 7601)");
}

class CollectOsInfoTest : public SimTest {
protected:
    CollectOsInfoTest() : SimTest(Recorded::XPSP3) {}
};

// 0x80000A28 shows as -2147481048 in dwBuildNumber, while the text's build is its low 16 bits,
// 0x0A28 = 2600. wServicePackMajor stays 3 from the record although the CSD string was edited, and
// the expected attributes are compared in the order listed.
TEST_F(CollectOsInfoTest, ChildrenAndVersionAttributesInOrder) {
    sim.system.version.build = 0x80000A28;  // the whole field, printed signed
    sim.system.version.reserved = 7;
    sim.system.version.csdVersion = "Service Pack 3\t";
    auto os = osInfo();
    EXPECT_EQ(childNames(os.get()), (std::vector<std::string>{"ComputerName", "UserName", "Version",
                                                               "HardwareInformation", "DriveInformation"}));
    EXPECT_EQ(textOf(os->FirstChildElement("ComputerName")), "PC042");
    EXPECT_EQ(textOf(os->FirstChildElement("UserName")), "support");
    const TiXmlElement* version = os->FirstChildElement("Version");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"dwBuildNumber", "-2147481048"}, {"dwMajorVersion", "5"},     {"dwMinorVersion", "1"},
        {"dwOSVersionInfoSize", "156"},   {"dwPlatformId", "2"},       {"szCSDVersion", "Service Pack 3\t"},
        {"wProductType", "1"},            {"wReserved", "7"},          {"wServicePackMajor", "3"},
        {"wServicePackMinor", "0"},       {"wSuiteMask", "256"},
    };
    EXPECT_EQ(attributesOf(version), expected);
    EXPECT_EQ(textOf(version), "Microsoft Windows XP Professional Service Pack 3%09 (Build 2600)")
        << "the description is escaped, the service-pack attribute is not";
}

// Each failure keeps its own code: the text is the fixed message, two spaces and the error code in
// parentheses.
TEST_F(CollectOsInfoTest, NameFailuresCarryTheMessageAndTheCode) {
    sim.core.fail("GetComputerNameA", 111);
    sim.core.fail("GetUserNameA", err::kAccessDenied);
    auto os = osInfo();
    EXPECT_EQ(textOf(os->FirstChildElement("ComputerName")), "Could not fetch computer name.  (error code: 111)");
    EXPECT_EQ(textOf(os->FirstChildElement("UserName")), "Could not fetch user name.  (error code: 5)");
}

// A newline in the computer name is written as %0A, the same escaping that turns the tab of the
// CSD text into %09.
TEST_F(CollectOsInfoTest, NamesAreEscaped) {
    sim.system.computerName = "PC\n42";
    EXPECT_EQ(textOf(osInfo()->FirstChildElement("ComputerName")), "PC%0A42");
}

TEST_F(CollectOsInfoTest, HardwareFieldsAndAddressesAtFullWidth) {
    // The SystemInfo fields are given in the order of the expected children. Addresses print as
    // lowercase hex without a prefix and keep the bits above 32 of 0x7FFFFFFEFFFF, while the
    // processor mask 0xFF prints in decimal as 255.
    sim.system.info = SystemInfo{0, 8, 4096, 8664, 0x10000, 0x7FFFFFFEFFFF, 0xFF, 9};
    auto os = osInfo();
    const TiXmlElement* hw = os->FirstChildElement("HardwareInformation");
    std::vector<std::pair<std::string, std::string>> fields;
    for (const TiXmlElement* c = hw->FirstChildElement(); c; c = c->NextSiblingElement())
        fields.emplace_back(c->Value(), textOf(c));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"OEMId", "0"},
        {"NumberOfProcessors", "8"},
        {"PageSize", "4096"},
        {"ProcessorType", "8664"},
        {"MinimumApplicationAddress", "10000"},
        {"MaximumApplicationAddress", "7ffffffeffff"},
        {"ActiveProcessorMask", "255"},
        {"ProcessorArchitecture", "AMD64"},
    };
    EXPECT_EQ(fields, expected);
}

// Only 0, 6, 9 and 0xFFFF have names; other values such as 5 and 12 give an empty text.
TEST_F(CollectOsInfoTest, ProcessorArchitectureNames) {
    struct Case {
        uint16_t architecture;
        const char* name;
    } cases[] = {{0, "Intel"}, {6, "IA64"}, {9, "AMD64"}, {0xFFFF, "Unknown"}, {5, ""}, {12, ""}};
    for (const Case& c : cases) {
        sim.system.info.processorArchitecture = c.architecture;
        auto os = osInfo();
        EXPECT_EQ(textOf(os->FirstChildElement("HardwareInformation")->FirstChildElement("ProcessorArchitecture")),
                  c.name)
            << c.architecture;
    }
}

TEST_F(CollectOsInfoTest, DrivesInLetterOrderWithTheirTypes) {
    // A is bit 0, so bits 0, 2, 4 to 9 and 25 select A, C, E to J and Z; bit 26 would be the
    // letter after Z.
    sim.system.logicalDrives = (1u << 0) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8) |
                               (1u << 9) | (1u << 25) | (1u << 26);
    // Type 7 yields no Type attribute at all, and J, absent from driveTypes, gets the invalid-root
    // text.
    sim.system.driveTypes = {{'A', 2}, {'C', 3}, {'E', 4}, {'F', 5}, {'G', 6}, {'H', 0}, {'I', 7}, {'Z', 4}};
    auto os = osInfo();
    std::vector<std::pair<std::string, std::string>> drives;
    for (const TiXmlElement* d = os->FirstChildElement("DriveInformation")->FirstChildElement(); d;
         d = d->NextSiblingElement()) {
        EXPECT_STREQ(d->Value(), "Drive");
        // A missing Type attribute is recorded as (none) so it can be compared like the others.
        drives.emplace_back(d->Attribute("Name"), d->Attribute("Type") ? d->Attribute("Type") : "(none)");
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"A", "removable media"},
        {"C", "fixed"},
        {"E", "remote or network"},
        {"F", "CD-ROM"},
        {"G", "RAM disk"},
        {"H", "The drive type cannot be determined"},
        {"I", "(none)"},
        {"J", "The root path is invalid, for example, no volume is mounted at the path"},
        {"Z", "remote or network"},
    };
    EXPECT_EQ(drives, expected) << "bit 26 is beyond Z and ignored";
}
