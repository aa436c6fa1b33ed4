// The REST framing driven by a real client (libcurl) and, for requests no client sends, a raw
// socket; every endpoint listens on a free loopback port, over HTTP or HTTPS.

#include "service/EndPointBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/Exceptions.h"
#include "platform/MachineRoot.h"
#include "service/EndPointListenSettings.h"
#include "tests/service/EndPointTestSupport.h"

using namespace resttest;

namespace {

// Answers with what it was given, so a test sees the request as a handler does; "fail" in a
// body or the path /fail makes the handler raise, with the body in the message.
class TProbeEndPoint : public TEndPointBase {
public:
    TProbeEndPoint(const std::string& AIP, uint16_t APort, const std::string& AProtocol, const std::string& ACertFile,
                   const std::string& AKeyFile, const std::string& ARootCertFile, const std::string& AUserName,
                   const std::string& APassword, const TEndPointLimits& ALimits = {})
        : TEndPointBase(AIP, APort, AProtocol, ACertFile, AKeyFile, ARootCertFile, AUserName, APassword, ALimits),
          FMadeWith{AIP, AProtocol, ACertFile, AKeyFile, ARootCertFile, AUserName, APassword} {}
    ~TProbeEndPoint() override { Stop(); }
    std::atomic<int> Calls{0};

    // The same endpoint made anew on its port within ALimits, with the calls counted so far.
    std::unique_ptr<TProbeEndPoint> Remade(const TEndPointLimits& ALimits) const {
        const auto& m = FMadeWith;
        auto remade = std::make_unique<TProbeEndPoint>(m.IP, Port(), m.Protocol, m.CertFile, m.KeyFile, m.RootCertFile,
                                                       m.UserName, m.Password, ALimits);
        remade->Calls = Calls.load();
        return remade;
    }

protected:
    static std::string BodyOf(const TEndPointRequest& ARequest) { return ARequest.Body.value_or("<none>"); }
    void Handle(TEndPointRequest& ARequest, TEndPointResponse& AResponse) override {
        ++Calls;
        switch (ARequest.CommandType) {
            case THTTPCommandType::Get: return AnswerGet(ARequest, AResponse);
            case THTTPCommandType::Post: AResponse.ContentText = "POST " + BodyOf(ARequest); return;
            case THTTPCommandType::Put: {
                const std::string body = BodyOf(ARequest);
                if (body.find("fail") != std::string::npos) throw Exception("Bad value " + body);
                AResponse.ContentText = "PUT " + body;
                return;
            }
            case THTTPCommandType::Delete:
                if (ARequest.Document == "/fail") throw EConvertError("'x' is not a valid integer value");
                return;
            default: ADD_FAILURE() << "no handler is called for " << ARequest.Command;
        }
    }

private:
    static void AnswerGet(const TEndPointRequest& ARequest, TEndPointResponse& AResponse) {
        if (ARequest.Document == "/fail") throw Exception("no such thing");
        if (ARequest.Document == "/big") {
            AResponse.ContentText = std::string(16 * 1024 * 1024, 'b');
            return;
        }
        if (ARequest.Document == "/text") {
            AResponse.ContentText = "Gr\u00fc\u00dfe \u20ac";
            return;
        }
        std::string text = "GET " + ARequest.Document + "|";
        for (const auto& item : ARequest.Params) text += item + ",";
        AResponse.ContentText = text;
    }

    struct {
        std::string IP, Protocol, CertFile, KeyFile, RootCertFile, UserName, Password;
    } FMadeWith;
};

const TCredentials kTester{"tester", "s3cret-Pw"};

// Makes the endpoint anew and starts it, on its port, within limits lowered by AChange.
template <class Change>
void Restart(std::unique_ptr<TProbeEndPoint>& AEndpoint, Change&& AChange) {
    TEndPointLimits limits;
    AChange(limits);
    auto remade = AEndpoint->Remade(limits);
    AEndpoint.reset();
    ASSERT_TRUE(remade->Start());
    AEndpoint = std::move(remade);
}

// Builds and starts a probe endpoint on a free loopback port (a few tries, in case another
// program takes the port in between).
std::unique_ptr<TProbeEndPoint> StartProbe(const std::string& AProtocol, const TTestCertificates* ACerts,
                                           const std::string& AUserName, const std::string& APassword) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto endpoint = std::make_unique<TProbeEndPoint>(
            "127.0.0.1", FreePort(), AProtocol, ACerts ? ACerts->CertFile() : "", ACerts ? ACerts->KeyFile() : "",
            ACerts ? ACerts->CertFile() : "", AUserName, APassword);
        if (endpoint->Start()) return endpoint;
    }
    ADD_FAILURE() << "no endpoint could start";
    return nullptr;
}

// One endpoint per test, over the protocol of the test's parameter, with credentials required.
class EndPointBaseTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        Https = std::string(GetParam()) == "HTTPS";
        Endpoint = StartProbe(GetParam(), &Certs, kTester.UserName, kTester.Password);
        ASSERT_TRUE(Endpoint);
    }
    uint16_t Port() const { return Endpoint->Port(); }
    std::unique_ptr<TRestClient> NewClient() const {
        return std::make_unique<TRestClient>(Https, Port(), Certs.CertFile());
    }

    TLogCapture Log;
    TTestCertificates Certs;
    bool Https = false;
    std::unique_ptr<TProbeEndPoint> Endpoint;
};

INSTANTIATE_TEST_SUITE_P(Protocols, EndPointBaseTest, ::testing::Values("HTTP", "HTTPS"));

TEST_P(EndPointBaseTest, HandsTheRequestToTheHandlerAsSent) {
    auto client = NewClient();
    // The path is not decoded; the query items are, one by one.
    auto reply = client->Get("/batch/A%20B?x=1&textOnly&y=%41+b", kTester);
    ASSERT_EQ(reply.CurlCode, 0) << reply.CurlError;
    EXPECT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Reason, "OK");
    EXPECT_EQ(reply.Body, "GET /batch/A%20B|x=1,textOnly,y=A b,");
    EXPECT_EQ(reply.Header("content-type"), "text/html; charset=ISO-8859-1");
    EXPECT_TRUE(Log.WaitFor("[EndPoint] Got GET command /batch/A%20B from 127.0.0.1"));

    // A body larger than curl sends at once, announced with "Expect: 100-continue".
    const std::string big(200000, 'b');
    reply = client->Request("POST", "/p", big, kTester, {"Expect: 100-continue"});
    EXPECT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Body, "POST " + big);

    // Without a body the handler gets no stream.
    reply = client->Request("PUT", "/p", std::nullopt, kTester);
    EXPECT_EQ(reply.Body, "PUT <none>");
    EXPECT_TRUE(Log.WaitFor("[EndPoint] Got new PUT command /p from 127.0.0.1"));
}

TEST_P(EndPointBaseTest, SendsBodiesInLatin1AndEmptyAnswersWithLengthZero) {
    auto client = NewClient();
    auto reply = client->Get("/text", kTester);
    EXPECT_EQ(reply.Body,
              "Gr\xFC\xDF"
              "e ?");

    reply = client->Request("DELETE", "/x", std::nullopt, kTester);
    EXPECT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Header("content-length"), "0");
    EXPECT_FALSE(reply.HasHeader("content-type"));
    EXPECT_EQ(reply.Body, "");
}

TEST_P(EndPointBaseTest, HeadTraceAndOptionsRunNoHandlerAndUnknownMethodsAnswer404) {
    auto client = NewClient();
    for (const char* method : {"HEAD", "TRACE", "OPTIONS"}) {
        auto reply = client->Request(method, "/config", std::nullopt, kTester);
        ASSERT_EQ(reply.CurlCode, 0) << method << ": " << reply.CurlError;
        EXPECT_EQ(reply.Status, 200) << method;
        EXPECT_EQ(reply.Header("content-length"), "0") << method;
        EXPECT_EQ(reply.Body, "") << method;
    }
    auto reply = client->Request("PATCH", "/config", std::string("{}"), kTester);
    EXPECT_EQ(reply.Status, 404);
    EXPECT_EQ(reply.Header("content-length"), "0");
    EXPECT_EQ(Endpoint->Calls, 0);
    EXPECT_TRUE(Log.WaitFor("[EndPoint] Got HEAD command /config from 127.0.0.1"));
    EXPECT_TRUE(Log.WaitFor("[EndPoint] Got new OPTIONS command /config from 127.0.0.1"));
    EXPECT_TRUE(Log.WaitFor("[EndPoint] Got new PATCH command /config from 127.0.0.1"));
    EXPECT_TRUE(Log.WaitFor("Got PATCH Command [/config]"));
}

TEST_P(EndPointBaseTest, HandlerErrorsAnswer500WithTheMethodAndMessageInTheReasonPhrase) {
    struct TCase {
        const char* Method;
        const char* Target;
        std::optional<std::string> Body;
        const char* Reason;
    };
    const TCase cases[] = {
        {"GET", "/fail", std::nullopt, "[EndPoint] Error processing GET: no such thing"},
        {"PUT", "/p", std::string("fail"), "Exception occurred prcessing Endpoint command PUT: Bad value fail"},
        {"DELETE", "/fail", std::nullopt,
         "Exception occurred prcessing Endpoint command DELETE: 'x' is not a valid integer value"},
    };
    auto client = NewClient();
    for (const auto& c : cases) {
        auto reply = client->Request(c.Method, c.Target, c.Body, kTester);
        EXPECT_EQ(reply.Status, 500) << c.Method;
        EXPECT_EQ(reply.Reason, c.Reason);
        EXPECT_EQ(reply.Body, "") << c.Method;
        EXPECT_EQ(reply.Header("content-length"), "0") << c.Method;
    }
    // The connection and the server go on.
    EXPECT_EQ(client->Get("/after", kTester).Body, "GET /after|");
}

TEST_P(EndPointBaseTest, ControlCharactersOfAnErrorNeverReachTheHeaders) {
    // The message quotes the body; its CR LF would otherwise start a header of the client's choosing.
    auto client = NewClient();
    auto reply = client->Request("PUT", "/p", std::string("{\"a\":\"fail\r\nX-Injected: yes\xC2\x85\r\n\"}"), kTester);
    EXPECT_EQ(reply.Status, 500);
    EXPECT_EQ(reply.Reason,
              "Exception occurred prcessing Endpoint command PUT: Bad value {\"a\":\"fail  X-Injected: yes   \"}");
    EXPECT_FALSE(reply.HasHeader("x-injected"));
    EXPECT_EQ(client->Get("/after", kTester).Status, 200);
}

TEST_P(EndPointBaseTest, ReasonPhrasesAreCutAtACharacterBoundary) {
    auto client = NewClient();
    const std::string prefix = "Exception occurred prcessing Endpoint command PUT: Bad value fail";
    // A body of megabytes that the message quotes: the status line stays one a client can read.
    auto reply = client->Request("PUT", "/p", "fail" + std::string(5'000'000, 'x'), kTester);
    ASSERT_EQ(reply.CurlCode, 0) << reply.CurlError;
    EXPECT_EQ(reply.Status, 500);
    EXPECT_EQ(reply.Reason, prefix + std::string(TEndPointLimits::MaxReasonLength - prefix.size(), 'x'));
    // Two bytes of UTF-8 each, one in Latin-1: the cut counts characters, so none is broken.
    std::string accents;
    for (int i = 0; i < 2000; ++i) accents += "\xC3\xA9";
    reply = client->Request("PUT", "/p", "fail" + accents, kTester);
    EXPECT_EQ(reply.Reason, prefix + std::string(TEndPointLimits::MaxReasonLength - prefix.size(), '\xE9'));
    EXPECT_EQ(client->Get("/after", kTester).Status, 200);
}

TEST_P(EndPointBaseTest, LimitsOfTheServer) {
    auto client = NewClient();
    // A header block beyond Beast's limit (8 KiB).
    auto reply = client->Request("GET", "/x", std::nullopt, kTester, {"X-Big: " + std::string(9000, 'h')});
    EXPECT_EQ(reply.Status, 431);
    EXPECT_EQ(Endpoint->Calls, 0);
    EXPECT_EQ(client->Get("/after", kTester).Status, 200);
}

TEST_P(EndPointBaseTest, ManyClientsAtOnceEachGetTheirOwnAnswers) {
    constexpr int kClients = 8;
    constexpr int kRequests = 15;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            TRestClient client(Https, Port(), Certs.CertFile());
            for (int i = 0; i < kRequests; ++i) {
                const std::string path = "/client/" + std::to_string(t) + "/" + std::to_string(i);
                auto reply = client.Get(path, kTester);
                if (reply.Status == 200 && reply.Body == "GET " + path + "|") ++good;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good, kClients * kRequests);
    EXPECT_EQ(Endpoint->Calls, kClients * kRequests);
}

TEST_P(EndPointBaseTest, IdleAndHalfOpenConnectionsGiveWayToAnOperator) {
    Restart(Endpoint, [](TEndPointLimits& ALimits) { ALimits.MaxConnections = 4; });
    // Silent ones, and ones stuck in their first head or TLS record.
    const std::string half = Https ? std::string("\x16\x03\x01\x00", 4) + "\xA5" : "GET /x HTTP/1.1\r\nHo";
    std::vector<std::unique_ptr<TIdleConnection>> held;
    for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<TIdleConnection>(Port(), i % 2 ? half : ""));
    EXPECT_FALSE(held[0]->ClosedByServer(std::chrono::milliseconds(200)));
    // Each new connection takes the place of the one waiting longest, so the operator's request
    // is answered at once, again and again.
    // The operators keep their connections, so each one needs a place of its own.
    std::vector<std::unique_ptr<TRestClient>> operators;
    for (int i = 0; i < 3; ++i) {
        operators.push_back(NewClient());
        EXPECT_EQ(operators.back()->Get("/x", kTester).Status, 200) << i;
    }
    EXPECT_TRUE(held[0]->ClosedByServer(std::chrono::seconds(10)));
    EXPECT_TRUE(held[1]->ClosedByServer(std::chrono::seconds(10)));
    EXPECT_TRUE(held[2]->ClosedByServer(std::chrono::seconds(10)));
    EXPECT_FALSE(held[3]->ClosedByServer(std::chrono::milliseconds(0)));
    EXPECT_TRUE(Log.WaitFor("ERROR - [EndPoint] 4 connections are open; closing the one waiting longest"));
}

TEST_P(EndPointBaseTest, StopEndsIdleKeepAliveConnections) {
    auto client = NewClient();
    ASSERT_EQ(client->Get("/x", kTester).Status, 200);
    // The client keeps its connection open; stopping must not wait for it to time out.
    Endpoint->Stop();
    EXPECT_FALSE(Endpoint->Started());
    EXPECT_NE(client->Get("/x", kTester).CurlCode, 0);
}

// ---- credentials

struct TCredentialCase {
    const char* Name;
    const char* Protocol;
    const char* UserName;  // configured
    const char* Password;
    std::optional<std::string> Authorization;  // the header sent, none when absent
    long Status;
    const char* LogLine;  // expected error line, "" when none
};

std::string Basic(const std::string& AUser, const std::string& APassword) {
    return "Basic " + Base64(AUser + ":" + APassword);
}

class CredentialsTest : public ::testing::TestWithParam<TCredentialCase> {};

TEST_P(CredentialsTest, ChecksBasicCredentialsExactly) {
    const auto& c = GetParam();
    TLogCapture log;
    TTestCertificates certs;
    auto endpoint = StartProbe(c.Protocol, &certs, c.UserName, c.Password);
    ASSERT_TRUE(endpoint);
    const bool https = std::string(c.Protocol) == "HTTPS" || std::string(c.Protocol) == "https";
    TRestClient client(https, endpoint->Port(), certs.CertFile());
    std::vector<std::string> headers;
    if (c.Authorization) headers.push_back("Authorization: " + *c.Authorization);
    auto reply = client.Request("GET", "/who", std::nullopt, std::nullopt, headers);
    ASSERT_EQ(reply.CurlCode, 0) << reply.CurlError;
    EXPECT_EQ(reply.Status, c.Status);
    if (c.Status == 401) {
        EXPECT_EQ(reply.Header("www-authenticate"), "Basic realm=\"Enter User name and Password\"");
        EXPECT_EQ(reply.Header("content-type"), "text/html; charset=utf-8");
        EXPECT_NE(reply.Body.find("401"), std::string::npos);
        EXPECT_EQ(endpoint->Calls, 0);
        EXPECT_TRUE(log.WaitFor(c.LogLine)) << c.LogLine;
        EXPECT_FALSE(log.Contains("[EndPoint] Got GET"));
    } else {
        EXPECT_EQ(reply.Body, "GET /who|");
    }
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.find("wrong-pw"), std::string::npos) << line;
        EXPECT_EQ(line.find(c.Password[0] ? c.Password : "\x01"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CredentialsTest,
    ::testing::Values(
        TCredentialCase{"HttpWithoutUserNeedsNothing", "HTTP", "", "", std::nullopt, 200, ""},
        TCredentialCase{"HttpWithBlankUserNeedsNothing", "HTTP", " \t ", "blank-pw", std::nullopt, 200, ""},
        TCredentialCase{"HttpWithUserNeedsCredentials", "HTTP", "admin", "pw1", std::nullopt, 401,
                        "ERROR - No AUTH Info From 127.0.0.1"},
        TCredentialCase{"HttpWithUserAndRightCredentials", "HTTP", "admin", "pw1", Basic("admin", "pw1"), 200, ""},
        TCredentialCase{"UserNameCaseCounts", "HTTP", "admin", "pw1", Basic("Admin", "pw1"), 401,
                        "ERROR - Bad User Name Admin From 127.0.0.1"},
        TCredentialCase{"WrongPasswordIsNotLogged", "HTTPS", "admin", "pw1", Basic("admin", "wrong-pw"), 401,
                        "ERROR - Bad Password From 127.0.0.1"},
        TCredentialCase{"OtherSchemeIsNoCredentials", "HTTP", "admin", "pw1", std::string("Bearer abc"), 401,
                        "No AUTH Info From 127.0.0.1"},
        TCredentialCase{"BrokenBase64IsNoCredentials", "HTTP", "admin", "pw1", std::string("Basic *=*"), 401,
                        "No AUTH Info From 127.0.0.1"},
        TCredentialCase{"UserNameWithLineBreakIsLoggedOnOneLine", "HTTP", "admin", "pw1",
                        Basic("ad\r\nFATAL - min", "pw1"), 401, "Bad User Name ad  FATAL - min From 127.0.0.1"},
        TCredentialCase{"HttpsWithoutUserStillNeedsCredentials", "HTTPS", "", "", std::nullopt, 401,
                        "No AUTH Info From 127.0.0.1"},
        TCredentialCase{"HttpsWithoutUserTakesEmptyCredentials", "HTTPS", "", "", Basic("", ""), 200, ""},
        TCredentialCase{"LowerCaseHttpsCounts", "https", "", "", std::nullopt, 401, "No AUTH Info From 127.0.0.1"},
        TCredentialCase{"LowerCaseHttpsWithCredentials", "https", "u", "lower-pw", Basic("u", "lower-pw"), 200, ""}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ---- requests no client sends

class EndPointRawTest : public ::testing::Test {
protected:
    void SetUp() override {
        Endpoint = StartProbe("HTTP", nullptr, "admin", "pw1");
        ASSERT_TRUE(Endpoint);
    }
    TLogCapture Log;
    std::unique_ptr<TProbeEndPoint> Endpoint;
};

TEST_F(EndPointRawTest, RefusesBadCredentialsBeforeReadingTheBody) {
    // The body is announced but never sent: the answer comes from the header alone.
    auto reply = RawExchange(Endpoint->Port(), "PUT /config HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n");
    EXPECT_EQ(reply.Data.rfind("HTTP/1.1 401", 0), 0u) << reply.Data;
    EXPECT_TRUE(reply.Closed);
    EXPECT_EQ(Endpoint->Calls, 0);
}

TEST_F(EndPointRawTest, RefusesAnOversizedBodyUnread) {
    const std::string auth = "Authorization: " + Basic("admin", "pw1") + "\r\n";
    auto reply = RawExchange(Endpoint->Port(),
                             "POST /messageset HTTP/1.1\r\nHost: x\r\n" + auth + "Content-Length: 67108865\r\n\r\n{");
    EXPECT_EQ(reply.Data.rfind("HTTP/1.1 413", 0), 0u) << reply.Data;
    EXPECT_TRUE(reply.Closed);
    EXPECT_EQ(Endpoint->Calls, 0);
}

TEST_F(EndPointRawTest, MalformedRequestClosesOnlyItsConnection) {
    TRestClient client(false, Endpoint->Port());
    const TCredentials admin{"admin", "pw1"};
    ASSERT_EQ(client.Get("/before", admin).Status, 200);
    for (const char* garbage : {"NOT A REQUEST\r\n\r\n", "GET /x HTTP/1.1\r\nHost: x\r\nContent-Length: zz\r\n\r\n",
                                "GET /x HTTP/1.1\r\nBad Header Line\r\n\r\n"}) {
        auto reply = RawExchange(Endpoint->Port(), garbage);
        EXPECT_EQ(reply.Data.rfind("HTTP/1.1 400", 0), 0u) << garbage << " => " << reply.Data;
        EXPECT_TRUE(reply.Closed) << garbage;
    }
    // The kept-alive connection of the other client and new ones still work.
    EXPECT_EQ(client.Get("/after", admin).Body, "GET /after|");
    EXPECT_EQ(TRestClient(false, Endpoint->Port()).Get("/new", admin).Body, "GET /new|");
}

TEST_F(EndPointRawTest, IdleKeepAliveConnectionCloses) {
    Restart(Endpoint, [](TEndPointLimits& ALimits) { ALimits.IdleTimeout = std::chrono::milliseconds(200); });
    const std::string auth = "Authorization: " + Basic("admin", "pw1") + "\r\n";
    // One whole request on a kept-alive connection, then silence.
    auto reply = RawExchange(Endpoint->Port(), "GET /x HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n");
    EXPECT_EQ(reply.Data.rfind("HTTP/1.1 200", 0), 0u) << reply.Data;
    EXPECT_TRUE(reply.Closed);
    // Half a header, then silence.
    reply = RawExchange(Endpoint->Port(), "GET /x HTTP/1.1\r\nHo");
    EXPECT_TRUE(reply.Closed);
    EXPECT_EQ(reply.Data, "");
}

TEST_F(EndPointRawTest, ATimelyFirstHeadIsNeededButAnIdleConnectionKeepsItsTime) {
    Restart(Endpoint, [](TEndPointLimits& ALimits) { ALimits.FirstHeadTimeout = std::chrono::milliseconds(300); });
    const std::string auth = "Authorization: " + Basic("admin", "pw1") + "\r\n";
    TIdleConnection served(Endpoint->Port(), "GET /x HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n");
    TIdleConnection halfHead(Endpoint->Port(), "GET /x HTTP/1.1\r\nHo");
    TIdleConnection silent(Endpoint->Port());
    EXPECT_TRUE(halfHead.ClosedByServer(std::chrono::seconds(20)));
    EXPECT_TRUE(silent.ClosedByServer(std::chrono::seconds(20)));
    // The first request was in time; waiting for the next one has the idle time-out (60 s).
    EXPECT_EQ(served.Receive(std::chrono::seconds(10)).rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_FALSE(served.ClosedByServer(std::chrono::milliseconds(300)));
    EXPECT_EQ(Endpoint->Calls, 1);
}

TEST_F(EndPointRawTest, TransferCodingsOtherThanChunkedAloneAreRefused) {
    const std::string head = "POST /p HTTP/1.1\r\nHost: x\r\nAuthorization: " + Basic("admin", "pw1") + "\r\n";
    const struct {
        const char* Fields;
        const char* Status;
    } cases[] = {
        {"Transfer-Encoding: gzip, chunked\r\n", "HTTP/1.1 501"},
        {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", "HTTP/1.1 501"},
        {"Transfer-Encoding: chunked, identity\r\n", "HTTP/1.1 400"},
        {"Transfer-Encoding: xchunked\r\nContent-Length: 5\r\n", "HTTP/1.1 400"},
        {"Transfer-Encoding: chunked, chunked\r\n", "HTTP/1.1 400"},
    };
    for (const auto& c : cases) {
        auto reply = RawExchange(Endpoint->Port(), head + c.Fields + "\r\n5\r\nhello\r\n0\r\n\r\n");
        EXPECT_EQ(reply.Data.rfind(c.Status, 0), 0u) << c.Fields << " => " << reply.Data;
        EXPECT_TRUE(reply.Closed) << c.Fields;
    }
    EXPECT_EQ(Endpoint->Calls, 0);
    auto reply = RawExchange(Endpoint->Port(), head +
                                                   "Transfer-Encoding: Chunked\r\nConnection: close\r\n\r\n"
                                                   "5\r\nhello\r\n0\r\n\r\n");
    EXPECT_NE(reply.Data.find("POST hello"), std::string::npos) << reply.Data;
}

TEST_F(EndPointRawTest, BodiesHeldAtOnceStayWithinTheBudget) {
    Restart(Endpoint, [](TEndPointLimits& ALimits) {
        ALimits.MaxBodyBytesAtOnce = 1000;
        ALimits.BodyRoomWait = std::chrono::milliseconds(100);
    });
    const std::string head =
        "POST /p HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: " + Basic("admin", "pw1") + "\r\n";
    // A body announced beyond the room is refused unread; a chunked one once it grows past it.
    auto reply = RawExchange(Endpoint->Port(), head + "Content-Length: 1001\r\n\r\n");
    EXPECT_EQ(reply.Data.rfind("HTTP/1.1 503", 0), 0u) << reply.Data;
    EXPECT_TRUE(reply.Closed);
    reply = RawExchange(Endpoint->Port(), head + "Transfer-Encoding: chunked\r\n\r\n1f4\r\n" + std::string(500, 'a') +
                                              "\r\n1f5\r\n" + std::string(501, 'a') + "\r\n0\r\n\r\n");
    EXPECT_EQ(reply.Data.rfind("HTTP/1.1 503", 0), 0u) << reply.Data;
    EXPECT_EQ(Endpoint->Calls, 0);
}

// A body that fits the budget but not beside one already held waits for room: served once the
// other gives its room back, answered 503 when the wait runs out first. The holder asks for
// 100-continue, which the server sends only once the body's room is taken.
TEST_F(EndPointRawTest, ABodyWaitsForRoomThenIsServedOr503) {
    const std::string head =
        "POST /p HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: " + Basic("admin", "pw1") +
        "\r\nContent-Length: 600\r\n";
    const std::string holderBody(600, 'h');
    const std::string waiterBody(600, 'w');
    for (const bool served : {true, false}) {
        SCOPED_TRACE(served ? "room comes in time" : "the wait runs out");
        Restart(Endpoint, [served](TEndPointLimits& ALimits) {
            ALimits.MaxBodyBytesAtOnce = 1000;
            ALimits.BodyRoomWait = served ? std::chrono::milliseconds(20'000) : std::chrono::milliseconds(200);
        });
        TIdleConnection holder(Endpoint->Port(), head + "Expect: 100-continue\r\n\r\n");
        ASSERT_NE(holder.ReceiveUntil("\r\n\r\n", std::chrono::seconds(10)).find("HTTP/1.1 100"), std::string::npos);

        TIdleConnection waiter(Endpoint->Port(), head + "\r\n" + waiterBody);
        if (served) {
            EXPECT_EQ(waiter.Receive(std::chrono::milliseconds(300)), "") << "no room yet";
            holder.Send(holderBody);
            EXPECT_NE(holder.ReceiveUntil("POST " + holderBody, std::chrono::seconds(10)).find("HTTP/1.1 200"),
                      std::string::npos);
            const std::string reply = waiter.ReceiveUntil("POST " + waiterBody, std::chrono::seconds(10));
            EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
            EXPECT_NE(reply.find("POST " + waiterBody), std::string::npos) << reply;
        } else {
            const std::string reply = waiter.ReceiveUntil("\r\n\r\n", std::chrono::seconds(10));
            EXPECT_EQ(reply.rfind("HTTP/1.1 503", 0), 0u) << reply;
            EXPECT_TRUE(waiter.ClosedByServer(std::chrono::seconds(10)));
            // The holder's room was never at stake.
            holder.Send(holderBody);
            EXPECT_NE(holder.ReceiveUntil("POST " + holderBody, std::chrono::seconds(10)).find("HTTP/1.1 200"),
                      std::string::npos);
        }
    }
    EXPECT_EQ(Endpoint->Calls, 3);
}

// Bodies that trickle in hold their places without work once their grace is over: an operator
// takes the place of one of them, while bodies that keep the rate keep theirs.
TEST_F(EndPointRawTest, SlowBodiesGiveWayToAnOperator) {
    Restart(Endpoint, [](TEndPointLimits& ALimits) {
        ALimits.MaxConnections = 4;
        ALimits.BodyRateGrace = std::chrono::milliseconds(200);
        ALimits.BodyRateWindow = std::chrono::seconds(120);
    });
    const TCredentials admin{"admin", "pw1"};
    // The go-ahead shows that the head is read and the body's clock runs.
    const std::string head =
        "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\nExpect: 100-continue\r\n"
        "Authorization: " +
        Basic(admin.UserName, admin.Password) + "\r\n\r\n";
    // 50,000 bytes buy 48 s at 1 KiB/s: such a body stays at work.
    const std::string paced(50'000, 'b');
    std::vector<std::unique_ptr<TIdleConnection>> held;
    // A place an operator leaves is free once its connection has ended: until then a new
    // connection may find every place at work, is closed, and tries again.
    auto hold = [&](const std::string& ABody) {
        for (int attempt = 0; attempt < 500; ++attempt) {
            auto connection = std::make_unique<TIdleConnection>(Endpoint->Port(), head);
            if (connection->ReceiveUntil("\r\n\r\n", std::chrono::seconds(10)).find(" 100 ") != std::string::npos) {
                connection->Send(ABody);
                held.push_back(std::move(connection));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        FAIL() << "no place for a body";
    };
    hold(paced);
    for (int i = 0; i < 3; ++i) hold("a");
    // Each operator (who keeps no connection) gets in once the slow ones are past their grace;
    // until then every place is at work and a new connection is closed. A body at pace then
    // takes the place the operator leaves (or one of a slow body).
    for (int i = 1; i <= 3; ++i) {
        TRestClient client(false, Endpoint->Port());
        long status = 0;
        for (int attempt = 0; attempt < 500 && status != 200; ++attempt) {
            status = client.Request("GET", "/x", std::nullopt, admin, {"Connection: close"}).Status;
            if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(status, 200) << i;
        hold(paced);
    }
    // Four places, four bodies at pace: the slow ones have all given way, none of the others.
    ASSERT_EQ(held.size(), 7u);
    for (size_t i = 1; i <= 3; ++i) EXPECT_TRUE(held[i]->ClosedByServer(std::chrono::seconds(10))) << i;
    for (size_t i : {0, 4, 5, 6}) EXPECT_FALSE(held[i]->ClosedByServer(std::chrono::milliseconds(0))) << i;
    held[0]->Send(paced);
    EXPECT_EQ(held[0]->ReceiveUntil("\r\n\r\n", std::chrono::seconds(10)).rfind("HTTP/1.1 200", 0), 0u);
}

// A sweep timer that has expired but whose handler has not run yet cannot be cancelled: the stop
// must end the listener anyway. With a sweep due all the time, most stops meet one.
TEST_F(EndPointRawTest, StopEndsTheListenerWhateverItsSweepHasQueued) {
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        for (int round = 0; round < 200; ++round) {
            Restart(Endpoint, [](TEndPointLimits& ALimits) { ALimits.SweepInterval = std::chrono::milliseconds(0); });
            std::this_thread::sleep_for(std::chrono::microseconds(round % 7 * 100));
        }
        Endpoint->Stop();
        done = true;
    });
    for (int i = 0; i < 6000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) {
        // The stopper waits for a listener thread that never ends: nothing can join it.
        std::fprintf(stderr, "a stop of the endpoint hangs\n");
        std::abort();
    }
    stopper.join();
    EXPECT_FALSE(Endpoint->Started());
}

TEST_F(EndPointRawTest, StopAbandonsAnswersAClientNeverReads) {
    const std::string auth = "Authorization: " + Basic("admin", "pw1") + "\r\n";
    // An answer of 16 MiB to a client that reads none of it: its write waits for room.
    TIdleConnection reader(Endpoint->Port(), "GET /big HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n", 4096);
    ASSERT_TRUE(Log.WaitFor("[EndPoint] Got GET command /big"));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        Endpoint->Stop();
        stopped = true;
    });
    // Without the abandon, the stop waits for the idle time-out (60 s).
    for (int i = 0; i < 2000 && !stopped; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(stopped);
    stopper.join();
    EXPECT_FALSE(Endpoint->Started());
}

TEST_F(EndPointRawTest, Http10ClosesAfterTheAnswer) {
    const std::string auth = "Authorization: " + Basic("admin", "pw1") + "\r\n";
    auto reply = RawExchange(Endpoint->Port(), "GET /x HTTP/1.0\r\n" + auth + "\r\n");
    EXPECT_EQ(reply.Data.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << reply.Data;
    EXPECT_NE(reply.Data.find("\r\n\r\nGET /x|"), std::string::npos);
    EXPECT_TRUE(reply.Closed);
}

// Framing another server on the way could read otherwise: the answer is a 400, and nothing
// after it on the connection is run as a request.
TEST_F(EndPointRawTest, AmbiguousFramingIsRefused) {
    const std::string auth = "Authorization: " + Basic("admin", "pw1") + "\r\n";
    const std::string next = "GET /next HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n";
    const struct {
        const char* Name;
        std::string Request;
    } cases[] = {
        {"HTTP/1.0 with chunked", "POST /p HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n" +
                                      auth + "\r\n5\r\nhello\r\n0\r\n\r\n" + next},
        {"HTTP/1.0 with chunked and a length",
         "POST /p HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n" + auth +
             "\r\nhello" + next},
        {"HTTP/1.1 without Host", "GET /x HTTP/1.1\r\n" + auth + "\r\n" + next},
        {"HTTP/1.1 with two Host fields", "GET /x HTTP/1.1\r\nHost: a\r\nHost: b\r\n" + auth + "\r\n" + next},
    };
    for (const auto& c : cases) {
        auto reply = RawExchange(Endpoint->Port(), c.Request);
        EXPECT_NE(reply.Data.rfind(" 400 Bad Request\r\n", 20), std::string::npos) << c.Name << " => " << reply.Data;
        EXPECT_EQ(reply.Data.find("HTTP/1.", 1), std::string::npos) << c.Name << " => " << reply.Data;
        EXPECT_TRUE(reply.Closed) << c.Name;
    }
    EXPECT_EQ(Endpoint->Calls, 0);
    // An empty Host is one Host; HTTP/1.0 needs none.
    auto reply = RawExchange(Endpoint->Port(), "GET /x HTTP/1.1\r\nHost:\r\nConnection: close\r\n" + auth + "\r\n");
    EXPECT_EQ(reply.Data.rfind("HTTP/1.1 200", 0), 0u) << reply.Data;
}

// The read buffer is bounded: a chunk-size line that does not fit is refused, whatever makes
// it long, and an ordinary extension is read past.
TEST_F(EndPointRawTest, AChunkSizeLineBeyondTheReadBufferIsRefused) {
    const std::string head =
        "POST /p HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n"
        "Authorization: " +
        Basic("admin", "pw1") + "\r\n\r\n";
    const std::string tail = "\r\nhello\r\n0\r\n\r\n";
    const struct {
        const char* Name;
        std::string SizeLine;
        const char* Status;
    } cases[] = {
        {"a huge extension", "5;" + std::string(1024 * 1024, 'a'), "HTTP/1.1 400"},
        {"many leading zeros", std::string(1024 * 1024, '0') + "5", "HTTP/1.1 400"},
        {"an ordinary extension", "5;name=" + std::string(100, 'v'), "HTTP/1.1 200"},
    };
    for (const auto& c : cases) {
        auto reply = RawExchange(Endpoint->Port(), head + c.SizeLine + tail);
        EXPECT_EQ(reply.Data.rfind(c.Status, 0), 0u) << c.Name << " => " << reply.Data.substr(0, 200);
        EXPECT_TRUE(reply.Closed) << c.Name;
    }
    EXPECT_EQ(Endpoint->Calls, 1);
}

// A refusal before the body is read does not close on the client's unread bytes (which would
// reset the connection, and a client still sending could lose the answer): the service ends
// its side, drops what still comes, and the client reads the answer and an orderly end.
TEST_F(EndPointRawTest, ARefusedBodyIsDroppedSoTheClientReadsItsAnswer) {
    Restart(Endpoint, [](TEndPointLimits& ALimits) {
        ALimits.MaxBodySize = 2 * 1024 * 1024;
        ALimits.MaxBodyBytesAtOnce = 1024 * 1024;
        ALimits.BodyRoomWait = std::chrono::milliseconds(0);
    });
    const std::string part(256 * 1024, 'a');
    const struct {
        const char* Name;
        std::string Fields;
        const char* Status;
    } cases[] = {
        {"too large", "Content-Length: 4194304\r\nAuthorization: " + Basic("admin", "pw1"), "HTTP/1.1 413"},
        {"no room", "Content-Length: 1500000\r\nAuthorization: " + Basic("admin", "pw1"), "HTTP/1.1 503"},
        {"wrong password", "Content-Length: 1000000\r\nAuthorization: " + Basic("admin", "wrong"), "HTTP/1.1 401"},
    };
    for (const auto& c : cases) {
        TIdleConnection client(Endpoint->Port(), "POST /p HTTP/1.1\r\nHost: x\r\n" + c.Fields + "\r\n\r\n");
        // More than the service reads at once, then more while the answer is on its way.
        EXPECT_TRUE(client.TrySend(part)) << c.Name;
        const std::string answer = client.ReceiveUntil("\r\n\r\n", std::chrono::seconds(10));
        EXPECT_EQ(answer.rfind(c.Status, 0), 0u) << c.Name << " => " << answer;
        EXPECT_TRUE(client.TrySend(part)) << c.Name;
        const auto ending = client.ReadToEnd(std::chrono::seconds(20));
        EXPECT_TRUE(ending.Closed) << c.Name << (ending.Reset ? ": reset" : ": still open");
    }
    EXPECT_EQ(Endpoint->Calls, 0);
}

TEST_F(EndPointRawTest, TheDropAfterARefusalIsBoundedInTimeAndBytes) {
    Restart(Endpoint, [](TEndPointLimits& ALimits) {
        ALimits.MaxBodySize = 1000;
        ALimits.LingerTime = std::chrono::milliseconds(300);
        ALimits.LingerBytes = 64 * 1024;
    });
    const std::string head =
        "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\nAuthorization: " + Basic("admin", "pw1") +
        "\r\n\r\n";
    // A client that goes silent is closed once the time is up.
    TIdleConnection silent(Endpoint->Port(), head);
    EXPECT_TRUE(silent.ReadToEnd(std::chrono::seconds(20)).Closed);
    // One that goes on sending is cut off once the bytes are up.
    TIdleConnection sending(Endpoint->Port(), head);
    EXPECT_FALSE(sending.TrySend(std::string(64 * 1024 * 1024, 'a')));
}

// ---- start and TLS

TEST(EndPointStartTest, FailsWithAFatalLineWhenItCannotBind) {
    TLogCapture log;
    auto first = StartProbe("HTTP", nullptr, "", "");
    ASSERT_TRUE(first);
    TProbeEndPoint second("127.0.0.1", first->Port(), "HTTP", "", "", "", "", "");
    EXPECT_FALSE(second.Start());
    EXPECT_FALSE(second.Started());
    EXPECT_TRUE(log.WaitFor("FATAL - Exception starting REST Endpoint: "));
    TProbeEndPoint nowhere("10.255.255.254.1", FreePort(), "HTTP", "", "", "", "", "");
    EXPECT_FALSE(nowhere.Start());
}

TEST(EndPointStartTest, CheckListenSettingsRefusesWhatCouldNotListenAndNamesIt) {
    TLogCapture log;
    TTestCertificates certs;
    auto running = StartProbe("HTTP", nullptr, "", "");
    ASSERT_TRUE(running);
    const uint16_t free = FreePort();
    struct TCase {
        const char* Name;
        std::string IP, Protocol, Cert, Key, Root;
        uint16_t Port;
        std::string Reason;  // part of the message; empty when the settings are sound
    };
    const TCase cases[] = {
        {"SoundHttps", "127.0.0.1", "HTTPS", certs.CertFile(), certs.KeyFile(), "", free, ""},
        {"TheRunningEndpointsOwnPort", "127.0.0.1", "HTTP", "", "", "", running->Port(), ""},
        {"MissingCertificate", "127.0.0.1", "HTTPS", "no-such-cert.pem", certs.KeyFile(), "", free, "no-such-cert.pem"},
        {"MissingRoot", "127.0.0.1", "https", certs.CertFile(), certs.KeyFile(), "no-such-root.pem", free,
         "no-such-root.pem"},
        {"NoKeyNamed", "127.0.0.1", "HTTPS", certs.CertFile(), " ", "", free, "key file"},
        {"KeyOfAnotherCertificate", "127.0.0.1", "HTTPS", certs.CertFile(), certs.OtherKeyFile(), "", free,
         certs.OtherKeyFile()},
        {"NotAnAddress", "10.255.255.254.1", "HTTP", "", "", "", free, "10.255.255.254.1"},
        {"NotThisMachinesAddress", "192.0.2.1", "HTTP", "", "", "", running->Port(), "192.0.2.1"},
        {"PortHeldByAnother", "127.0.0.1", "HTTP", "", "", "", 0, "port"},
    };
    // A port another listener holds (the case's 0 stands for it).
    auto other = StartProbe("HTTP", nullptr, "", "");
    ASSERT_TRUE(other);
    for (const auto& c : cases) {
        const uint16_t port = c.Port == 0 ? other->Port() : c.Port;
        try {
            endpoint::CheckListenSettings(c.IP, port, c.Protocol, c.Cert, c.Key, c.Root, running->Port());
            EXPECT_EQ(c.Reason, "") << c.Name << " passed";
        } catch (const Exception& e) {
            EXPECT_NE(c.Reason, "") << c.Name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << c.Name << ": " << e.what();
        }
    }
    // The check holds nothing: the sound settings can listen afterwards.
    TProbeEndPoint https("127.0.0.1", free, "HTTPS", certs.CertFile(), certs.KeyFile(), "", "", "");
    EXPECT_TRUE(https.Start());
}

TEST(EndPointStartTest, HttpsNeedsItsFilesToLoad) {
    TLogCapture log;
    TTestCertificates certs;
    // A key that does not belong to the certificate.
    TProbeEndPoint mismatched("127.0.0.1", FreePort(), "HTTPS", certs.CertFile(), certs.OtherKeyFile(),
                              certs.CertFile(), "", "");
    EXPECT_FALSE(mismatched.Start());
    EXPECT_TRUE(log.WaitFor("FATAL - Exception starting REST Endpoint: "));

    // A file not found is logged as an empty name and the server still starts.
    TProbeEndPoint missing("127.0.0.1", FreePort(), "HTTPS", "no-such-cert.pem", "no-such-key.pem", "", "", "");
    EXPECT_TRUE(log.WaitFor("Root Cert File = "));
    const auto lines = log.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& ALine) { return ALine.ends_with("INFO  - Cert File = "); }));
    EXPECT_TRUE(missing.Start());

    // Plain HTTP ignores the files altogether.
    TProbeEndPoint plain("127.0.0.1", FreePort(), "HTTP", "no-such-cert.pem", certs.OtherKeyFile(), "", "", "");
    EXPECT_TRUE(plain.Start());
}

TEST(EndPointStartTest, LogsTheResolvedFilesForHttpsOnly) {
    TLogCapture log;
    TTestCertificates certs;
    TProbeEndPoint https("127.0.0.1", FreePort(), "https", certs.CertFile(), certs.KeyFile(), "", "", "");
    EXPECT_TRUE(log.WaitFor("INFO  - Cert File = " + certs.CertFile()));
    EXPECT_TRUE(log.WaitFor("INFO  - Key File = " + certs.KeyFile()));
    EXPECT_TRUE(log.WaitFor("INFO  - Root Cert File = "));
    TProbeEndPoint http("127.0.0.1", FreePort(), "HTTP", certs.CertFile(), certs.KeyFile(), "", "", "");
    int certLines = 0;
    for (const auto& line : log.Lines()) certLines += line.find("Cert File = ") != std::string::npos;
    EXPECT_EQ(certLines, 2);  // "Cert File" and "Root Cert File" of the first endpoint only
}

TEST(EndPointStartTest, SpeaksTls12Only) {
    TLogCapture log;
    TTestCertificates certs;
    auto endpoint = StartProbe("HTTPS", &certs, "", "");
    ASSERT_TRUE(endpoint);
    TRestClient tls13(true, endpoint->Port(), certs.CertFile());
    tls13.SetTls13Only(true);
    EXPECT_NE(tls13.Get("/x", TCredentials{"", ""}).CurlCode, 0);
    TRestClient tls12(true, endpoint->Port(), certs.CertFile());
    EXPECT_EQ(tls12.Request("GET", "/x", std::nullopt, std::nullopt, {"Authorization: " + Basic("", "")}).Status, 200);
    // Plain HTTP to a TLS port gets no answer and leaves the server running.
    auto plain = RawExchange(endpoint->Port(), "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(plain.Data.find("200"), std::string::npos);
    EXPECT_EQ(tls12.Request("GET", "/x", std::nullopt, std::nullopt, {"Authorization: " + Basic("", "")}).Status, 200);
}

// ---- certificate files

TEST(ResolveCertFileTest, LooksBesideTheProgramThenInCertsThenAsGiven) {
    namespace fs = std::filesystem;
    const fs::path programFolder = fs::path(plat::ProgramPath()).parent_path();
    const std::string name = "resolve-" + std::to_string(getpid()) + ".pem";
    const fs::path beside = programFolder / name;
    const fs::path inCerts = programFolder / "Certs" / name;
    fs::create_directories(programFolder / "Certs");
    auto touch = [](const fs::path& APath) { std::ofstream(APath) << "x"; };
    struct TCleanup {
        fs::path A, B;
        ~TCleanup() {
            std::error_code ignored;
            fs::remove(A, ignored);
            fs::remove(B, ignored);
        }
    } cleanup{beside, inCerts};

    EXPECT_EQ(endpoint::ResolveCertFile(name), "");
    touch(inCerts);
    EXPECT_EQ(endpoint::ResolveCertFile(name), inCerts.string());
    touch(beside);
    EXPECT_EQ(endpoint::ResolveCertFile(name), beside.string());

    // A name with a folder part is never looked for beside the program; a rooted one stays itself.
    TTempFolder elsewhere;
    const fs::path rooted = elsewhere.Path() / name;
    EXPECT_EQ(endpoint::ResolveCertFile(rooted.string()), "");
    touch(rooted);
    EXPECT_EQ(endpoint::ResolveCertFile(rooted.string()), rooted.string());
    EXPECT_EQ(endpoint::ResolveCertFile(""), "");
    EXPECT_EQ(endpoint::ResolveCertFile(programFolder.string()), "");  // a folder is no file
}

}  // namespace
