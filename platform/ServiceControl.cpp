#include "platform/ServiceControl.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/FileReplace.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "platform/SysError.h"

namespace plat {
namespace {

constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr int kUnitDescriptorLimit = 65536;

bool SwitchIs(const char* AArg, const char* AName) {
    return (AArg[0] == '/' || AArg[0] == '-') && strcasecmp(AArg + 1, AName) == 0;
}

// A value of a systemd unit line: quoted, with the characters systemd treats specially
// escaped ("/opt/my app/x" -> "\"/opt/my app/x\"", "%" -> "%%").
std::string UnitQuoted(const std::string& AValue) {
    std::string quoted = "\"";
    for (char c : AValue) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

std::string UnitText(const ServiceDefinition& AService) {
    std::string text =
        "[Unit]\nDescription=" + AService.DisplayName + "\nAfter=network.target\n\n[Service]\nType=simple\n";
    // The service keeps its machine state under the root it was installed with.
    if (const char* root = std::getenv("PLINTHAR_ROOT"); root != nullptr && *root != '\0') {
        text += "Environment=" + UnitQuoted(std::string("PLINTHAR_ROOT=") + root) + "\n";
    }
    text += "ExecStart=" + UnitQuoted(AService.ProgramPath) + "\n";
    // Each writer and each connection holds descriptors of its own; the soft limit of
    // 1,024 that systemd would give otherwise runs out at about 250 event sources.
    text += "LimitNOFILE=" + std::to_string(kUnitDescriptorLimit) + "\n\n[Install]\nWantedBy=multi-user.target\n";
    return text;
}

std::string UnitFile(const ServiceDefinition& AService) {
    return SystemdUnitFolder() + "/" + AService.Name + ".service";
}

bool IsFolder(const std::string& APath) {
    struct stat st {};
    return ::stat(APath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes the file whole or not at all (platform/FileReplace.h: a new file, then rename);
// a unit file is read by systemd and every user, as the system's own units are.
bool WriteFileAtomically(const std::string& APath, const std::string& AText, std::string& AError) {
    if (const int error = ReplaceFileContent(APath, AText, 0644); error != 0) {
        AError = "Cannot write " + APath + ": " + SysErrorMessage(error);
        return false;
    }
    return true;
}

}  // namespace

ServiceSwitches ParseServiceSwitches(int argc, const char* const* argv) {
    ServiceSwitches switches;
    for (int i = 1; i < argc; ++i) {
        if (SwitchIs(argv[i], "INSTALL")) switches.Install = true;
        if (SwitchIs(argv[i], "UNINSTALL")) switches.Uninstall = true;
        if (SwitchIs(argv[i], "SILENT")) switches.Silent = true;
    }
    return switches;
}

std::string SystemdUnitFolder() {
    const char* folder = std::getenv("PLINTHAR_SYSTEMD_DIR");
    return folder != nullptr && *folder != '\0' ? folder : "/etc/systemd/system";
}

bool InstallService(const ServiceDefinition& AService, std::string& AError) {
    const std::string key = kServicesKey + AService.Name;
    const bool registered = RegWriteString(RegHive::LocalMachine, key, "DisplayName", AService.DisplayName) &&
                            RegWriteString(RegHive::LocalMachine, key, "ImagePath", AService.ProgramPath) &&
                            RegWriteDword(RegHive::LocalMachine, key, "Start", 2) &&
                            RegWriteDword(RegHive::LocalMachine, key, "Type", 0x10) &&
                            RegWriteDword(RegHive::LocalMachine, key, "ErrorControl", 1);
    if (!registered) {
        AError = "Cannot register the service under HKEY_LOCAL_MACHINE\\" + key + ": " + SysErrorMessage(LastError());
        return false;
    }
    if (IsFolder(SystemdUnitFolder()) && !WriteFileAtomically(UnitFile(AService), UnitText(AService), AError)) {
        return false;
    }
    return true;
}

bool UninstallService(const ServiceDefinition& AService, std::string& AError) {
    const std::string key = kServicesKey + AService.Name;
    if (!RegDeleteKey(RegHive::LocalMachine, key)) {
        const int error = LastError();
        AError = error == ENOENT ? "The service " + AService.Name + " is not installed"
                                 : "Cannot remove HKEY_LOCAL_MACHINE\\" + key + ": " + SysErrorMessage(error);
        return false;
    }
    const std::string unit = UnitFile(AService);
    if (::unlink(unit.c_str()) != 0 && errno != ENOENT) {
        AError = "Cannot remove " + unit + ": " + SysErrorMessage(errno);
        return false;
    }
    return true;
}

int RunService(const ServiceHandlers& AHandlers) {
    // The stop controls are taken by one thread with sigwait; every other thread, also
    // those the service starts, inherits the blocked mask. SIGUSR2 ends the signal thread.
    sigset_t controls;
    sigemptyset(&controls);
    sigaddset(&controls, SIGTERM);
    sigaddset(&controls, SIGINT);
    sigaddset(&controls, SIGUSR2);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &controls, &previous);

    std::mutex stateLock;
    bool running = false;        // Run may be asked to stop
    bool stopRequested = false;  // a stop control came in

    std::thread signalThread([&] {
        for (;;) {
            int signal = 0;
            if (sigwait(&controls, &signal) != 0 || signal == SIGUSR2) return;
            std::lock_guard guard(stateLock);
            stopRequested = true;
            if (running) AHandlers.RequestStop();
        }
    });

    int exitCode = SERVICE_EXIT_OK;
    std::thread serviceThread([&] {
        try {
            AHandlers.Start();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "The service failed to start: %s\n", e.what());
            exitCode = SERVICE_EXIT_START_FAILED;
            return;
        }
        bool stopAlready = false;
        {
            std::lock_guard guard(stateLock);
            running = true;
            stopAlready = stopRequested;
        }
        try {
            if (!stopAlready) AHandlers.Run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "The service ended with an error: %s\n", e.what());
            exitCode = SERVICE_EXIT_FAILED;
        }
        {
            std::lock_guard guard(stateLock);
            running = false;
        }
        try {
            AHandlers.Stop();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "The service failed to stop cleanly: %s\n", e.what());
            exitCode = SERVICE_EXIT_FAILED;
        }
    });
    serviceThread.join();

    pthread_kill(signalThread.native_handle(), SIGUSR2);
    signalThread.join();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return exitCode;
}

}  // namespace plat
