#pragma once
// A stand-in for the writer service in screenshot scenes whose windows fetch
// what they show when they are made: the tests' loopback server on 127.0.0.1
// and a free port, answering every request with status 200 and the same body.
//
//   TCannedService service(config.AsJsonString());
//   TfmPlintharSvcConfigEdit editor(nullptr, "http://127.0.0.1", "", "", service.Port());

#include <string>

#include "support/LoopbackHttpServer.h"

class TCannedService : public testsupport::TLoopbackHttpServer {
public:
    explicit TCannedService(const std::string& ABody) {
        SetAnswer(Answer(200, "OK", "text/plain; charset=utf-8", ABody));
    }
};
