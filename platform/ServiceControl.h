#pragma once
// The service framework and the service control manager, as one program needs them.
//
//   PlintharService /INSTALL          registers the service (registry key + systemd unit)
//   PlintharService -uninstall -SILENT removes it without printing the result
//   PlintharService                   runs the service in the foreground until SIGTERM/SIGINT
//
// Registration writes HKLM\SYSTEM\CurrentControlSet\Services\<name> with DisplayName,
// ImagePath, Start = 2 (automatic), Type = 0x10 (own process) and ErrorControl = 1, and,
// when ${PLINTHAR_SYSTEMD_DIR:-/etc/systemd/system} exists, the unit <name>.service there,
// so that `systemctl start <name>` runs the program, with LimitNOFILE=65536.
//
// Running: one service thread runs the start handler, then the service's message loop;
// the stop control (SIGTERM or SIGINT) asks that loop to return and the service thread
// then runs the stop handler. The process's exit code tells how it went.
#include <functional>
#include <string>

namespace plat {

struct ServiceSwitches {
    bool Install = false;
    bool Uninstall = false;
    bool Silent = false;
};

// Reads "INSTALL", "UNINSTALL" and "SILENT" as /X or -X, without regard to case;
// other arguments are ignored.
ServiceSwitches ParseServiceSwitches(int argc, const char* const* argv);

struct ServiceDefinition {
    std::string Name;  // the key name and the systemd unit's name
    std::string DisplayName;
    std::string ProgramPath;  // full path of the program that runs the service
};

// The folder that receives the systemd unit (whether or not it exists).
std::string SystemdUnitFolder();

// Both return true on success; on failure AError says what went wrong.
bool InstallService(const ServiceDefinition& AService, std::string& AError);
bool UninstallService(const ServiceDefinition& AService, std::string& AError);

// What a service supplies to the host. Every handler runs on the service thread except
// RequestStop, which the host calls from its signal thread once Start has returned.
struct ServiceHandlers {
    std::function<void()> Start;        // an exception fails the start
    std::function<void()> Run;          // the message loop; returns when asked to stop
    std::function<void()> RequestStop;  // makes Run return soon; must not block
    std::function<void()> Stop;
};

// Exit codes of RunService.
constexpr int SERVICE_EXIT_OK = 0;
constexpr int SERVICE_EXIT_START_FAILED = 1;
constexpr int SERVICE_EXIT_FAILED = 2;  // the message loop ended with an error

// Runs the service in the foreground and returns the process's exit code: 0 after a clean
// stop, SERVICE_EXIT_START_FAILED when Start raised, SERVICE_EXIT_FAILED when Run raised
// (Stop still runs then, so that nothing is left behind). Errors are reported on stderr.
int RunService(const ServiceHandlers& AHandlers);

}  // namespace plat
