/*
 * Tests MoveFileNoReplace. It moves a file to a free name in the same folder or another one,
 * refuses with EEXIST when the target exists and leaves both files as they were, and reports
 * ENOENT for a missing source. Each test starts from a scratch folder with a subfolder "other" and
 * a.log holding "current".
 */
#include "platform/FileMove.h"
#include "support/FileText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& APath) { return testsupport::FileText(APath); }

class FileMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(FFolder / "other");
        std::ofstream(FFolder / "a.log") << "current";
    }
    testsupport::TTempFolder FScratch{"plinthar-move"};
    // Declared after FScratch so it is initialised from a folder that already exists; reordering
    // the two members would read an unbuilt object.
    const fs::path FFolder = FScratch.Path();
};

TEST_F(FileMoveTest, MovesToAFreeNameInThisOrAnotherFolder) {
    ASSERT_TRUE(plat::MoveFileNoReplace((FFolder / "a.log").string(), (FFolder / "a2024.log").string()));
    EXPECT_FALSE(fs::exists(FFolder / "a.log"));
    EXPECT_EQ("current", Read(FFolder / "a2024.log"));

    ASSERT_TRUE(plat::MoveFileNoReplace((FFolder / "a2024.log").string(), (FFolder / "other" / "b.log").string()));
    EXPECT_EQ("current", Read(FFolder / "other" / "b.log"));
}

TEST_F(FileMoveTest, NeverReplacesAnExistingFile) {
    std::ofstream(FFolder / "taken.log") << "earlier";
    // errno is cleared first, so the check shows the failed call set it.
    errno = 0;
    EXPECT_FALSE(plat::MoveFileNoReplace((FFolder / "a.log").string(), (FFolder / "taken.log").string()));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ("current", Read(FFolder / "a.log"));
    EXPECT_EQ("earlier", Read(FFolder / "taken.log"));
}

TEST_F(FileMoveTest, AMissingSourceFailsWithItsCode) {
    errno = 0;
    EXPECT_FALSE(plat::MoveFileNoReplace((FFolder / "none.log").string(), (FFolder / "x.log").string()));
    EXPECT_EQ(ENOENT, errno);
}

}  // namespace
