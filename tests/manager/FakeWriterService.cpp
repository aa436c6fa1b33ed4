/*
 * Serves the loopback server's requests from a table of answers keyed by method and target. Each
 * request is recorded under the same mutex that guards the test-side calls. ReasonOf supplies the
 * reason phrase for the status line, and any unlisted status code gets "Error".
 */
#include "FakeWriterService.h"

namespace manager_test {

namespace {

const char* ReasonOf(int AStatus) {
    switch (AStatus) {
        case 200: return "OK";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        default: return "Error";
    }
}

}  // namespace

TFakeWriterService::TFakeWriterService() {
    // The handler captures this; FServer is declared last, so it is destroyed first and stops
    // before the answers and records go.
    FServer.SetHandler([this](const TRequest& ARequest) { return AnswerTo(ARequest); });
}

void TFakeWriterService::Answer(const std::string& AMethod, const std::string& ATarget, int AStatus,
                                const std::string& ABody) {
    std::lock_guard guard(FLock);
    // A second answer for the same method and target replaces the first.
    FAnswers[{AMethod, ATarget}] = {AStatus, ABody};
}

std::vector<TFakeWriterService::TRequest> TFakeWriterService::Requests() const {
    std::lock_guard guard(FLock);
    // Returns a copy, so the test can read it while the server thread keeps appending.
    return FRequests;
}

void TFakeWriterService::ClearRequests() {
    std::lock_guard guard(FLock);
    FRequests.clear();
}

std::string TFakeWriterService::AnswerTo(const TRequest& ARequest) {
    // An unmatched method and target gets 404 with an empty body.
    TAnswer answer{404, ""};
    {
        std::lock_guard guard(FLock);
        FRequests.push_back(ARequest);
        if (const auto found = FAnswers.find({ARequest.Method, ARequest.Target}); found != FAnswers.end())
            answer = found->second;
    }
    // The lock covers only the recording and the lookup; the reply is built after it is released.
    return testsupport::TLoopbackHttpServer::Answer(answer.Status, ReasonOf(answer.Status), "application/json",
                                                    answer.Body);
}

}  // namespace manager_test
