// File details on the real system: the directory search, the digest and the version resource
// of the engine library that lies beside this test program.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>

#include "engine/files/file_details.h"
#include "platform/platform.h"
#include "zep_version.h"

using namespace zep;

namespace {

std::string valueOf(const TiXmlElement* e, const char* name) {
    const char* v = e->Attribute(name);
    return v ? v : "<absent>";
}

std::string programFolder() {
    std::string program;
    EXPECT_TRUE(sys().mainModulePath(program));
    return program.substr(0, program.rfind('\\') + 1);
}

}  // namespace

TEST(FileDetailsWineTest, EngineLibraryShowsItsVersionAndCompany) {
    const std::string path = programFolder() + "zep.dll";
    std::unique_ptr<TiXmlElement> e(describeFile(path, true, true, true, false));
    EXPECT_EQ(valueOf(e.get(), "Name"), "\\\\?\\" + path);
    EXPECT_EQ(valueOf(e.get(), "Error"), "<absent>");
    EXPECT_EQ(valueOf(e.get(), "FileVersion"), ZEP_VERSION_TEXT ".0");
    EXPECT_EQ(valueOf(e.get(), "CompanyName"), "Corvan");
    EXPECT_EQ(valueOf(e.get(), "SHA1").size(), 40u);
    EXPECT_NE(valueOf(e.get(), "SizeInBytes"), "0");
    EXPECT_EQ(valueOf(e.get(), "Attributes").rfind("0x", 0), 0u);
}

TEST(FileDetailsWineTest, FolderWithTrailingBackslashIsNotFoundByTheSearch) {
    std::unique_ptr<TiXmlElement> e(describeFile(programFolder(), false, false, false, false));
    EXPECT_STREQ(e->Value(), "Dir");
    EXPECT_EQ(valueOf(e.get(), "Error").rfind("could not get file details (error ", 0), 0u);
    EXPECT_EQ(valueOf(e.get(), "CreationTime"), "<absent>");

    std::string folder = programFolder();
    folder.pop_back();
    std::unique_ptr<TiXmlElement> d(describeFile(folder, false, false, false, false));
    EXPECT_EQ(valueOf(d.get(), "Error"), "<absent>");
    EXPECT_EQ(valueOf(d.get(), "Attributes"), "0x10");
}
