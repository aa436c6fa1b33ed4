#include "platform/FileReplace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/TempFolder.h"
#include "tests/platform/PlatformTestSupport.h"

namespace {

namespace fs = std::filesystem;

// The names in a folder.
std::set<std::string> NamesIn(const fs::path& AFolder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(AFolder)) names.insert(entry.path().filename().string());
    return names;
}

// The new content has exactly the mode asked for: not narrowed by the umask, not widened to
// the old file's (a configuration saved by an older version was world-readable).
TEST(FileReplace, TheNewContentHasTheModeAskedForWhateverTheUmaskAndTheOldMode) {
    testsupport::TTempFolder folder{"plinthar-replace"};
    const std::string path = folder / "config.xml";
    for (const mode_t mask : {0000, 0022, 0077}) {
        for (const mode_t mode : {0600, 0644}) {
            SCOPED_TRACE(std::to_string(mask) + " / " + std::to_string(mode));
            plat_test::ScopedUmask umask(mask);
            std::ofstream(path) << "old";
            chmod(path.c_str(), 0666);
            ASSERT_EQ(plat::ReplaceFileContent(path, "new content", mode), 0);
            EXPECT_EQ(plat_test::ReadFile(path), "new content");
            EXPECT_EQ(plat_test::ModeOf(path), static_cast<int>(mode));
        }
    }
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::string>{"config.xml"}) << "no temporary file is left";
}

// A link at the name is replaced, never written through, and the content lands in a file of
// its own. Links planted at the names of earlier temporary files ("<name>.new-<thread id>",
// "<name>.tmp") are not used either.
TEST(FileReplace, ALinkAtTheNameOrBesideItIsNeverWrittenThrough) {
    testsupport::TTempFolder folder{"plinthar-replace"};
    testsupport::TTempFolder outside{"plinthar-replace-victim"};
    const std::string victim = outside / "victim";
    std::ofstream(victim) << "victim";
    chmod(victim.c_str(), 0644);
    const std::string path = folder / "config.xml";
    fs::create_symlink(victim, path);
    for (const std::string& beside :
         {std::string(".tmp"), ".new-" + std::to_string(gettid()), std::string(".new-XXXXXX")})
        fs::create_symlink(victim, path + beside);

    ASSERT_EQ(plat::ReplaceFileContent(path, "saved", 0600), 0);
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(plat_test::ReadFile(path), "saved");
    EXPECT_EQ(plat_test::ReadFile(victim), "victim");
    EXPECT_EQ(plat_test::ModeOf(victim), 0644);
    EXPECT_EQ(NamesIn(folder.Path()).size(), 4u) << "only the planted links are left beside it";
}

// A write that fails part way (the disk fills) leaves the old content and no temporary
// file; so does a folder that is not there.
TEST(FileReplace, AFailedReplaceLeavesTheOldContentAndNoTemporaryFile) {
    testsupport::TTempFolder folder{"plinthar-replace"};
    const std::string path = folder / "hive.reg";
    std::ofstream(path) << "old";
    {
        plat_test::FileSizeLimit limit(1000);
        EXPECT_EQ(plat::ReplaceFileContent(path, std::string(5000, 'x'), 0644), EFBIG);
    }
    EXPECT_EQ(plat_test::ReadFile(path), "old");
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::string>{"hive.reg"});
    EXPECT_EQ(plat::ReplaceFileContent(folder / "no/such/file", "x", 0644), ENOENT);
}

}  // namespace
