#pragma once
// A stand-in for the writer service's REST interface on a loopback port, for
// the console's unit tests: it answers each request with the status and body
// set for its method and target, and records what it was sent.
//
//   TFakeWriterService service;
//   service.Answer("GET", "/Config", 200, R"({"eventSources":[]})");
//   ... the console sends GET http://127.0.0.1:<service.Port()>/Config ...
//   EXPECT_EQ(service.Requests().at(0).Method, "GET");
// An unanswered target gets 404.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace manager_test {

class TFakeWriterService {
public:
    struct TRequest {
        std::string Method;
        std::string Target;
        std::string Authorization;
        std::string Body;
    };

    TFakeWriterService();
    ~TFakeWriterService();
    TFakeWriterService(const TFakeWriterService&) = delete;
    TFakeWriterService& operator=(const TFakeWriterService&) = delete;

    uint16_t Port() const { return FPort; }
    void Answer(const std::string& AMethod, const std::string& ATarget, int AStatus, const std::string& ABody);
    std::vector<TRequest> Requests() const;
    void ClearRequests();

private:
    void Serve();
    void HandleConnection(int ASocket);

    struct TAnswer {
        int Status;
        std::string Body;
    };

    int FListener = -1;
    uint16_t FPort = 0;
    mutable std::mutex FLock;
    std::map<std::pair<std::string, std::string>, TAnswer> FAnswers;  // under FLock
    std::vector<TRequest> FRequests;                                    // under FLock
    std::thread FThread;
};

}  // namespace manager_test
