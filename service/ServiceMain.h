#pragma once
// The service object: its name and display name, and the start and stop handlers that
// the service host runs on the service thread.
//
//   start:  write the service's "Description" when missing, make the engine, start up
//   run:    serve the engine's control window until the stop control
//   stop:   batch players first, then the engine's shutdown, then the engine itself

#include <memory>

#include "platform/Events.h"
#include "platform/ServiceControl.h"

class TMurlPlintharSvc {
public:
    static constexpr const char* Name = "MurlPlintharSvc";
    static constexpr const char* DisplayName = "Murl Windows Plinthar Service";

    TMurlPlintharSvc() = default;
    TMurlPlintharSvc(const TMurlPlintharSvc&) = delete;
    TMurlPlintharSvc& operator=(const TMurlPlintharSvc&) = delete;

    // Raises when the engine cannot be made or cannot start up: the start has failed.
    void ServiceStart();
    void ServiceStop();

    // The handlers the service host calls (the service controller).
    plat::ServiceHandlers GetServiceController();

private:
    // The service thread's message loop: the engine's control window until WM_QUIT.
    void ServeControlWindow();
    void RequestStop();

    plat::ManualResetEvent FStopRequested;
};
