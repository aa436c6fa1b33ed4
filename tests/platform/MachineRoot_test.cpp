/*
 * Checks how the machine root folder is chosen from the environment and the effective user, that
 * shell folder paths are built beneath that root, and that the program path names this test
 * binary. Each case sets PLINTHAR_ROOT, XDG_DATA_HOME and HOME through ScopedEnv, which puts back
 * the old values when the loop body ends, so no case sees another's settings.
 */
#include "platform/MachineRoot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "PlatformTestSupport.h"

using namespace plat;
using plat_test::ScopedEnv;

// The cases spell out the rules: a non-empty PLINTHAR_ROOT wins with trailing slashes dropped
// ("/srv/plinthar//" gives "/srv/plinthar"); when it is empty or unset, root gets
// /var/lib/plinthar, and other users get an absolute XDG_DATA_HOME plus "plinthar", or
// HOME/.local/share/plinthar when XDG_DATA_HOME is unset or relative.
TEST(MachineRootTest, ComesFromTheEnvironmentOrTheUser) {
    struct Case {
        std::optional<std::string> Root, Xdg, Home;
        std::string ForRoot, ForOthers;
    } cases[] = {
        {"/srv/plinthar", "/x", "/home/u", "/srv/plinthar", "/srv/plinthar"},
        {"/srv/plinthar//", std::nullopt, "/home/u", "/srv/plinthar", "/srv/plinthar"},
        {"", "/data", "/home/u", "/var/lib/plinthar", "/data/plinthar"},
        {std::nullopt, "/data/", "/home/u", "/var/lib/plinthar", "/data/plinthar"},
        {std::nullopt, std::nullopt, "/home/u", "/var/lib/plinthar", "/home/u/.local/share/plinthar"},
        {std::nullopt, "relative/is/ignored", "/home/u", "/var/lib/plinthar", "/home/u/.local/share/plinthar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Root.value_or("(unset)") + " " + c.Xdg.value_or("(unset)"));
        ScopedEnv root("PLINTHAR_ROOT", c.Root), xdg("XDG_DATA_HOME", c.Xdg), home("HOME", c.Home);
        // Only one column is checked per run, picked by the effective user id, so running as root
        // and as another user each covers half the table.
        EXPECT_EQ(MachineRoot(), geteuid() == 0 ? c.ForRoot : c.ForOthers);
    }
}

TEST(MachineRootTest, ShellFoldersSitUnderTheRoot) {
    ScopedEnv root("PLINTHAR_ROOT", "/r");
    const std::string user = UserName();
    ASSERT_FALSE(user.empty());
    EXPECT_EQ(SpecialFolderPath(CSIDL_COMMON_APPDATA), "/r/ProgramData");
    EXPECT_EQ(SpecialFolderPath(CSIDL_APPDATA), "/r/Users/" + user + "/AppData/Roaming");
    EXPECT_EQ(SpecialFolderPath(CSIDL_LOCAL_APPDATA), "/r/Users/" + user + "/AppData/Local");
    EXPECT_EQ(SpecialFolderPath(CSIDL_PERSONAL), "/r/Users/" + user + "/Documents");
    // A folder id of 0 matches none of the known ones and gives an empty path.
    EXPECT_EQ(SpecialFolderPath(0), "");
}

TEST(MachineRootTest, ProgramPathIsThisProgram) {
    std::string path = ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // ProgramFolder must be exactly the path up to, not including, its last slash.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "platform_tests");
    EXPECT_EQ(ProgramFolder(), path.substr(0, path.rfind('/')));
}
