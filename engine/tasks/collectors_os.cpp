// The "OS" task: computer and user name, operating-system version, hardware and drives.
#include <tinyxml.h>

#include <cinttypes>
#include <cstdio>
#include <optional>

#include "engine/core/helpers.h"
#include "engine/core/log_text.h"
#include "engine/core/messages.h"
#include "engine/tasks/collectors.h"
#include "engine/tasks/collectors_text.h"
#include "platform/platform.h"

namespace zep {
namespace {

// Compared with OsVersion::platformId in describeVersion, where any other value gives "Not
// Recognised".
constexpr uint32_t kPlatformWin32s = 0, kPlatform9x = 1, kPlatformNT = 2;
// Compared with OsVersion::productType, and editionFromRecord treats a domain controller like a
// server.
constexpr uint8_t kWorkstation = 1, kDomainController = 2, kServer = 3;
// Bits of OsVersion::suiteMask, tested with "&" except kSuiteBlade, which must be the only bit
// set.
constexpr uint16_t kSuiteEnterprise = 0x2, kSuiteDatacenter = 0x80, kSuitePersonal = 0x200, kSuiteBlade = 0x400;
// Upper bound on the bytes read from the ProductType registry value.
constexpr size_t kProductTypeMaxBytes = 260;
const char kVersionUnknown[] = "Could not get OS version";

// Indexed by the value driveType returns, and a value past the end gets no Type attribute.
const char* const kDriveTypeNames[] = {
    "The drive type cannot be determined",
    "The root path is invalid, for example, no volume is mounted at the path",
    "removable media",
    "fixed",
    "remote or network",
    "CD-ROM",
    "RAM disk",
};

// Any code not listed gives an empty string, not the number.
const char* processorArchitectureName(uint16_t architecture) {
    switch (architecture) {
        case 0: return "Intel";
        case 6: return "IA64";
        case 9: return "AMD64";
        case 0xFFFF: return "Unknown";
        default: return "";
    }
}

OwnedElement textElement(const char* name, const std::string& text) {
    auto element = std::make_unique<TiXmlElement>(name);
    element->LinkEndChild(new TiXmlText(text));
    return element;
}

// The name, or text 118/119 followed by text 117 with the error code.
OwnedElement nameElement(const char* name, bool (System::*query)(std::string&), MessageId failureMessage) {
    std::string text;
    // Calls the given System member on sys(), and on success the name is written with its control
    // characters escaped.
    if ((sys().*query)(text)) return textElement(name, escapeControlChars(text.c_str()));
    // Read right after the failed query so no other call can replace the error code.
    const uint32_t code = sys().lastError();
    // For example, code 5 gives the failure message's text followed by the ErrorCode text filled
    // with "5".
    return textElement(name, messageText(failureMessage) +
                                 formatMessage(MessageId::ErrorCode, {std::to_string(code)}));
}

// Systems that give only the basic record name their product type in the registry.
std::optional<std::string> editionFromRegistry(const OsVersion& v) {
    Registry::Key key;
    if (reg().open(RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", RegView::Own,
                   regaccess::kQueryValue, key) != err::kSuccess)
        return std::nullopt;
    RegValue value;
    if (reg().queryValue(key.get(), "ProductType", kProductTypeMaxBytes, value) != err::kSuccess) return std::nullopt;
    // The registry data may carry a terminating NUL, so the text is cut at the first NUL:
    // "WINNT\0" becomes "WINNT".
    const std::string type(value.data.begin(), value.data.end());
    const std::string productType = type.substr(0, type.find('\0'));
    std::string edition;
    // A type matching none of the three leaves the edition empty, but the version still follows:
    // 4.0 gives "4.0 ", while WINNT gives "Workstation 4.0 ".
    if (equalsIgnoringCase(productType, "WINNT")) edition = "Workstation ";
    if (equalsIgnoringCase(productType, "LANMANNT")) edition = "Server ";
    if (equalsIgnoringCase(productType, "SERVERNT")) edition = "Advanced Server ";
    return edition + formatField("%d.%d ", static_cast<int32_t>(v.major), static_cast<int32_t>(v.minor));
}

std::string editionFromRecord(const OsVersion& v) {
    // A workstation is "Workstation 4.0 " on NT 4, else Home Edition when the personal bit is set
    // and Professional otherwise.
    if (v.productType == kWorkstation) {
        if (v.major == 4) return "Workstation 4.0 ";
        return (v.suiteMask & kSuitePersonal) ? "Home Edition " : "Professional ";
    }
    // Product types other than workstation, server and domain controller get no edition text.
    if (v.productType != kServer && v.productType != kDomainController) return "";
    if (v.major == 5 && v.minor == 2) {
        if (v.suiteMask & kSuiteDatacenter) return "Datacenter Edition ";
        if (v.suiteMask & kSuiteEnterprise) return "Enterprise Edition ";
        if (v.suiteMask == kSuiteBlade) return "Web Edition ";
        return "Standard Edition ";
    }
    if (v.major == 5 && v.minor == 0) {
        if (v.suiteMask & kSuiteDatacenter) return "Datacenter Server ";
        if (v.suiteMask & kSuiteEnterprise) return "Advanced Server ";
        return "Server ";
    }
    // Server versions other than 5.2 and 5.0 all get the NT 4 server wording.
    return (v.suiteMask & kSuiteEnterprise) ? "Server 4.0, Enterprise Edition " : "Server 4.0 ";
}

bool keyExists(const std::string& subKey) {
    Registry::Key key;
    return reg().open(RegRoot::LocalMachine, subKey, RegView::Own, regaccess::kQueryValue, key) == err::kSuccess;
}

std::string ntProductName(const OsVersion& v) {
    if (v.major == 6 && v.minor == 0) return v.productType == kWorkstation ? "Windows Vista " : "Windows Server \"Longhorn\" ";
    if (v.major == 5 && v.minor == 2) return "Microsoft Windows Server 2003, ";
    if (v.major == 5 && v.minor == 1) return "Microsoft Windows XP ";
    if (v.major == 5 && v.minor == 0) return "Microsoft Windows 2000 ";
    // A version above 6.0, or 6.x and 5.x minors not listed, gives an empty product name.
    if (v.major <= 4) return "Microsoft Windows NT ";
    return "";
}

std::string servicePackAndBuild(const OsVersion& v) {
    // Only the low 16 bits of the build count: 0x00010A28 gives 2600.
    const int build = static_cast<int>(v.build & 0xFFFF);
    // For NT 4 with Service Pack 6, only the presence of the hotfix key is checked, and none of
    // its values is read.
    if (v.major == 4 && equalsIgnoringCase(v.csdVersion, "Service Pack 6") &&
        keyExists("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009"))
        return formatField("Service Pack 6a (Build %d)", build);
    // For example, "Service Pack 2" with build 2600 gives "Service Pack 2 (Build 2600)".
    return v.csdVersion + formatField(" (Build %d)", build);
}

// The description of the system; nothing when the product type of a system without the
// extended record cannot be read.
std::optional<std::string> describeVersion(const OsVersion& v, bool extended) {
    switch (v.platformId) {
        case kPlatformWin32s: return std::string("Microsoft Win32s");
        case kPlatform9x: {
            // The second character of the CSD version is the marker, and a CSD shorter than two
            // characters gives NUL, which matches no marker.
            const char second = v.csdVersion.size() > 1 ? v.csdVersion[1] : '\0';
            if (v.major == 4 && v.minor == 0)
                return std::string("Microsoft Windows 95 ") + (second == 'C' || second == 'B' ? "OSR2 " : "");
            if (v.major == 4 && v.minor == 10)
                return std::string("Microsoft Windows 98 ") + (second == 'A' ? "SE " : "");
            if (v.major == 4 && v.minor == 90) return std::string("Microsoft Windows Millennium Edition");
            // An unknown 9x version yields an empty description, not nullopt, so the element still
            // gets its attributes.
            return std::string();
        }
        case kPlatformNT: {
            std::string text = ntProductName(v);
            // The extended record carries product type and suite mask, and without it the edition
            // comes from the registry, whose failure makes the whole description nullopt.
            if (extended) {
                text += editionFromRecord(v);
            } else {
                const std::optional<std::string> edition = editionFromRegistry(v);
                if (!edition) return std::nullopt;
                text += *edition;
            }
            // For example, XP Professional gives "Microsoft Windows XP Professional Service Pack 2
            // (Build 2600)".
            return text + servicePackAndBuild(v);
        }
        default: return std::string("Not Recognised");
    }
}

OwnedElement versionElement() {
    auto element = std::make_unique<TiXmlElement>("Version");
    OsVersion v;
    // The extended query is tried first, and the basic one only when it fails, so v holds
    // whichever succeeded.
    const bool extended = sys().version(v, true);
    std::optional<std::string> description;
    if (extended || sys().version(v, false)) description = describeVersion(v, extended);
    // On failure the element has no attributes, only the fixed text.
    if (!description) {
        element->LinkEndChild(new TiXmlText(kVersionUnknown));
        return element;
    }
    // Each field is cast to int32_t and printed as a signed decimal.
    auto decimal = [](uint32_t value) { return formatField("%d", static_cast<int32_t>(value)); };
    element->SetAttribute("dwBuildNumber", decimal(v.build));
    element->SetAttribute("dwMajorVersion", decimal(v.major));
    element->SetAttribute("dwMinorVersion", decimal(v.minor));
    element->SetAttribute("dwOSVersionInfoSize", decimal(v.infoSize));
    element->SetAttribute("dwPlatformId", decimal(v.platformId));
    element->SetAttribute("szCSDVersion", v.csdVersion);
    element->SetAttribute("wProductType", decimal(v.productType));
    element->SetAttribute("wReserved", decimal(v.reserved));
    element->SetAttribute("wServicePackMajor", decimal(v.servicePackMajor));
    element->SetAttribute("wServicePackMinor", decimal(v.servicePackMinor));
    element->SetAttribute("wSuiteMask", decimal(v.suiteMask));
    element->LinkEndChild(new TiXmlText(escapeControlChars(description->c_str())));
    return element;
}

// The values the system reports to the running process, addresses at their full width.
OwnedElement hardwareElement() {
    // Queried once, so every child comes from the same snapshot.
    const SystemInfo info = sys().systemInfo();
    auto element = std::make_unique<TiXmlElement>("HardwareInformation");
    appendChild(*element, textElement("OEMId", formatField("%u", info.oemId)));
    appendChild(*element, textElement("NumberOfProcessors", formatField("%u", info.numberOfProcessors)));
    appendChild(*element, textElement("PageSize", formatField("%u", info.pageSize)));
    appendChild(*element, textElement("ProcessorType", formatField("%u", info.processorType)));
    // The addresses are written in lower-case hexadecimal with no prefix, at 64-bit width.
    appendChild(*element, textElement("MinimumApplicationAddress", formatField("%" PRIx64, info.minimumApplicationAddress)));
    appendChild(*element, textElement("MaximumApplicationAddress", formatField("%" PRIx64, info.maximumApplicationAddress)));
    appendChild(*element, textElement("ActiveProcessorMask", formatField("%" PRIu64, info.activeProcessorMask)));
    appendChild(*element, textElement("ProcessorArchitecture", processorArchitectureName(info.processorArchitecture)));
    return element;
}

OwnedElement drivesElement() {
    auto element = std::make_unique<TiXmlElement>("DriveInformation");
    const uint32_t drives = sys().logicalDrives();
    // Bit i of the mask stands for letter 'A' + i: a mask of 0x4 gives only drive C.
    for (int i = 0; i < 26; ++i) {
        if (!(drives & (1u << i))) continue;
        const std::string letter(1, static_cast<char>('A' + i));
        auto* drive = new TiXmlElement("Drive");
        drive->SetAttribute("Name", letter);
        // The root is passed as "C:\" for drive C.
        const uint32_t type = sys().driveType(letter + ":\\");
        if (type < sizeof kDriveTypeNames / sizeof kDriveTypeNames[0]) drive->SetAttribute("Type", kDriveTypeNames[type]);
        element->LinkEndChild(drive);
    }
    return element;
}

}  // namespace

// The children come in a fixed order: computer name, user name, version, hardware, drives. A
// failed name query still yields its element, with the error text.
OwnedElement collectOsInfo() {
    auto os = std::make_unique<TiXmlElement>("OS");
    appendChild(*os, nameElement("ComputerName", &System::computerName, MessageId::NoComputerName));
    appendChild(*os, nameElement("UserName", &System::userName, MessageId::NoUserName));
    appendChild(*os, versionElement());
    appendChild(*os, hardwareElement());
    appendChild(*os, drivesElement());
    return os;
}

}  // namespace zep
