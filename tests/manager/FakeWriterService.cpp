#include "FakeWriterService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <strings.h>

namespace manager_test {

namespace {

// The value of a header in the request head, empty when absent.
std::string HeaderValue(const std::string& AHead, const char* AName)
{
    const std::string name = std::string("\r\n") + AName + ":";
    for (size_t at = 0; (at = AHead.find("\r\n", at)) != std::string::npos; at += 2) {
        if (strncasecmp(AHead.c_str() + at, name.c_str(), name.size()) != 0)
            continue;
        size_t begin = at + name.size();
        while (begin < AHead.size() && AHead[begin] == ' ')
            ++begin;
        return AHead.substr(begin, AHead.find("\r\n", begin) - begin);
    }
    return {};
}

const char* ReasonOf(int AStatus)
{
    switch (AStatus) {
        case 200: return "OK";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        default: return "Error";
    }
}

}  // namespace

TFakeWriterService::TFakeWriterService()
{
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FListener, 16) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the fake service cannot listen");
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
}

TFakeWriterService::~TFakeWriterService()
{
    ::shutdown(FListener, SHUT_RDWR);
    FThread.join();
    ::close(FListener);
}

void TFakeWriterService::Answer(const std::string& AMethod, const std::string& ATarget, int AStatus,
                          const std::string& ABody)
{
    std::lock_guard guard(FLock);
    FAnswers[{AMethod, ATarget}] = {AStatus, ABody};
}

std::vector<TFakeWriterService::TRequest> TFakeWriterService::Requests() const
{
    std::lock_guard guard(FLock);
    return FRequests;
}

void TFakeWriterService::ClearRequests()
{
    std::lock_guard guard(FLock);
    FRequests.clear();
}

void TFakeWriterService::Serve()
{
    for (;;) {
        const int connection = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;  // the listener was shut down
        HandleConnection(connection);
        ::close(connection);
    }
}

void TFakeWriterService::HandleConnection(int ASocket)
{
    // One request per connection: read the head, then the body its length names.
    std::string data;
    char buffer[4096];
    size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = ::recv(ASocket, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        data.append(buffer, static_cast<size_t>(got));
    }
    const std::string head = data.substr(0, headEnd + 2);
    const size_t bodyLength = std::strtoul(HeaderValue(head, "Content-Length").c_str(), nullptr, 10);
    while (data.size() < headEnd + 4 + bodyLength) {
        const ssize_t got = ::recv(ASocket, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        data.append(buffer, static_cast<size_t>(got));
    }

    TRequest request;
    const size_t methodEnd = head.find(' ');
    const size_t targetEnd = head.find(' ', methodEnd + 1);
    request.Method = head.substr(0, methodEnd);
    request.Target = head.substr(methodEnd + 1, targetEnd - methodEnd - 1);
    request.Authorization = HeaderValue(head, "Authorization");
    request.Body = data.substr(headEnd + 4, bodyLength);

    TAnswer answer{404, ""};
    {
        std::lock_guard guard(FLock);
        FRequests.push_back(request);
        if (const auto found = FAnswers.find({request.Method, request.Target}); found != FAnswers.end())
            answer = found->second;
    }
    const std::string response = "HTTP/1.1 " + std::to_string(answer.Status) + " " + ReasonOf(answer.Status) +
                                 "\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(answer.Body.size()) + "\r\nConnection: close\r\n\r\n" + answer.Body;
    for (size_t sent = 0; sent < response.size();) {
        const ssize_t put = ::send(ASocket, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (put <= 0)
            return;
        sent += static_cast<size_t>(put);
    }
}

}  // namespace manager_test
