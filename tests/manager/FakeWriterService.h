#pragma once
// A stand-in for the writer service's REST interface on a loopback port, for
// the console's unit tests: it answers each request with the status and body
// set for its method and target, and records what it was sent.
//
//   TFakeWriterService service;
//   service.Answer("GET", "/Config", 200, R"({"eventSources":[]})");
//   ... the console sends GET http://127.0.0.1:<service.Port()>/Config ...
//   EXPECT_EQ(service.Requests().at(0).Method, "GET");
// An unanswered target gets 404. The loopback server beneath is the tests' shared one.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/LoopbackHttpServer.h"

namespace manager_test {

class TFakeWriterService {
public:
    using TRequest = testsupport::TLoopbackHttpServer::TRequest;

    TFakeWriterService();
    TFakeWriterService(const TFakeWriterService&) = delete;
    TFakeWriterService& operator=(const TFakeWriterService&) = delete;

    uint16_t Port() const { return FServer.Port(); }
    void Answer(const std::string& AMethod, const std::string& ATarget, int AStatus, const std::string& ABody);
    std::vector<TRequest> Requests() const;
    void ClearRequests();

private:
    std::string AnswerTo(const TRequest& ARequest);

    struct TAnswer {
        int Status;
        std::string Body;
    };

    mutable std::mutex FLock;
    std::map<std::pair<std::string, std::string>, TAnswer> FAnswers;  // under FLock
    std::vector<TRequest> FRequests;                                  // under FLock
    testsupport::TLoopbackHttpServer FServer;                         // last: stopped before the answers go
};

}  // namespace manager_test
