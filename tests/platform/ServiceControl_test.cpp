/*
 * Tests the service layer in three parts. ParseServiceSwitches reads command-line switches.
 * InstallService and UninstallService write and remove a key under the local machine hive and a
 * systemd unit file. RunService drives the start, run, stop-request and stop handlers. The install
 * fixture points PLINTHAR_ROOT and PLINTHAR_SYSTEMD_DIR at fresh temporary folders, so each test
 * starts with nothing installed and can read the unit back. The RunService tests send real signals
 * to their own process to act as the stop control.
 */
#include "platform/ServiceControl.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "PlatformTestSupport.h"
#include "platform/Events.h"
#include "platform/Registry.h"

using namespace plat;

namespace {

// One argument list, with the three flags ParseServiceSwitches must report for it.
struct SwitchCase {
    std::vector<const char*> Args;
    bool Install, Uninstall, Silent;
};

TEST(ServiceSwitchesTest, AcceptsSlashOrDashInAnyCase) {
    // A switch is one '/' or '-' followed by the whole word in any case. A bare word or a doubled
    // '-' is not a switch, and a longer word such as INSTALLED is not matched as a prefix.
    const SwitchCase cases[] = {
        {{}, false, false, false},
        {{"/INSTALL"}, true, false, false},
        {{"-install"}, true, false, false},
        {{"/Uninstall", "-SiLeNt"}, false, true, true},
        {{"INSTALL"}, false, false, false},    // no switch character: an argument
        {{"--install"}, false, false, false},  // only one switch character
        {{"/INSTALLED", "/silently"}, false, false, false},
    };
    for (const SwitchCase& c : cases) {
        // argv[0] holds a program name, as a real command line does, so only the case's own
        // arguments can count as switches.
        std::vector<const char*> argv{"PlintharService"};
        argv.insert(argv.end(), c.Args.begin(), c.Args.end());
        const ServiceSwitches s = ParseServiceSwitches(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(s.Install, c.Install) << (c.Args.empty() ? "" : c.Args[0]);
        EXPECT_EQ(s.Uninstall, c.Uninstall) << (c.Args.empty() ? "" : c.Args[0]);
        EXPECT_EQ(s.Silent, c.Silent) << (c.Args.empty() ? "" : c.Args[0]);
    }
}

// Members are built in declaration order, so both temporary folders exist before the ScopedEnv
// members point the environment at them.
class ServiceInstallTest : public ::testing::Test {
protected:
    testsupport::TTempFolder Root;
    testsupport::TTempFolder Units;
    plat_test::ScopedEnv RootEnv{"PLINTHAR_ROOT", Root.Path()};
    plat_test::ScopedEnv UnitEnv{"PLINTHAR_SYSTEMD_DIR", Units.Path()};
    // The image path holds a space, which the unit's ExecStart line must quote.
    const ServiceDefinition Service{"TestSvc", "Test Service", "/opt/test dir/TestSvc"};
    const std::string Key = "SYSTEM\\CurrentControlSet\\Services\\TestSvc";

    std::string UnitText() const {
        std::ifstream in(Units / "TestSvc.service");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(ServiceInstallTest, InstallRegistersTheServiceAndItsUnit) {
    std::string error;
    ASSERT_TRUE(InstallService(Service, error)) << error;

    EXPECT_EQ(RegReadValue(RegHive::LocalMachine, Key, "DisplayName")->Text, "Test Service");
    EXPECT_EQ(RegReadValue(RegHive::LocalMachine, Key, "ImagePath")->Text, "/opt/test dir/TestSvc");
    EXPECT_EQ(RegReadValue(RegHive::LocalMachine, Key, "Start")->Dword, 2u);
    EXPECT_EQ(RegReadValue(RegHive::LocalMachine, Key, "Type")->Dword, 0x10u);
    EXPECT_EQ(RegReadValue(RegHive::LocalMachine, Key, "ErrorControl")->Dword, 1u);

    const std::string unit = UnitText();
    EXPECT_NE(unit.find("ExecStart=\"/opt/test dir/TestSvc\"\n"), std::string::npos) << unit;
    // The unit hands the service the same PLINTHAR_ROOT the installer saw.
    EXPECT_NE(unit.find("Environment=\"PLINTHAR_ROOT=" + Root.Path().string() + "\"\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("WantedBy=multi-user.target"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nLimitNOFILE=65536\n"), std::string::npos) << unit;
}

TEST_F(ServiceInstallTest, UninstallRemovesBothAndFailsWhenNotInstalled) {
    std::string error;
    ASSERT_TRUE(InstallService(Service, error)) << error;
    ASSERT_TRUE(UninstallService(Service, error)) << error;
    EXPECT_FALSE(RegKeyExists(RegHive::LocalMachine, Key));
    EXPECT_FALSE(std::filesystem::exists(Units / "TestSvc.service"));

    // The second uninstall finds nothing left and names the service in its error.
    EXPECT_FALSE(UninstallService(Service, error));
    EXPECT_EQ(error, "The service TestSvc is not installed");
}

TEST_F(ServiceInstallTest, WithoutASystemdFolderOnlyTheRegistryIsWritten) {
    // This overrides the fixture's unit folder with a path that does not exist. The installer must
    // succeed with the registry part alone and must not create the folder.
    plat_test::ScopedEnv missing{"PLINTHAR_SYSTEMD_DIR", Units / "absent"};
    std::string error;
    ASSERT_TRUE(InstallService(Service, error)) << error;
    EXPECT_TRUE(RegKeyExists(RegHive::LocalMachine, Key));
    EXPECT_FALSE(std::filesystem::exists(Units / "absent"));
    EXPECT_TRUE(UninstallService(Service, error)) << error;
}

// A service whose message loop waits on an event that RequestStop sets.
struct RecordingService {
    // The start, run and stop handlers append here in the order RunService calls them. The
    // stop-request handler only sets StopAsked, so Calls shows whether the final stop ran.
    std::vector<std::string> Calls;
    ManualResetEvent StopAsked;
    std::atomic<bool> StartFails{false};
    std::atomic<bool> RunFails{false};

    ServiceHandlers Handlers() {
        // The handlers are given in the order ServiceHandlers takes them: the third sets StopAsked
        // as the stop request, and the fourth records the final stop.
        return ServiceHandlers{
            [this] {
                Calls.push_back("Start");
                if (StartFails) throw std::runtime_error("no configuration");
            },
            [this] {
                Calls.push_back("Run");
                if (RunFails) throw std::runtime_error("reload failed");
                ::kill(::getpid(), SIGTERM);  // the stop control
                // Run can return only after the SIGTERM has reached the stop-request handler and
                // set this event.
                StopAsked.Wait(INFINITE);
            },
            [this] { StopAsked.Set(); },
            [this] { Calls.push_back("Stop"); },
        };
    }
};

TEST(RunServiceTest, TheStopControlEndsTheLoopAndRunsTheStopHandler) {
    RecordingService service;
    EXPECT_EQ(RunService(service.Handlers()), SERVICE_EXIT_OK);
    EXPECT_EQ(service.Calls, (std::vector<std::string>{"Start", "Run", "Stop"}));
}

TEST(RunServiceTest, AFailedStartRunsNothingElse) {
    RecordingService service;
    service.StartFails = true;
    // A throwing start gives SERVICE_EXIT_START_FAILED, and neither Run nor Stop is recorded.
    EXPECT_EQ(RunService(service.Handlers()), SERVICE_EXIT_START_FAILED);
    EXPECT_EQ(service.Calls, (std::vector<std::string>{"Start"}));
}

TEST(RunServiceTest, ALoopErrorStillRunsTheStopHandler) {
    RecordingService service;
    service.RunFails = true;
    // A throwing run handler makes the exit code SERVICE_EXIT_FAILED, yet Stop is still recorded
    // after it.
    EXPECT_EQ(RunService(service.Handlers()), SERVICE_EXIT_FAILED);
    EXPECT_EQ(service.Calls, (std::vector<std::string>{"Start", "Run", "Stop"}));
}

TEST(RunServiceTest, AStopDuringStartSkipsTheLoop) {
    RecordingService service;
    ServiceHandlers handlers = service.Handlers();
    // Only the start handler is replaced. It raises SIGINT, then stays inside Start until the
    // signal is no longer pending, plus 50 ms. The stop request therefore arrives while Start
    // still runs, and RunService must go straight from Start to Stop.
    handlers.Start = [&service] {
        service.Calls.push_back("Start");
        ::kill(::getpid(), SIGINT);
        // Wait until the signal thread has taken the control, while the start still runs.
        sigset_t pending;
        do {
            ::usleep(1000);
            sigpending(&pending);
        } while (sigismember(&pending, SIGINT));
        ::usleep(50 * 1000);
    };
    EXPECT_EQ(RunService(handlers), SERVICE_EXIT_OK);
    EXPECT_EQ(service.Calls, (std::vector<std::string>{"Start", "Stop"}));
}

}  // namespace
