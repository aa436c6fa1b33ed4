#include "platform/ExclusiveFile.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "PlatformTestSupport.h"
#include "platform/SysError.h"

using namespace plat;

TEST(SysErrorTest, CodesAreErrnoAndTextsStrerror) {
    SetLastError(ENOENT);
    EXPECT_EQ(LastError(), ENOENT);
    EXPECT_EQ(SysErrorMessage(ENOENT), "No such file or directory");
    EXPECT_EQ(SysErrorMessage(EWOULDBLOCK), "Resource temporarily unavailable");
    EXPECT_EQ(SysErrorMessage(123456), "Unknown error 123456");
}

TEST(ExclusiveFileTest, ReadsAppendsAndSizes) {
    testsupport::TTempFolder dir;
    ExclusiveFile file;
    EXPECT_FALSE(file.Open(dir / "log", false));
    EXPECT_EQ(LastError(), ENOENT);
    ASSERT_TRUE(file.Open(dir / "log", true));
    EXPECT_EQ(file.Size(), 0);
    ASSERT_TRUE(file.Append(std::string("\xFF\xFE", 2)));
    ASSERT_TRUE(file.Append(std::string("a\0b\0", 4)));
    EXPECT_TRUE(file.Sync());
    EXPECT_EQ(file.Size(), 6);
    EXPECT_EQ(file.ReadAll(), std::string("\xFF\xFE"
                                          "a\0b\0",
                                          6));
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Size(), -1);
    EXPECT_EQ(LastError(), EBADF);

    // Reopening appends after what is there.
    ASSERT_TRUE(file.Open(dir / "log", false));
    ASSERT_TRUE(file.Append("z"));
    EXPECT_EQ(file.Size(), 7);
}

TEST(ExclusiveFileTest, ASecondHolderInThisProcessIsRefusedUntilTheFirstCloses) {
    testsupport::TTempFolder dir;
    ExclusiveFile first, second;
    ASSERT_TRUE(first.Open(dir / "log", true));
    EXPECT_FALSE(second.Open(dir / "log", true));
    EXPECT_EQ(LastError(), EWOULDBLOCK);
    EXPECT_FALSE(second.IsOpen());

    ExclusiveFile moved = std::move(first);  // the lock moves with the file
    EXPECT_FALSE(second.Open(dir / "log", true));
    { ExclusiveFile dropped = std::move(moved); }
    EXPECT_TRUE(second.Open(dir / "log", true));
}

TEST(ExclusiveFileTest, AHolderInAnotherProcessIsRespected) {
    testsupport::TTempFolder dir;
    const std::string path = dir / "held.log";
    plat_test::HelperProcess holder({"hold", path});
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(holder.ReadLine(), "held");

    ExclusiveFile file;
    EXPECT_FALSE(file.Open(path, true));
    EXPECT_EQ(LastError(), EWOULDBLOCK);
    EXPECT_EQ(SysErrorMessage(LastError()), "Resource temporarily unavailable");

    holder.CloseStdin();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_TRUE(file.Open(path, true));
}

// The service log is opened by a root service in a folder others may write to: a link at
// its name, dangling or not, is refused and its target neither written nor made; a FIFO,
// which would take the lines until it is full and then hold the writer, is refused too.
TEST(ExclusiveFileTest, ALinkOrAFifoAtTheNameIsRefusedAndNothingOutsideChanges) {
    testsupport::TTempFolder dir;
    testsupport::TTempFolder outside{"plinthar-exclusive-victim"};
    const std::string victim = outside / "victim";
    std::ofstream(victim) << "victim";
    symlink(victim.c_str(), (dir / "linked.log").c_str());
    symlink((outside / "made").c_str(), (dir / "dangling.log").c_str());
    mkfifo((dir / "fifo.log").c_str(), 0644);
    const struct {
        const char* Name;
        int Error;
    } cases[] = {{"linked.log", ELOOP}, {"dangling.log", ELOOP}, {"fifo.log", EINVAL}};
    for (const auto& c : cases) {
        for (const bool create : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (create ? " created" : " opened"));
            ExclusiveFile file;
            EXPECT_FALSE(file.Open(dir / c.Name, create));
            EXPECT_EQ(LastError(), c.Error);
            EXPECT_FALSE(file.IsOpen());
        }
    }
    EXPECT_EQ(plat_test::ReadFile(victim), "victim");
    EXPECT_FALSE(std::filesystem::exists(outside / "made"));
}

// A file made (or found) by an open that creates has the mode asked for, whatever the umask;
// an open that does not create leaves the mode alone.
TEST(ExclusiveFileTest, AFileOpenedToBeCreatedHasTheModeAskedForWhateverTheUmask) {
    testsupport::TTempFolder dir;
    for (const mode_t mask : {0000, 0022, 0077}) {
        SCOPED_TRACE(mask);
        plat_test::ScopedUmask umask(mask);
        const std::string path = dir / ("log" + std::to_string(mask));
        {
            ExclusiveFile file;
            ASSERT_TRUE(file.Open(path, true, 0600));
        }
        EXPECT_EQ(plat_test::ModeOf(path), 0600);
        chmod(path.c_str(), 0644);  // left by an older version
        {
            ExclusiveFile file;
            ASSERT_TRUE(file.Open(path, false));
        }
        EXPECT_EQ(plat_test::ModeOf(path), 0644);
        {
            ExclusiveFile file;
            ASSERT_TRUE(file.Open(path, true, 0600));
        }
        EXPECT_EQ(plat_test::ModeOf(path), 0600);
    }
}
