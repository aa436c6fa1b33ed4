/*
 * Checks TEndpointClient against a loopback HTTP server started for each test. The tests cover the
 * exact bytes of each request, how status lines, bodies and charsets come back, how transport
 * failures and time limits show, and how TLS is negotiated or refused. A client is built from a
 * base address, port, user name, password and resource. Each call returns text and leaves
 * ResponseCode and ResponseText to inspect. Success returns the body. An HTTP error returns the
 * status line from Get and empty text from Post and Delete. A transport failure gives code -1 with
 * its reason. TTrustStore and TTimeLimitsFor change process-wide settings for their own scope
 * only.
 */
#include "manager/EndpointClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>

#include "TestCertificates.h"
#include "support/LoopbackHttpServer.h"

using manager_test::TTestCertificates;
using testsupport::TLoopbackHttpServer;

namespace {

// A 200 with body "done", shared by tests that check only the request or a plain success.
const std::string OkAnswer = TLoopbackHttpServer::Answer(200, "OK", "text/html; charset=ISO-8859-1", "done");

// Points the client's trust store at one file for the life of the object.
class TTrustStore {
public:
    // The old value is copied before setenv, because a later setenv may invalidate the pointer
    // that getenv returned.
    explicit TTrustStore(const std::string& ACaFile) {
        if (const char* file = std::getenv("SSL_CERT_FILE")) FSaved = file;
        ::setenv("SSL_CERT_FILE", ACaFile.c_str(), 1);
    }
    // If nothing was set before, the variable is removed rather than set to an empty value.
    ~TTrustStore() {
        if (FSaved)
            ::setenv("SSL_CERT_FILE", FSaved->c_str(), 1);
        else
            ::unsetenv("SSL_CERT_FILE");
    }
    // Not copyable, so exactly one object restores the variable.
    TTrustStore(const TTrustStore&) = delete;
    TTrustStore& operator=(const TTrustStore&) = delete;

private:
    // Empty when the variable was unset on entry.
    std::optional<std::string> FSaved;
};

// ---- The request on the wire

struct TRequestCase {
    // Used as the test name suffix by the instantiation below.
    const char* Name;
    const char* UserName;
    const char* Password;
    // Makes exactly one request on the client built from this case.
    std::function<void(TEndpointClient&)> Call;
    // The request with "{host}" for the server's "127.0.0.1:<port>".
    std::string Expected;
};

class EndpointClientRequest : public testing::TestWithParam<TRequestCase> {};

std::string WithHost(std::string AText, uint16_t APort) {
    const std::string host = "127.0.0.1:" + std::to_string(APort);
    for (size_t at = AText.find("{host}"); at != std::string::npos; at = AText.find("{host}", at))
        AText.replace(at, 6, host);
    return AText;
}

// The server's port is known only once it runs, so the expected text is completed with WithHost.
// Each call must produce exactly one request, byte for byte.
TEST_P(EndpointClientRequest, SendsExactlyTheRequestHttpNeeds) {
    const TRequestCase& testCase = GetParam();
    TLoopbackHttpServer server;
    server.SetAnswer(OkAnswer);
    TEndpointClient client(server.BaseURL(), server.Port(), testCase.UserName, testCase.Password, "Config");
    testCase.Call(client);
    EXPECT_EQ(client.ResponseCode(), 200);
    EXPECT_EQ(server.Requests(), std::vector<std::string>{WithHost(testCase.Expected, server.Port())});
}

// Content-Length counts body bytes ("{\"a\":1}" is 7) and is absent on GET and DELETE.
// Authorization comes before Content-Length. An empty password still sends the header, a leading
// blank in the user name is kept, and a user name of only whitespace sends none. In Windows-1252,
// "Zürich € Ω" is 10 bytes, with Ω becoming '?'.
INSTANTIATE_TEST_SUITE_P(
    Calls, EndpointClientRequest,
    testing::Values(
        TRequestCase{"Get", "", "", [](TEndpointClient& c) { c.Get(); },
                     "GET /Config HTTP/1.1\r\nHost: {host}\r\n\r\n"},
        TRequestCase{"GetResource", "", "", [](TEndpointClient& c) { c.Get("batch"); },
                     "GET /batch HTTP/1.1\r\nHost: {host}\r\n\r\n"},
        TRequestCase{"Put", "", "", [](TEndpointClient& c) { c.Put("{\"a\":1}"); },
                     "PUT /Config HTTP/1.1\r\nHost: {host}\r\nContent-Length: 7\r\n\r\n{\"a\":1}"},
        TRequestCase{"PutResource", "", "", [](TEndpointClient& c) { c.Put("batch", "{}"); },
                     "PUT /batch HTTP/1.1\r\nHost: {host}\r\nContent-Length: 2\r\n\r\n{}"},
        TRequestCase{"PutEmpty", "", "", [](TEndpointClient& c) { c.Put(""); },
                     "PUT /Config HTTP/1.1\r\nHost: {host}\r\nContent-Length: 0\r\n\r\n"},
        TRequestCase{"Post", "", "", [](TEndpointClient& c) { c.Post("[]"); },
                     "POST /Config HTTP/1.1\r\nHost: {host}\r\nContent-Length: 2\r\n\r\n[]"},
        TRequestCase{"PostResource", "", "", [](TEndpointClient& c) { c.Post("MessageSet", "[]"); },
                     "POST /MessageSet HTTP/1.1\r\nHost: {host}\r\nContent-Length: 2\r\n\r\n[]"},
        TRequestCase{"Delete", "", "", [](TEndpointClient& c) { c.Delete(); },
                     "DELETE /Config HTTP/1.1\r\nHost: {host}\r\n\r\n"},
        TRequestCase{"DeleteResource", "", "", [](TEndpointClient& c) { c.Delete("batch/Nightly"); },
                     "DELETE /batch/Nightly HTTP/1.1\r\nHost: {host}\r\n\r\n"},
        // Blanks and a question mark go out as given, not percent-encoded.
        TRequestCase{"RawTarget", "", "", [](TEndpointClient& c) { c.Delete("batch/My batch?x=1 2"); },
                     "DELETE /batch/My batch?x=1 2 HTTP/1.1\r\nHost: {host}\r\n\r\n"},
        TRequestCase{"EmptyResourceLeavesTrailingSlash", "", "", [](TEndpointClient& c) { c.Get(""); },
                     "GET / HTTP/1.1\r\nHost: {host}\r\n\r\n"},
        // The body travels in Windows-1252; what it cannot hold becomes '?'.
        TRequestCase{"BodyInAnsiCodePage", "", "", [](TEndpointClient& c) { c.Post("Z\u00FCrich \u20AC \u03A9"); },
                     "POST /Config HTTP/1.1\r\nHost: {host}\r\nContent-Length: 10\r\n\r\nZ\xFCrich \x80 ?"},
        TRequestCase{"Credentials", "admin", "secret", [](TEndpointClient& c) { c.Get(); },
                     "GET /Config HTTP/1.1\r\nHost: {host}\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n\r\n"},
        TRequestCase{"CredentialsWithBody", "admin", "secret", [](TEndpointClient& c) { c.Put("{}"); },
                     "PUT /Config HTTP/1.1\r\nHost: {host}\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n"
                     "Content-Length: 2\r\n\r\n{}"},
        TRequestCase{"EmptyPasswordIsSent", "admin", "", [](TEndpointClient& c) { c.Get(); },
                     "GET /Config HTTP/1.1\r\nHost: {host}\r\nAuthorization: Basic YWRtaW46\r\n\r\n"},
        TRequestCase{"UserNameIsNotTrimmed", " admin", "", [](TEndpointClient& c) { c.Get(); },
                     "GET /Config HTTP/1.1\r\nHost: {host}\r\nAuthorization: Basic IGFkbWluOg==\r\n\r\n"},
        TRequestCase{"BlankUserNameSendsNoCredentials", " \t ", "secret", [](TEndpointClient& c) { c.Get(); },
                     "GET /Config HTTP/1.1\r\nHost: {host}\r\n\r\n"}),
    [](const testing::TestParamInfo<TRequestCase>& AInfo) { return std::string(AInfo.param.Name); });

// With a port, the address is base, ':', port, '/', resource. Without a port, the base is used as
// given before "/" and the resource, so a trailing slash doubles.
TEST(EndpointClient, BaseAddressTakesThePortOrStaysAsGiven) {
    EXPECT_EQ(TEndpointClient("http://127.0.0.1", 7200, "", "", "Config").FullURL(), "http://127.0.0.1:7200/Config");
    EXPECT_EQ(TEndpointClient("https://127.0.0.1", 443, "u", "p", "Config").FullURL(), "https://127.0.0.1:443/Config");
    EXPECT_EQ(TEndpointClient("http://host:1/", "", "", "Config").FullURL(), "http://host:1//Config");
}

// Shows that the doubled slash of the portless form reaches the request line unchanged.
TEST(EndpointClient, AddressEndingInSlashGivesDoubleSlash) {
    TLoopbackHttpServer server;
    server.SetAnswer(OkAnswer);
    TEndpointClient client(server.BaseURL() + ":" + std::to_string(server.Port()) + "/", "", "", "Config");
    client.Get();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(server.Requests()[0].starts_with("GET //Config HTTP/1.1\r\n")) << server.Requests()[0];
}

// A target with a control character would break the request line: nothing is sent.
TEST(EndpointClient, ControlCharacterInTargetIsNotSent) {
    TLoopbackHttpServer server;
    server.SetAnswer(OkAnswer);
    // The resource holds CR LF. The call fails before connecting, and its reason is both Get's
    // result and ResponseText, with code -1.
    TEndpointClient client(server.BaseURL(), server.Port(), "", "", "batch/a\r\nX-Injected: 1");
    EXPECT_EQ(client.Get(), "URL using bad/illegal format or missing URL");
    EXPECT_EQ(client.ResponseCode(), -1);
    EXPECT_EQ(client.ResponseText(), "URL using bad/illegal format or missing URL");
    EXPECT_TRUE(server.Requests().empty());
}

// ---- Answers

TEST(EndpointClient, SuccessGivesTheBodyAndTheStatusLine) {
    // On success ResponseCode equals StatusCode and ResponseText equals StatusText, both holding
    // the whole status line. Post and Delete also return the body.
    TLoopbackHttpServer server;
    server.SetAnswer(TLoopbackHttpServer::Answer(200, "OK", "text/html; charset=ISO-8859-1", "{\"port\":4200}"));
    TEndpointClient get(server.BaseURL(), server.Port(), "", "", "Config");
    EXPECT_EQ(get.Get(), "{\"port\":4200}");
    EXPECT_EQ(get.ResponseCode(), 200);
    EXPECT_EQ(get.StatusCode(), 200);
    EXPECT_EQ(get.ResponseText(), "HTTP/1.1 200 OK");
    EXPECT_EQ(get.StatusText(), "HTTP/1.1 200 OK");
    TEndpointClient post(server.BaseURL(), server.Port(), "", "", "MessageSet");
    EXPECT_EQ(post.Post("[]"), "{\"port\":4200}");
    TEndpointClient remove(server.BaseURL(), server.Port(), "", "", "batch/x");
    EXPECT_EQ(remove.Delete(), "{\"port\":4200}");
}

// Any status outside success counts as failure. Get returns the whole status line with its reason,
// while Post and Delete return empty text and still keep that line in ResponseText. A 401 with
// credentials is reported like any other status.
TEST(EndpointClient, ErrorStatusIsAFailureWithItsWholeStatusLine) {
    TLoopbackHttpServer server;
    const std::string statusLine = "HTTP/1.1 500 [EndPoint] Error processing GET: no such thing";
    server.SetAnswer(TLoopbackHttpServer::Answer(500, "[EndPoint] Error processing GET: no such thing",
                                                 "text/html; charset=ISO-8859-1", "body"));
    TEndpointClient get(server.BaseURL(), server.Port(), "", "", "Config");
    EXPECT_EQ(get.Get(), statusLine);
    EXPECT_EQ(get.ResponseCode(), 500);
    EXPECT_EQ(get.ResponseText(), statusLine);

    TEndpointClient post(server.BaseURL(), server.Port(), "", "", "MessageSet");
    EXPECT_EQ(post.Post("[]"), "");
    EXPECT_EQ(post.ResponseCode(), 500);
    TEndpointClient remove(server.BaseURL(), server.Port(), "", "", "batch/x");
    EXPECT_EQ(remove.Delete(), "");
    EXPECT_EQ(remove.ResponseText(), statusLine);

    server.SetAnswer(TLoopbackHttpServer::Answer(401, "Unauthorized", "text/html", "<html/>"));
    TEndpointClient refused(server.BaseURL(), server.Port(), "admin", "wrong", "Config");
    refused.Put("{}");
    EXPECT_EQ(refused.ResponseCode(), 401);
    EXPECT_EQ(refused.ResponseText(), "HTTP/1.1 401 Unauthorized");
}

// The service writes its reason phrases in ISO-8859-1, one byte a letter, whatever charset
// its body declares: "Bad\\N\xE4me" is "Bad\\Näme", never a replacement character.
TEST(EndpointClient, ReasonPhraseIsReadAsIso88591) {
    // Each byte above 0x7F becomes the code point of the same value, even when the body declares
    // UTF-8. The last case checks that plain ASCII passes unchanged.
    struct {
        const char* Reason;  // on the wire
        const char* ContentType;
        const char* Shown;  // UTF-8
    } cases[] = {
        {"Bad\\N\xE4me", "text/html; charset=ISO-8859-1", "Bad\\N\u00E4me"},
        {"Fr\xFCh/Sp\xE4t", "", "Fr\u00FCh/Sp\u00E4t"},
        {"Probe \xDCn\xEF Src", "application/json; charset=utf-8", "Probe \u00DCn\u00EF Src"},
        {"\xA0\xFF plain", "text/html", "\u00A0\u00FF plain"},
        {"Not Found", "text/html", "Not Found"},
    };
    // A fresh server for each case, so answers and requests never mix between cases.
    for (const auto& c : cases) {
        TLoopbackHttpServer server;
        server.SetAnswer(TLoopbackHttpServer::Answer(400, c.Reason, c.ContentType, "x"));
        TEndpointClient client(server.BaseURL(), server.Port(), "", "", "Config");
        const std::string expected = std::string("HTTP/1.1 400 ") + c.Shown;
        EXPECT_EQ(client.Get(), expected) << c.Shown;
        EXPECT_EQ(client.ResponseText(), expected) << c.Shown;
        EXPECT_EQ(client.ResponseCode(), 400);
    }
}

// The 302 comes back as a status and Get returns its line. Only one request reached the server, so
// Location was not fetched.
TEST(EndpointClient, ARedirectIsNotFollowed) {
    TLoopbackHttpServer server;
    server.SetAnswer("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/elsewhere\r\nContent-Length: 0\r\n\r\n");
    TEndpointClient client(server.BaseURL(), server.Port(), "", "", "Config");
    EXPECT_EQ(client.Get(), "HTTP/1.1 302 Found");
    EXPECT_EQ(client.ResponseCode(), 302);
    EXPECT_EQ(server.Requests().size(), 1u);
}

// Sets the time limits for the life of the object, and the defaults again after it.
class TTimeLimitsFor {
public:
    // SetTimeLimits is static, so it affects every client. The destructor resets it with an empty
    // value so later tests run with the defaults.
    explicit TTimeLimitsFor(const TEndpointClient::TTimeLimits& ALimits) { TEndpointClient::SetTimeLimits(ALimits); }
    ~TTimeLimitsFor() { TEndpointClient::SetTimeLimits({}); }
    TTimeLimitsFor(const TTimeLimitsFor&) = delete;
    TTimeLimitsFor& operator=(const TTimeLimitsFor&) = delete;
};

// Every call form on a transport failure: code -1, the reason as the response text, Get's
// result the reason too, Post and Delete empty.
void ExpectTransportFailure(const std::string& ABaseURL, uint16_t APort, const std::vector<std::string>& AReason) {
    TEndpointClient get(ABaseURL, APort, "", "", "Config");
    // Each expected part only needs to appear somewhere, because the full reason also carries
    // details that vary from run to run.
    const auto expectReason = [&](const std::string& AText) {
        for (const std::string& part : AReason) EXPECT_NE(AText.find(part), std::string::npos) << AText;
    };
    const std::string failure = get.Get();
    expectReason(failure);
    EXPECT_EQ(get.ResponseCode(), -1);
    EXPECT_EQ(get.ResponseText(), failure);

    // Built with credentials, so the failure is also shown when an Authorization header would go
    // out.
    TEndpointClient post(ABaseURL, APort, "admin", "secret", "MessageSet");
    EXPECT_EQ(post.Post("[]"), "");
    EXPECT_EQ(post.ResponseCode(), -1);
    expectReason(post.ResponseText());
    TEndpointClient remove(ABaseURL, APort, "", "", "batch/x");
    EXPECT_EQ(remove.Delete(), "");
    expectReason(remove.ResponseText());
    // Put's return is not checked; only its code and reason are.
    TEndpointClient put(ABaseURL, APort, "", "", "Config");
    put.Put("{}");
    EXPECT_EQ(put.ResponseCode(), -1);
    expectReason(put.ResponseText());
}

// The port belonged to a server that has already shut down, so a connect there is refused.
TEST(EndpointClient, NothingListeningGivesNoStatusAndTheReason) {
    uint16_t port;
    {
        TLoopbackHttpServer gone;  // a port that was free a moment ago and is closed again
        port = gone.Port();
    }
    ExpectTransportFailure("http://127.0.0.1", port,
                           {"Failed to connect to 127.0.0.1 port " + std::to_string(port), "Connection refused"});
}

// An exchange that breaks off after its status line has no answer: its status is not the
// answer's and the transport's text is no body.
struct TBrokenAnswerCase {
    const char* Name;
    std::string Answer;
    const char* Reason;
};

class EndpointClientBrokenAnswer : public testing::TestWithParam<TBrokenAnswerCase> {};

// A one-second no-progress limit makes the silent case end quickly, while the ten-second connect
// limit leaves room on a loaded machine.
TEST_P(EndpointClientBrokenAnswer, IsATransportFailure) {
    TTimeLimitsFor limits({.Connect = std::chrono::seconds(10), .NoProgress = std::chrono::seconds(1)});
    TLoopbackHttpServer server;
    server.SetAnswer(GetParam().Answer);
    ExpectTransportFailure(server.BaseURL(), server.Port(), {GetParam().Reason});
}

// A status followed by a short body is still a transport failure. Content-Length 60 with "OKAY"
// leaves 60 - 4 = 56 bytes, and 9 with "ab" leaves 7. A bare "\r\n" has no status line at all.
INSTANTIATE_TEST_SUITE_P(
    Answers, EndpointClientBrokenAnswer,
    testing::Values(TBrokenAnswerCase{"NothingAnswered", "", "Operation too slow"},
                    TBrokenAnswerCase{"NoStatusLine", "\r\n", "Received HTTP/0.9 when not allowed"},
                    TBrokenAnswerCase{"BodyShorterThanAnnounced", "HTTP/1.1 200 OK\r\nContent-Length: 60\r\n\r\nOKAY",
                                      "transfer closed with 56 bytes remaining to read"},
                    TBrokenAnswerCase{"ErrorStatusWithBodyCutOff", "HTTP/1.1 500 Broken\r\nContent-Length: 9\r\n\r\nab",
                                      "transfer closed with 7 bytes remaining to read"}),
    [](const testing::TestParamInfo<TBrokenAnswerCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(EndpointClient, AServiceThatTricklesRunsIntoTheTotalTimeLimit) {
    // One byte every 50 ms never trips the no-progress limit; only the bound on the whole
    // exchange ends it.
    TTimeLimitsFor limits({.Connect = std::chrono::seconds(10),
                           .NoProgress = std::chrono::seconds(1),
                           .Total = std::chrono::milliseconds(700)});
    TLoopbackHttpServer server;
    server.SetAnswer(TLoopbackHttpServer::Answer(200, "OK", "text/plain", std::string(400, 'x')));
    server.SetTrickle(std::chrono::milliseconds(50));
    // The query text goes out as part of the raw resource, as the RawTarget case shows.
    TEndpointClient client(server.BaseURL(), server.Port(), "", "", "Log?textOnly");
    const auto started = std::chrono::steady_clock::now();
    const std::string failure = client.Get();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_NE(failure.find("Operation timed out after"), std::string::npos) << failure;
    EXPECT_EQ(client.ResponseCode(), -1);
    EXPECT_EQ(client.ResponseText(), failure);
    EXPECT_LT(took, std::chrono::seconds(15));  // the answer alone would take 25 s
}

struct TCharsetCase {
    const char* Name;
    const char* ContentType;
    std::string Body;
    std::string Text;  // UTF-8
};

class EndpointClientCharset : public testing::TestWithParam<TCharsetCase> {};

// The body is decoded by the charset parameter of its Content-Type. Byte 0x80 becomes U+0080 under
// ISO-8859-1 but € under windows-1252. The parameter name is matched regardless of case and its
// quotes are removed. A missing charset or Content-Type reads as Latin-1.
TEST_P(EndpointClientCharset, DecodesTheBodyByItsDeclaredCharset) {
    TLoopbackHttpServer server;
    server.SetAnswer(TLoopbackHttpServer::Answer(200, "OK", GetParam().ContentType, GetParam().Body));
    TEndpointClient client(server.BaseURL(), server.Port(), "", "", "LOG");
    EXPECT_EQ(client.Get(), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, EndpointClientCharset,
    testing::Values(TCharsetCase{"Latin1", "text/html; charset=ISO-8859-1", "caf\xE9 \x80", "caf\u00E9 \u0080"},
                    TCharsetCase{"Windows1252", "text/plain; charset=windows-1252", "caf\xE9 \x80", "caf\u00E9 \u20AC"},
                    TCharsetCase{"Utf8QuotedAndUpperCase", "text/plain; CHARSET=\"UTF-8\"", "caf\xC3\xA9 \xE2\x82\xAC",
                                 "caf\u00E9 \u20AC"},
                    TCharsetCase{"NoneReadsAsLatin1", "text/plain", "caf\xE9", "caf\u00E9"},
                    TCharsetCase{"NoContentType", "", "caf\xE9", "caf\u00E9"}),
    [](const testing::TestParamInfo<TCharsetCase>& AInfo) { return std::string(AInfo.param.Name); });

// ---- TLS

TEST(EndpointClientTls, CredentialsRestrictTheConnectionToTls12) {
    // The server can do TLS 1.3, as the next test shows, yet with a user name the client
    // negotiates 1.2. The Authorization header travels inside that connection.
    TTestCertificates certificates;
    TTrustStore trust(certificates.CaFile());
    TLoopbackHttpServer server(TLoopbackHttpServer::TTls{certificates.ServerCertFile(), certificates.ServerKeyFile()});
    server.SetAnswer(OkAnswer);
    TEndpointClient client(server.BaseURL(), server.Port(), "admin", "secret", "Config");
    EXPECT_EQ(client.Get(), "done");
    EXPECT_EQ(client.ResponseCode(), 200);
    EXPECT_EQ(server.TlsVersion(), "TLSv1.2");
    EXPECT_EQ(
        server.Requests(),
        std::vector<std::string>{WithHost(
            "GET /Config HTTP/1.1\r\nHost: {host}\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n\r\n", server.Port())});
}

// Same server and trust store, but with no user name the connection reaches TLS 1.3 and no
// Authorization header is sent.
TEST(EndpointClientTls, WithoutUserNameTheDefaultVersionsApplyAndNoCredentialsGo) {
    TTestCertificates certificates;
    TTrustStore trust(certificates.CaFile());
    TLoopbackHttpServer server(TLoopbackHttpServer::TTls{certificates.ServerCertFile(), certificates.ServerKeyFile()});
    server.SetAnswer(OkAnswer);
    TEndpointClient client(server.BaseURL(), server.Port(), "", "", "Config");
    EXPECT_EQ(client.Get(), "done");
    EXPECT_EQ(server.TlsVersion(), "TLSv1.3");
    EXPECT_EQ(server.Requests(),
              std::vector<std::string>{WithHost("GET /Config HTTP/1.1\r\nHost: {host}\r\n\r\n", server.Port())});
}

struct TRefusedCase {
    const char* Name;
    // Selects whether the trust store holds the CA that signed the server's certificate or the CA
    // of a separate set.
    bool TrustTheServersCa;
    // Serves a certificate made for another host name, so it fails the host-name check even under
    // a trusted CA.
    bool OtherHost;
    const char* Failure;
};

class EndpointClientRefusedCertificate : public testing::TestWithParam<TRefusedCase> {};

// Both refusals end the call during the handshake. Code is -1 and the reason is both the result
// and ResponseText, and no request ever reaches the server.
TEST_P(EndpointClientRefusedCertificate, EndsTheCallBeforeAnyRequestIsSent) {
    const TRefusedCase& testCase = GetParam();
    TTestCertificates certificates;
    TTestCertificates strangers;
    TTrustStore trust(testCase.TrustTheServersCa ? certificates.CaFile() : strangers.CaFile());
    TLoopbackHttpServer server(
        testCase.OtherHost
            ? TLoopbackHttpServer::TTls{certificates.OtherHostCertFile(), certificates.OtherHostKeyFile()}
            : TLoopbackHttpServer::TTls{certificates.ServerCertFile(), certificates.ServerKeyFile()});
    server.SetAnswer(OkAnswer);
    // Tried with and without a user name, so the refusal holds whether or not the TLS version is
    // restricted.
    for (const char* user : {"admin", ""}) {
        TEndpointClient client(server.BaseURL(), server.Port(), user, "secret", "Config");
        const std::string failure = client.Get();
        EXPECT_NE(failure.find(testCase.Failure), std::string::npos) << failure;
        EXPECT_EQ(client.ResponseCode(), -1);
        EXPECT_EQ(client.ResponseText(), failure);
    }
    EXPECT_TRUE(server.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Certificates, EndpointClientRefusedCertificate,
                         testing::Values(TRefusedCase{"Untrusted", false, false, "SSL certificate problem"},
                                         TRefusedCase{"OtherHost", true, true, "SSL: no alternative certificate"}),
                         [](const testing::TestParamInfo<TRefusedCase>& AInfo) {
                             return std::string(AInfo.param.Name);
                         });

}  // namespace
