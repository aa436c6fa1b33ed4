// The service program's REST endpoint against what once ended it or lost its answers: more
// keep-alive clients than it serves at once, and a refused body the client keeps sending.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/ServiceProcess.h"

using namespace e2e;

namespace {

// Many keep-alive clients on one thread, each asking again as soon as its answer is in and
// connecting anew whenever the service closes its connection. Every other one posts a message
// set of one message with a text of its own; the texts answered 200 are kept.
class TKeepAliveCrowd {
public:
    TKeepAliveCrowd(uint16_t APort, size_t AClients) : FPort(APort), FClients(AClients) {}
    ~TKeepAliveCrowd() {
        for (TClient& client : FClients) Close(client);
    }

    // Runs until AAnswers answers have come or ALimit has passed.
    void Run(size_t AAnswers, std::chrono::milliseconds ALimit) {
        for (size_t i = 0; i < FClients.size(); ++i) FClients[i].Posts = i % 2 == 0;
        const auto end = std::chrono::steady_clock::now() + ALimit;
        std::vector<pollfd> polled(FClients.size());
        while (Answers < AAnswers && std::chrono::steady_clock::now() < end) {
            for (size_t i = 0; i < FClients.size(); ++i) {
                TClient& client = FClients[i];
                if (client.Fd < 0) Connect(client, i);
                polled[i] = {client.Fd, static_cast<short>(client.Sent < client.Out.size() ? POLLOUT : POLLIN), 0};
            }
            if (::poll(polled.data(), polled.size(), 100) <= 0) continue;
            for (size_t i = 0; i < FClients.size(); ++i) {
                if (polled[i].revents != 0 && polled[i].fd == FClients[i].Fd) Serve(FClients[i], i);
            }
        }
    }

    size_t Answers = 0;
    std::set<std::string> Stored;  // the texts of message sets answered 200

private:
    struct TClient {
        int Fd = -1;
        bool Posts = false;
        int Serial = 0;
        std::string Text;  // of the message set in flight
        std::string Out;
        size_t Sent = 0;
        std::string In;
    };

    void Connect(TClient& AClient, size_t AIndex) {
        AClient.Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(FPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(AClient.Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
            Close(AClient);
            return;
        }
        Ask(AClient, AIndex);
    }

    void Ask(TClient& AClient, size_t AIndex) {
        AClient.In.clear();
        AClient.Sent = 0;
        if (!AClient.Posts) {
            AClient.Out = "GET /config HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            return;
        }
        AClient.Text = "client " + std::to_string(AIndex) + " set " + std::to_string(++AClient.Serial);
        const std::string body = R"([{"logMessage":")" + AClient.Text + R"(","sendTo":["Application/Sim"]}])";
        AClient.Out =
            "POST /messageset HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    static void Close(TClient& AClient) {
        if (AClient.Fd >= 0) ::close(AClient.Fd);
        AClient.Fd = -1;
    }

    void Serve(TClient& AClient, size_t AIndex) {
        if (AClient.Sent < AClient.Out.size()) {
            const ssize_t sent =
                ::send(AClient.Fd, AClient.Out.data() + AClient.Sent, AClient.Out.size() - AClient.Sent, MSG_NOSIGNAL);
            if (sent < 0 && errno == EAGAIN) return;
            if (sent <= 0) return Close(AClient);
            AClient.Sent += static_cast<size_t>(sent);
            return;
        }
        char data[16384];
        const ssize_t got = ::recv(AClient.Fd, data, sizeof data, 0);
        if (got < 0 && errno == EAGAIN) return;
        if (got <= 0) return Close(AClient);  // a set in flight was not answered: it does not count
        AClient.In.append(data, static_cast<size_t>(got));
        const size_t headEnd = AClient.In.find("\r\n\r\n");
        if (headEnd == std::string::npos) return;
        const size_t length = AClient.In.find("Content-Length: ");
        const size_t bodySize = length == std::string::npos || length > headEnd
                                    ? 0
                                    : std::strtoul(AClient.In.c_str() + length + 16, nullptr, 10);
        if (AClient.In.size() < headEnd + 4 + bodySize) return;
        ++Answers;
        if (AClient.Posts && AClient.In.rfind("HTTP/1.1 200", 0) == 0) Stored.insert(AClient.Text);
        if (AClient.In.find("Connection: close") < headEnd) return Close(AClient);
        Ask(AClient, AIndex);
    }

    const uint16_t FPort;
    std::vector<TClient> FClients;
};

class EndPointSurvivalTest : public ::testing::Test {
protected:
    void SetUp() override {
        Service.WriteConfig(Port, {{"Application", "Sim"}}, 4);
        Service.Start();
        ASSERT_TRUE(Service.WaitForPort(Port)) << Service.LogText();
    }
    std::string Url(const std::string& APath) const { return "http://127.0.0.1:" + std::to_string(Port) + APath; }

    ServiceProcess Service;
    const uint16_t Port = FreeLoopbackPort();
};

// Far more keep-alive clients than the 512 places, each asking again at once: new connections
// keep taking the places of those between two requests, whose waiting times change all the
// while. The service stays up, and every message set it answered 200 is stored.
TEST_F(EndPointSurvivalTest, KeepAliveClientsBeyondTheCapLoseNoAnsweredSet) {
    TKeepAliveCrowd crowd(Port, 1500);
    crowd.Run(30'000, std::chrono::seconds(8));
    EXPECT_GT(crowd.Answers, 0u);
    ASSERT_EQ(Http("GET", Url("/config")).Status, 200) << "the service ended: " << Service.OutputText();
    ASSERT_NE(Service.LogText().find("[EndPoint] 512 connections are open"), std::string::npos)
        << "the crowd never reached the cap";

    const auto records = Service.WaitForRecords("Application", crowd.Stored.size(), std::chrono::seconds(60));
    std::set<std::string> stored;
    for (const auto& record : records) {
        std::string text = record["Message"].get<std::string>();
        if (text.size() >= 2) text.erase(text.size() - 2);  // the line end the writer adds
        stored.insert(text);
    }
    for (const std::string& text : crowd.Stored) EXPECT_TRUE(stored.count(text)) << text << " was answered 200";
    EXPECT_EQ(Service.Stop(), 0);
}

// A client that sends a body over the limit without waiting for a go-ahead (as the console
// does, which sends no "Expect") reads the 413 rather than a reset: the service reads and drops
// the rest of the body before it closes.
TEST_F(EndPointSurvivalTest, AnOversizedBodySentWithoutWaitingGetsIts413) {
    const std::string body(70'000'000, 'a');
    for (int round = 0; round < 3; ++round) {
        const HttpAnswer answer = Http("POST", Url("/messageset"), body, {}, {}, {"Expect:"});
        EXPECT_EQ(answer.Status, 413) << round << ": " << answer.TransportError;
    }
    EXPECT_EQ(Http("GET", Url("/config")).Status, 200);
    EXPECT_EQ(Service.Stop(), 0);
}

}  // namespace
