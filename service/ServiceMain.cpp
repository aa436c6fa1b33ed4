#include "service/ServiceMain.h"

#include <exception>

#include "core/FileLogger.h"
#include "core/Format.h"
#include "platform/ControlWindow.h"
#include "platform/Registry.h"
#include "service/EventLogBatchList.h"
#include "service/PlintharManager.h"
#include "service/ServiceState.h"

void TMurlPlintharSvc::ServiceStart() {
    // A description that cannot be written does not stop the service.
    const std::string key = std::string("SYSTEM\\CurrentControlSet\\Services\\") + Name;
    if (!plat::RegValueExists(plat::RegHive::LocalMachine, key, "Description"))
        plat::RegWriteString(plat::RegHive::LocalMachine, key, "Description", "Windows Plinthar Endpoint");

    Engine = std::make_unique<TPlintharManager>();
    try {
        if (Engine->StartUp())
            LogInfo("Plinthar manager started");
        else
            LogFatal("Plinthar manager failed to start");  // the service runs on without its endpoint
    } catch (const std::exception& e) {
        LogFatal("Plinthar manager failed to start: %s", e.what());
        // The start has failed: release what the engine made before the error leaves.
        Engine->ShutDown();
        Engine.reset();
        throw;
    }
}

void TMurlPlintharSvc::ServiceStop() {
    BatchList().ClearAll();
    if (Engine) Engine->ShutDown();
    LogInfo("Plinthar manager stopped");
    BatchList().ClearAll();  // a batch that a request started before the endpoint stopped
    Engine.reset();
    LogInfo("So long, and thanks for all the fish!");
}

void TMurlPlintharSvc::ServeControlWindow() {
    plat::ControlWindow* window = Engine ? Engine->Window() : nullptr;
    if (window == nullptr) {
        FStopRequested.Wait(plat::INFINITE);
        return;
    }
    plat::MSG message;
    while (!FStopRequested.IsSet()) {
        if (!window->GetMessage(message, plat::INFINITE)) continue;
        if (message.message == plat::WM_QUIT) break;
        window->DispatchMessage(message);  // an error here ends the service
    }
}

void TMurlPlintharSvc::RequestStop() {
    FStopRequested.Set();
    if (ControlWindow != 0) plat::PostMessage(ControlWindow, plat::WM_QUIT, 0, 0);
}

plat::ServiceHandlers TMurlPlintharSvc::GetServiceController() {
    return plat::ServiceHandlers{
        [this] { ServiceStart(); },
        [this] { ServeControlWindow(); },
        [this] { RequestStop(); },
        [this] { ServiceStop(); },
    };
}
