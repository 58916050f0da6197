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

// A listing names a folder with a trailing backslash; it is described as found without it, and
// a drive's root as the attribute query finds it.
TEST(FileDetailsWineTest, FoldersAreDescribedWithOrWithoutTheirTrailingBackslash) {
    std::string folder = programFolder();
    const std::string drive = folder.substr(0, 3);
    for (const std::string& path : {folder, folder.substr(0, folder.size() - 1), drive}) {
        std::unique_ptr<TiXmlElement> d(describeFile(path, false, false, false, false));
        EXPECT_STREQ(d->Value(), "Dir");
        EXPECT_EQ(valueOf(d.get(), "Error"), "<absent>") << path;
        EXPECT_EQ(valueOf(d.get(), "Attributes").substr(0, 2), "0x") << path;
        EXPECT_NE(valueOf(d.get(), "LastWriteTime"), "<absent>") << path;
    }
}
