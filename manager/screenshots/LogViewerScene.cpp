// The log viewer over a service log of a start-up and some traffic.
#include "CannedService.h"
#include "Screenshots.h"
#include "core/Format.h"
#include "manager/LogViewer.h"

namespace {

// Builds the canned log text the viewer shows: each entry gets a timestamp and a bracketed hex
// field worked out from its position, and every line ends in CRLF.
std::string ServiceLog() {
    // Adjacent string literals with no comma between them join into one element, so each
    // Resistered Message File entry is a single line.
    const char* texts[] = {
        "INFO  - Application Started. Version: 1.4.2.118",
        "INFO  - How Are You Gentlemen?",
        "INFO  - All Your Base Are Belong To Us!",
        "INFO  - Config file C:/ProgramData/Brevasko/Plinthar/Svc/PlintharSvcConfig.xml successfully loaded",
        "INFO  - Log Level Set To LOG_DEBUG",
        "INFO  - REST Endpoint: 0.0.0.0:4200",
        "INFO  - REST Protocol: HTTP",
        "INFO  - User Name: ",
        "INFO  - Password:",
        "INFO  -   EventSource Count: 3",
        "INFO  -     EventSource[0] ChannelName =     Application",
        "INFO  -     EventSource[0] EventSourceName = Payroll Service",
        "INFO  -     EventSource[1] ChannelName =     Application",
        "INFO  -     EventSource[1] EventSourceName = Order Gateway",
        "INFO  -     EventSource[2] ChannelName =     System",
        "INFO  -     EventSource[2] EventSourceName = Backup Agent",
        "INFO  - Resistered Message File. Channel: Application. Event Source Name: Payroll Service. MessageFile: "
        "/opt/plinthar/bin/PlintharService",
        "INFO  - Resistered Message File. Channel: Application. Event Source Name: Order Gateway. MessageFile: "
        "/opt/plinthar/bin/PlintharService",
        "INFO  - Resistered Message File. Channel: System. Event Source Name: Backup Agent. MessageFile: "
        "/opt/plinthar/bin/PlintharService",
        "INFO  - Plinthar manager started",
        "DEBUG - [EndPoint] Got GET command /Config from 10.20.4.17",
        "DEBUG - [EndPoint] Got new POST command /MessageSet from 10.20.4.17",
        "DEBUG - Got Message Set of 12 messages",
        "DEBUG - Attempt to Write 8 message(s) to Payroll Service event source",
        "DEBUG - [Application/Payroll Service] Wrote 8 messages to Windows Event Log in 1.284  millisconds.",
        "DEBUG - Attempt to Write 4 message(s) to Backup Agent event source",
        "DEBUG - [System/Backup Agent] Wrote 4 messages to Windows Event Log in 0.731  millisconds.",
        "DEBUG - [EndPoint] Got new PUT command /batch from 10.20.4.17",
        "INFO  - Got Batch Nightly Payroll Run of 25 Messages",
        "DEBUG - Batch Nightly Payroll Run sending messages",
        "DEBUG - Attempt to Write 13 message(s) to Payroll Service event source",
        "DEBUG - [Application/Payroll Service] Wrote 13 messages to Windows Event Log in 2.006  millisconds.",
        "DEBUG - Attempt to Write 12 message(s) to Order Gateway event source",
        "DEBUG - [Application/Order Gateway] Wrote 12 messages to Windows Event Log in 1.877  millisconds.",
        "DEBUG - Next Batch Nightly Payroll Run wil be sent in 60000 msec.",
        "DEBUG - [EndPoint] Got GET command /batch from 10.20.4.17",
        "ERROR - Bad Password From 10.20.4.31",
        "DEBUG - Batch Nightly Payroll Run sending messages",
        "DEBUG - Attempt to Write 13 message(s) to Payroll Service event source",
        "DEBUG - [Application/Payroll Service] Wrote 13 messages to Windows Event Log in 1.912  millisconds.",
        "DEBUG - Attempt to Write 12 message(s) to Order Gateway event source",
        "DEBUG - [Application/Order Gateway] Wrote 12 messages to Windows Event Log in 1.650  millisconds.",
        "DEBUG - Next Batch Nightly Payroll Run wil be sent in 60000 msec.",
        "DEBUG - [EndPoint] Got GET command /Log from 10.20.4.17",
    };
    std::string log;
    int second = 0;
    for (const char* text : texts) {
        // The clock starts at 09:12:00 and moves two seconds a line; milliseconds are second*137
        // mod 1000, and the hex field cycles through three values from 0x1A2C. For example, the
        // fourth entry has second 6, giving 09:12:06.822 [0x00001A2C], and the last of the 44 has
        // second 86, giving 09:13:26.782 [0x00001A2E].
        log += Format("2026-Dec-16 09:%.2d:%.2d.%.3d [0x%.8X] %s\r\n", 12 + second / 60, second % 60,
                      (second * 137) % 1000, static_cast<uint32_t>(0x1A2C + second % 3), text);
        second += 2;
    }
    return log;
}

// The call runs during static initialization and the bool only gives it a place to happen; the
// anonymous namespace keeps the same name in the other scene files from clashing.
const bool registered = RegisterScene("LogViewer", [](const std::string& AFolder) {
    // Declared before the viewer, so the service is destroyed after it and is still there while
    // the image is taken.
    TCannedService service(ServiceLog());
    // The viewer is pointed at the service's port on the loopback address, with empty strings for
    // its last two arguments.
    TfmLogViewer viewer(nullptr, Format("http://127.0.0.1:%d", service.Port()), "", "");
    SaveWindowImage(viewer, AFolder, "LogViewer");
});

}  // namespace
