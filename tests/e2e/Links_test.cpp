// The service as a local user with write access to a folder of its machine root would meet
// it: symbolic links planted where the service opens, creates or replaces its files. None is
// followed; each is refused with a log line naming it, and no file outside the root changes.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/ServiceProcess.h"

using namespace e2e;
using nlohmann::json;

namespace {

namespace fs = std::filesystem;

using testsupport::FileText;

int ModeOf(const std::string& APath) {
    struct stat facts {};
    return lstat(APath.c_str(), &facts) == 0 ? static_cast<int>(facts.st_mode & 07777) : -1;
}

class LinksTest : public ::testing::Test {
protected:
    // The usual umask of a service started by hand: it must not decide the modes.
    void SetUp() override { FSavedMask = umask(022); }
    void TearDown() override { umask(FSavedMask); }

    std::string Url(const std::string& APath) const { return "http://127.0.0.1:" + std::to_string(Port) + APath; }

    // A file outside the machine root that a link points at, with what it holds.
    std::string Victim(const std::string& AName, const std::string& AText = "victim\n") const {
        const std::string path = FOutside / AName;
        std::ofstream(path) << AText;
        return path;
    }
    // Replaces APath (made when missing) by a link to ATarget; the old file is kept beside it.
    static void PlantLink(const std::string& APath, const std::string& ATarget) {
        fs::create_directories(fs::path(APath).parent_path());
        if (fs::exists(fs::symlink_status(APath))) fs::rename(APath, APath + ".kept");
        fs::create_symlink(ATarget, APath);
    }
    static void RemoveLink(const std::string& APath) {
        fs::remove(APath);
        if (fs::exists(APath + ".kept")) fs::rename(APath + ".kept", APath);
    }
    HttpAnswer Post(const std::string& AText) const {
        const json set = json::array({{{"logMessage", AText}, {"sendTo", {"Application/Kept"}}}});
        return Http("POST", Url("/messageset"), set.dump());
    }

    ServiceProcess Service;
    const uint16_t Port = FreeLoopbackPort();
    testsupport::TTempFolder FOutside{"plinthar-links-victims"};
    mode_t FSavedMask = 022;
};

// A store or its number file that is a link refuses the messages as a full disk does: they
// stay queued, the log names the link, and they are stored in order once it is gone.
TEST_F(LinksTest, AStoreOrNumberFileThatIsALinkKeepsItsMessagesQueuedAndIsNamed) {
    Service.WriteConfig(Port, {{"Application", "Kept"}}, 4);
    Service.Start();
    ASSERT_TRUE(Service.WaitForPort(Port)) << Service.LogText();
    ASSERT_EQ(Post("first").Status, 200);
    ASSERT_EQ(Service.WaitForRecords("Application", 1).size(), 1u) << Service.LogText();

    const std::string store = Service.StoreFile("Application");
    const std::string numbers = Service.Root() + "/EventLog/RecordNumbers/Application.last";
    int sent = 1;
    for (const std::string& link : {store, numbers}) {
        SCOPED_TRACE(link);
        const std::string victim = Victim("victim", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n");
        PlantLink(link, victim);
        ASSERT_EQ(Post("while linked " + std::to_string(sent++)).Status, 200);
        EXPECT_TRUE(Eventually([&] {
            return Service.LogText().find(
                       "[Application/Kept] 1 of 1 messages were not written to Windows Event "
                       "Log. Error Code: 40. " +
                       link +
                       ": It is a symbolic link, and links are not followed. They stay queued "
                       "and are tried again in 1000 ms.") != std::string::npos;
        })) << Service.LogText();
        EXPECT_EQ(FileText(victim), "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n");
        RemoveLink(link);
        // Stored at the next try, before the next link is planted.
        ASSERT_EQ(Service.WaitForRecords("Application", static_cast<size_t>(sent)).size(), static_cast<size_t>(sent));
    }
    const auto records = Service.WaitForRecords("Application", 3);
    ASSERT_EQ(records.size(), 3u) << Service.LogText();
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i]["RecordNumber"], i + 1);
    EXPECT_EQ(records[1]["Strings"][0], "while linked 1");
    EXPECT_EQ(records[2]["Strings"][0], "while linked 2");
    EXPECT_EQ(Service.Stop(), 0);
}

// A hive that is a link to a secret file, and a lock that is a dangling link, fail the start
// with a FATAL line naming the link; nothing of the secret reaches the log, and the lock's
// target is not made.
TEST_F(LinksTest, AHiveOrLockThatIsALinkFailsTheStartWithoutQuotingOrMakingItsTarget) {
    const std::string secret = Victim("shadow", "root:$6$secrethash:19000:0:99999:7:::\n");
    const std::string made = FOutside / "made-by-lock";
    const std::string hive = "/Registry/HKEY_LOCAL_MACHINE.reg";
    const std::string notFollowed = "It is a symbolic link, and links are not followed";
    const struct {
        std::string Link, Target, Fatal;  // the link and the FATAL text after the machine root
    } cases[] = {
        {hive, secret, hive + " does not read: " + notFollowed},
        {hive + ".lock", made, hive + ".lock does not open: " + notFollowed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Link);
        ServiceProcess service;
        service.WriteConfig(Port, {{"Application", "Kept"}}, 4);
        const std::string link = service.Root() + c.Link;
        PlantLink(link, c.Target);
        service.Start();
        EXPECT_EQ(service.WaitForExit(), 1);
        const std::string log = service.LogText();
        const std::string what = c.Link == hive ? "hive " : "lock ";
        EXPECT_NE(
            log.find(" FATAL - Plinthar manager failed to start: The registry " + what + service.Root() + c.Fatal),
            std::string::npos)
            << log;
        EXPECT_EQ(log.find("secrethash"), std::string::npos) << log;
        EXPECT_TRUE(fs::is_symlink(link));
    }
    EXPECT_EQ(FileText(secret), "root:$6$secrethash:19000:0:99999:7:::\n");
    EXPECT_FALSE(fs::exists(made));
}

// The log, a link to a file outside: never appended to. The service runs all the same, and
// writes its log once the link is gone, with mode 0600.
TEST_F(LinksTest, ALogThatIsALinkIsNeverAppendedTo) {
    const std::string victim = Victim("log");
    PlantLink(Service.LogFile(), victim);
    Service.WriteConfig(Port, {{"Application", "Kept"}}, 4);
    Service.Start();
    ASSERT_TRUE(Service.WaitForPort(Port));
    ASSERT_EQ(Post("logged nowhere").Status, 200);
    ASSERT_EQ(Service.WaitForRecords("Application", 1).size(), 1u);
    RemoveLink(Service.LogFile());
    EXPECT_TRUE(Eventually([&] { return fs::exists(Service.LogFile()); }));
    EXPECT_EQ(Service.Stop(), 0);
    EXPECT_EQ(FileText(victim), "victim\n");
    const std::string log = Service.LogText();
    EXPECT_NE(log.find("FATAL - Exception In Log processing: Cannot open file \"" + Service.LogFile() +
                       "\". It is a symbolic link, and links are not followed"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("So long, and thanks for all the fish!"), std::string::npos);
    EXPECT_EQ(ModeOf(Service.LogFile()), 0600);
}

// The configuration save writes a file of its own beside the configuration (never through a
// link planted at a name an earlier version would have used: "<file>.new-<thread id>",
// "<file>.tmp") and leaves a regular file of mode 0600, whatever the umask; the log is 0600
// as well, and the stores and the hive keep the modes their readers need.
TEST_F(LinksTest, TheConfigurationSaveWritesNoLinkAndLeavesAPrivateFile) {
    Service.WriteConfig(Port, {{"Application", "Kept"}}, 4);
    Service.Start();
    ASSERT_TRUE(Service.WaitForPort(Port));
    ASSERT_EQ(Post("one").Status, 200);
    ASSERT_EQ(Service.WaitForRecords("Application", 1).size(), 1u);

    const std::string config = Service.ConfigFile();
    const std::string victim = Victim("config-victim");
    chmod(victim.c_str(), 0644);
    // Thread ids are process ids: links at the names of the next thousand threads.
    std::ifstream lastPid("/proc/sys/kernel/ns_last_pid");
    pid_t next = 0;
    lastPid >> next;
    for (pid_t id = next; id < next + 1000; ++id) fs::create_symlink(victim, config + ".new-" + std::to_string(id));
    fs::create_symlink(victim, config + ".tmp");

    HttpAnswer current = Http("GET", Url("/config"));
    ASSERT_EQ(current.Status, 200);
    json changed = json::parse(current.Body);
    changed["logLevel"] = 3;
    ASSERT_EQ(Http("PUT", Url("/config"), changed.dump()).Status, 200);
    EXPECT_TRUE(Service.WaitForPort(Port));
    EXPECT_TRUE(Eventually([&] { return FileText(config).find("LogLevel=\"3\"") != std::string::npos; }));

    EXPECT_EQ(FileText(victim), "victim\n");
    EXPECT_EQ(ModeOf(victim), 0644);
    EXPECT_FALSE(fs::is_symlink(config));
    EXPECT_EQ(ModeOf(config), 0600);
    EXPECT_EQ(ModeOf(Service.LogFile()), 0600);
    EXPECT_EQ(ModeOf(Service.StoreFile("Application")), 0644);
    EXPECT_EQ(ModeOf(Service.Root() + "/Registry/HKEY_LOCAL_MACHINE.reg"), 0644);
    EXPECT_EQ(Service.Stop(), 0);
}

}  // namespace
