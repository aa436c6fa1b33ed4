// The writer service program.
//
//   PlintharService                  runs the service in the foreground (SIGTERM/SIGINT stop it)
//   PlintharService /INSTALL         registers the service; /UNINSTALL removes it; /SILENT quiet
#include <clocale>
#include <cstdio>
#include <string>

#include "core/FileLogger.h"
#include "platform/CrashReport.h"
#include "platform/DescriptorLimit.h"
#include "platform/MachineRoot.h"
#include "platform/ServiceControl.h"
#include "service/ServiceMain.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    plat::InstallCrashReport();

    const plat::ServiceSwitches switches = plat::ParseServiceSwitches(argc, argv);
    if (switches.Install || switches.Uninstall) {
        const plat::ServiceDefinition service{TMurlPlintharSvc::Name, TMurlPlintharSvc::DisplayName,
                                              plat::ProgramPath()};
        std::string error;
        const bool done =
            switches.Install ? plat::InstallService(service, error) : plat::UninstallService(service, error);
        if (!done) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        if (!switches.Silent)
            std::printf("Service %s %s\n", service.Name.c_str(), switches.Install ? "installed" : "uninstalled");
        return 0;
    }

    // Every writer and every connection holds descriptors; take all the system grants.
    plat::RaiseDescriptorLimit();
    TMurlPlintharSvc service;
    const int exitCode = plat::RunService(service.GetServiceController());
    // Let the lines still queued, the farewell among them, reach the log file.
    TFileLogger::CloseLog();
    return exitCode;
}
