#pragma once
// A stand-in for the writer service in screenshot scenes whose windows fetch
// what they show when they are made: it listens on 127.0.0.1 and a free port
// and answers every request with status 200 and the same body.
//
//   TCannedService service(config.AsJsonString());
//   TfmPlintharSvcConfigEdit editor(nullptr, "http://127.0.0.1", "", "", service.Port());

#include <cstdint>
#include <string>
#include <thread>

class TCannedService {
public:
    explicit TCannedService(std::string ABody);
    ~TCannedService();
    TCannedService(const TCannedService&) = delete;
    TCannedService& operator=(const TCannedService&) = delete;

    uint16_t Port() const { return FPort; }

private:
    void Serve();

    std::string FAnswer;
    int FListener = -1;
    uint16_t FPort = 0;
    std::thread FThread;
};
