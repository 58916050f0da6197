// File details on the real system: the directory search, the digest and the version resource
// of the engine library that lies beside this test program.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>

#include "engine/files/file_details.h"
#include "platform/platform.h"
#include "zep_version.h"
#include "support/xml_test.h"

using namespace zep;

namespace {

std::string programFolder() {
    std::string program;
    EXPECT_TRUE(sys().mainModulePath(program));
    return program.substr(0, program.rfind('\\') + 1);
}

}  // namespace

TEST(FileDetailsWineTest, EngineLibraryShowsItsVersionAndCompany) {
    const std::string path = programFolder() + "zep.dll";
    std::unique_ptr<TiXmlElement> e(describeFile(path, true, true, true, false));
    EXPECT_EQ(attributeOf(e.get(), "Name"), "\\\\?\\" + path);
    EXPECT_EQ(attributeOf(e.get(), "Error"), "(none)");
    EXPECT_EQ(attributeOf(e.get(), "FileVersion"), ZEP_VERSION_TEXT ".0");
    EXPECT_EQ(attributeOf(e.get(), "CompanyName"), "Corvan");
    EXPECT_EQ(attributeOf(e.get(), "SHA1").size(), 40u);
    EXPECT_NE(attributeOf(e.get(), "SizeInBytes"), "0");
    EXPECT_EQ(attributeOf(e.get(), "Attributes").rfind("0x", 0), 0u);
}

// A listing names a folder with a trailing backslash; it is described as found without it, and
// a drive's root as the attribute query finds it.
TEST(FileDetailsWineTest, FoldersAreDescribedWithOrWithoutTheirTrailingBackslash) {
    std::string folder = programFolder();
    const std::string drive = folder.substr(0, 3);
    for (const std::string& path : {folder, folder.substr(0, folder.size() - 1), drive}) {
        std::unique_ptr<TiXmlElement> d(describeFile(path, false, false, false, false));
        EXPECT_STREQ(d->Value(), "Dir");
        EXPECT_EQ(attributeOf(d.get(), "Error"), "(none)") << path;
        EXPECT_EQ(attributeOf(d.get(), "Attributes").substr(0, 2), "0x") << path;
        EXPECT_NE(attributeOf(d.get(), "LastWriteTime"), "(none)") << path;
    }
}
