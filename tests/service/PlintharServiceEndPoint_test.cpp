// The service's REST routes against a real endpoint on a loopback port, with the service state
// they use: a current configuration, a writer registry with running writers and a control window.

#include "service/PlintharServiceEndPoint.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <tuple>

#include "core/FileLogger.h"
#include "core/PlintharServiceConfig.h"
#include "platform/EventLog.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "service/BatchName.h"
#include "service/EventLogBatchList.h"
#include "service/ServiceState.h"
#include "tests/service/EndPointTestSupport.h"

using namespace resttest;

namespace {

const TCredentials kAdmin{"admin", "Adm1n-pw"};

std::string Message(const std::string& AText, const std::vector<std::string>& AKeys) {
    std::string keys;
    for (const auto& key : AKeys) keys += (keys.empty() ? "\"" : ",\"") + key + "\"";
    return R"({"msgClass":"Test","eventLogMessageType":4,"category":0,"messageId":4096,"logMessage":")" + AText +
           R"(","sendTo":[)" + keys + "]}";
}

// A batch that waits for a start time far ahead, so it stays in the list until stopped.
std::string Batch(const std::string& AName, int AMessages = 1) {
    std::string messages;
    for (int i = 0; i < AMessages; ++i)
        messages += (i ? "," : "") + Message("m" + std::to_string(i), {"Application/Sim"});
    return R"({"settings":{"batchname":")" + AName +
           R"(","schedule":{"starttime":"2099-JAN-01 00:00:00","repeat":false},)"
           R"("eventsources":[{"channelName":"Application","eventSourceName":"Sim"}],"sendpattern":0},)"
           R"("messages":[)" +
           messages + "]}";
}

// The service state of a running service, made and torn down as the engine does, with the
// endpoint on a free loopback port over the protocol of the test's parameter.
class ServiceEndPointFixture : public ::testing::Test {
protected:
    virtual std::string Protocol() const = 0;

    void SetUp() override {
        setenv("PLINTHAR_ROOT", Root.Path().c_str(), 1);
        Https = Protocol() == "HTTPS";
        {
            std::lock_guard lock(ConfigLock);
            CurrentConfig = std::make_unique<TPlintharServiceConfig>(TPlintharServiceConfig::DefaultConfigFile());
            CurrentConfig->SetAsJsonString(R"({"eventSources":[{"channelName":"Application","eventSourceName":"Sim"},)"
                                           R"({"channelName":"System","eventSourceName":"Other"}]})");
        }
        // Registered sources write to their own channel (an unregistered one would go to Application).
        for (const char* key : {"Application\\Sim", "System\\Other"})
            plat::RegWriteString(plat::RegHive::LocalMachine,
                                 std::string("SYSTEM\\CurrentControlSet\\Services\\Eventlog\\") + key,
                                 "EventMessageFile", plat::ProgramPath());
        {
            std::lock_guard lock(PlintharsLock);
            Plinthars = std::make_unique<TPlintharDictionary>();
            for (const auto& [channel, source] : {std::pair{"Application", "Sim"}, std::pair{"System", "Other"}}) {
                auto& writer = Plinthars->Add(WriterKey(channel, source), std::make_unique<TPlinthar>(channel, source));
                writer.ThreadStart(true, plat::INFINITE);
            }
        }
        for (int attempt = 0; attempt < 5 && !Endpoint; ++attempt) {
            auto endpoint = MakeEndpoint(FreePort(), {});
            if (endpoint->Start()) Endpoint = std::move(endpoint);
        }
        ASSERT_TRUE(Endpoint);
        Client = std::make_unique<TRestClient>(Https, Endpoint->Port(), Certs.CertFile());
    }

    std::unique_ptr<TPlintharServiceEndPoint> MakeEndpoint(uint16_t APort, const TEndPointLimits& ALimits) {
        return std::make_unique<TPlintharServiceEndPoint>("127.0.0.1", APort, Protocol(), Certs.CertFile(),
                                                          Certs.KeyFile(), "", kAdmin.UserName, kAdmin.Password,
                                                          Window.Handle(), Plinthars.get(), ALimits);
    }

    // Makes the endpoint anew and starts it, on its port, within limits lowered by AChange.
    template <class Change>
    void Restart(Change&& AChange) {
        TEndPointLimits limits;
        AChange(limits);
        const uint16_t port = Endpoint->Port();
        Endpoint.reset();
        Endpoint = MakeEndpoint(port, limits);
        ASSERT_TRUE(Endpoint->Start());
    }

    void TearDown() override {
        Endpoint.reset();
        BatchList().ClearAll();
        std::lock_guard lock(PlintharsLock);
        Plinthars->ForEach([](const std::string&, TPlinthar& AWriter) { AWriter.ThreadStop(true, plat::INFINITE); });
        Plinthars.reset();
        std::lock_guard configLock(ConfigLock);
        CurrentConfig.reset();
    }

    THttpReply Send(const std::string& AMethod, const std::string& ATarget,
                    const std::optional<std::string>& ABody = std::nullopt) {
        return Client->Request(AMethod, ATarget, ABody, kAdmin);
    }

    std::string CurrentConfigJson() {
        std::lock_guard lock(ConfigLock);
        return CurrentConfig->AsJsonString();
    }

    // Messages posted to the control window so far.
    std::vector<uint32_t> Posted() {
        std::vector<uint32_t> messages;
        plat::MSG message;
        while (Window.PeekMessage(message)) messages.push_back(message.message);
        return messages;
    }

    // The texts written to a channel, waiting until there are at least ACount.
    static std::vector<std::string> Written(const std::string& AChannel, size_t ACount) {
        std::vector<std::string> texts;
        for (int i = 0; i < 1000; ++i) {
            texts.clear();
            for (const auto& record : plat::ReadEventLog(AChannel))
                texts.push_back(record.Strings.empty() ? "" : record.Strings[0]);
            if (texts.size() >= ACount) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return texts;
    }

    TTempFolder Root;
    TLogCapture Log;
    TTestCertificates Certs;
    plat::ControlWindow Window{[](const plat::MSG&) {}};
    bool Https = false;
    std::unique_ptr<TPlintharServiceEndPoint> Endpoint;
    std::unique_ptr<TRestClient> Client;
};

class ServiceEndPointTest : public ServiceEndPointFixture, public ::testing::WithParamInterface<const char*> {
    std::string Protocol() const override { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Protocols, ServiceEndPointTest, ::testing::Values("HTTP", "HTTPS"));

// For requests sent raw, in plain HTTP.
class ServiceEndPointHttpTest : public ServiceEndPointFixture {
    std::string Protocol() const override { return "HTTP"; }
};

// The routes as a function of the request: what the endpoint answers once a request has been
// read, no socket involved.
class ServiceEndPointDispatchTest : public ServiceEndPointFixture {
protected:
    std::string Protocol() const override { return "HTTP"; }
    endpoint::TAnswer Send(const std::string& AMethod, const std::string& ATarget,
                           const std::optional<std::string>& ABody = std::nullopt) {
        TEndPointRequest request = RequestFor(AMethod, ATarget);
        request.Body = ABody;
        return Endpoint->Dispatch(request);
    }
};

TEST(SplitPathTest, KeepsEveryPieceTheEmptyOnesIncluded) {
    using V = std::vector<std::string>;
    EXPECT_EQ(TPlintharServiceEndPoint::SplitPath("/config"), (V{"", "config"}));
    EXPECT_EQ(TPlintharServiceEndPoint::SplitPath("/"), (V{"", ""}));
    EXPECT_EQ(TPlintharServiceEndPoint::SplitPath("/batch/Nightly"), (V{"", "batch", "Nightly"}));
    EXPECT_EQ(TPlintharServiceEndPoint::SplitPath("/config/"), (V{"", "config", ""}));
    EXPECT_EQ(TPlintharServiceEndPoint::SplitPath("config"), (V{"config"}));
    EXPECT_EQ(TPlintharServiceEndPoint::SplitPath("//x"), (V{"", "", "x"}));
    EXPECT_EQ(TPlintharServiceEndPoint::SplitPath(""), V{});
}

TEST_F(ServiceEndPointDispatchTest, RoutesByPieceCountAndUpperCasedName) {
    const std::string config = CurrentConfigJson();
    struct TCase {
        const char* Method;
        const char* Target;
        std::string Body;  // expected
    };
    const TCase cases[] = {
        {"GET", "/config", config},
        {"GET", "/Config", config},
        {"GET", "/CONFIG?x=1", config},
        {"GET", "/config/", ""},
        {"GET", "/", ""},
        {"GET", "/batch", "[]"},
        {"GET", "/x/CONFIG", ""},
        {"GET", "//config", ""},
        {"GET", "/api/log?textOnly", ""},
        {"GET", "/nothing", ""},
        {"PUT", "/nothing", ""},
        {"POST", "/config", ""},
        {"DELETE", "/batch", ""},
        {"DELETE", "/config/x", ""},
    };
    for (const auto& c : cases) {
        auto reply = Send(c.Method, c.Target);
        EXPECT_EQ(reply.Status, 200) << c.Method << " " << c.Target;
        EXPECT_EQ(reply.Text, c.Body) << c.Method << " " << c.Target;
    }
    EXPECT_TRUE(Posted().empty());
}

// Targets without a leading "/": no client library sends them, so a raw request does.
std::string RawGet(uint16_t APort, const std::string& ATarget) {
    const std::string auth = "Authorization: Basic " + Base64(kAdmin.UserName + ":" + kAdmin.Password) + "\r\n";
    return RawExchange(APort, "GET " + ATarget + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + auth + "\r\n").Data;
}

TEST_F(ServiceEndPointHttpTest, FirstPieceIsNeverLookedAt) {
    // "x/CONFIG" is two pieces, "x" and "CONFIG".
    EXPECT_TRUE(RawGet(Endpoint->Port(), "x/CONFIG").ends_with("\r\n\r\n" + CurrentConfigJson()));
}

TEST_F(ServiceEndPointHttpTest, AnAbsoluteFormTargetIsRoutedByItsPath) {
    const std::string base = "http://127.0.0.1:" + std::to_string(Endpoint->Port());
    EXPECT_TRUE(RawGet(Endpoint->Port(), base + "/config").ends_with("\r\n\r\n" + CurrentConfigJson()));
    EXPECT_TRUE(
        RawGet(Endpoint->Port(), "HTTP://other.example/CONFIG?x=1").ends_with("\r\n\r\n" + CurrentConfigJson()));
    EXPECT_TRUE(RawGet(Endpoint->Port(), base + "/batch").ends_with("\r\n\r\n[]"));
    // "http://host" is the path "/", which has no body, not the index page.
    const std::string root = RawGet(Endpoint->Port(), base);
    EXPECT_EQ(root.rfind("HTTP/1.1 200", 0), 0u) << root;
    EXPECT_NE(root.find("\r\nContent-Length: 0\r\n"), std::string::npos) << root;
}

// The index page read from the file beside the program is tested from outside
// (tests/e2e/IndexPage_test.cpp), where the program runs from a copy in a temporary folder: a
// file written beside this test program stays in the build tree when a run is killed.

TEST_P(ServiceEndPointTest, LogIsPlainWithTextOnlyElseAnEscapedPage) {
    // The log route reads the service's log file, so this test logs to a file of its own.
    TFileLogger::CloseLog();
    TFileLogger::SetFileLogLevel(LOG_INFO);
    TFileLogger::Shared().SetLogFile((Root.Path() / "service.log").string());
    LogInfo("a <b> & c");
    TFileLogger::Shared().Flush();

    for (const char* query : {"?textOnly", "?TEXTONLY", "?x=1&textonly"}) {
        auto reply = Send("GET", std::string("/log") + query);
        EXPECT_EQ(reply.Status, 200);
        EXPECT_NE(reply.Body.find("INFO  - a <b> & c\r\n"), std::string::npos) << query << ": " << reply.Body;
        EXPECT_EQ(reply.Body.find("<html>"), std::string::npos) << query;
    }
    for (const char* query : {"", "?textOnly=1"}) {
        auto reply = Send("GET", std::string("/LOG") + query);
        EXPECT_EQ(reply.Body.rfind("<html><head><title>LogFile</title></head><body><pre>", 0), 0u) << reply.Body;
        EXPECT_NE(reply.Body.find("INFO  - a &lt;b&gt; &amp; c\r\n"), std::string::npos) << reply.Body;
        EXPECT_TRUE(reply.Body.ends_with("</pre></body></html>")) << query;
    }
}

// Caller text (a batch name, a log line quoting one) comes back in answers that no browser
// takes for a page: only the HTML log page and the index are pages, and no answer is sniffed.
TEST_P(ServiceEndPointTest, AnswersNameTheirMediaTypeAndForbidSniffing) {
    TFileLogger::CloseLog();
    TFileLogger::SetFileLogLevel(LOG_INFO);
    TFileLogger::Shared().SetLogFile((Root.Path() / "service.log").string());
    const std::string script = "<img src=x onerror=alert(1)>";
    ASSERT_EQ(Send("PUT", "/batch", Batch(script)).Status, 200);
    TFileLogger::Shared().Flush();

    struct TCase {
        const char* Method;
        const char* Target;
        const char* ContentType;  // "" for an answer without a body
    };
    for (const TCase& c : {TCase{"GET", "/config", "application/json; charset=ISO-8859-1"},
                           TCase{"GET", "/batch", "application/json; charset=ISO-8859-1"},
                           TCase{"GET", "/log?textOnly", "text/plain; charset=ISO-8859-1"},
                           TCase{"GET", "/log", "text/html; charset=ISO-8859-1"}, TCase{"GET", "/", ""},
                           TCase{"DELETE", "/batch/none", ""}, TCase{"PUT", "/config", ""},  // 500: no body
                           TCase{"PATCH", "/config", ""}}) {
        const auto reply = Send(c.Method, c.Target);
        SCOPED_TRACE(std::string(c.Method) + " " + c.Target);
        EXPECT_EQ(reply.Header("content-type"), c.ContentType);
        EXPECT_EQ(reply.Header("x-content-type-options"), "nosniff");
        if (std::string(c.Target) == "/log") {
            EXPECT_EQ(reply.Body.find(script), std::string::npos);
            EXPECT_NE(reply.Body.find("Got Batch &lt;img src=x onerror=alert(1)&gt; of 1 Messages"), std::string::npos);
        }
    }
    // Without credentials: the server's own 401 page.
    const auto challenge = Client->Get("/config");
    EXPECT_EQ(challenge.Status, 401);
    EXPECT_EQ(challenge.Header("x-content-type-options"), "nosniff");
}

TEST_F(ServiceEndPointHttpTest, TheIndexPageIsHtml) {
    const std::string reply = RawGet(Endpoint->Port(), "index");
    EXPECT_NE(reply.find("\r\nContent-Type: text/html; charset=ISO-8859-1\r\n"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << reply;
}

TEST_P(ServiceEndPointTest, LogWithoutALogFileAnswers500) {
    // The capture of this fixture's logger writes no file.
    auto reply = Send("GET", "/log?textOnly");
    EXPECT_EQ(reply.Status, 500);
    EXPECT_EQ(reply.Reason.rfind("[EndPoint] Error processing GET: ", 0), 0u) << reply.Reason;
}

TEST_F(ServiceEndPointDispatchTest, PutConfigSavesTheServicesOwnFileAndAsksForAReconfiguration) {
    const std::string ownFile = TPlintharServiceConfig::DefaultConfigFile();
    const std::string elsewhere = (Root.Path() / "elsewhere.xml").string();
    auto reply = Send("PUT", "/config",
                      R"({"configFile":")" + elsewhere +
                          R"(","port":4711,"logLevel":5,)"
                          R"("eventSources":[{"channelName":"Application","eventSourceName":"New"}]})");
    EXPECT_EQ(reply.Status, 200) << reply.Reason;
    EXPECT_EQ(reply.Text, "");
    EXPECT_TRUE(std::filesystem::exists(ownFile));
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    EXPECT_EQ(Posted(), std::vector<uint32_t>{WM_RECONFIGURE});
    EXPECT_TRUE(Log.WaitFor("INFO  - [EndPoint] Config Saved"));

    TPlintharServiceConfig saved;
    saved.LoadFromConfigFile(ownFile);
    EXPECT_EQ(saved.Port(), 4711);
    auto config = Send("GET", "/config");
    EXPECT_NE(config.Text.find("4711"), std::string::npos);
    std::lock_guard lock(ConfigLock);
    EXPECT_EQ(CurrentConfig->ConfigFile(), ownFile);
}

TEST_F(ServiceEndPointDispatchTest, RefusedPutConfigChangesNeitherTheLiveConfigurationNorTheFile) {
    const std::string before = CurrentConfigJson();
    const std::optional<std::string> bodies[] = {
        "[1,2]",
        "{\"port\":",
        std::nullopt,
        // Fails after "userName" was read.
        R"({"userName":"hacker","eventSources":"bad"})",
        // Reads, but the service could not start with two writers of one key.
        R"({"userName":"hacker","eventSources":[{"channelName":"Application","eventSourceName":"Sim"},)"
        R"({"channelName":"System","eventSourceName":"Other"},{"channelName":"Application","eventSourceName":"Sim"}]})",
    };
    for (const auto& body : bodies) {
        auto reply = Send("PUT", "/config", body);
        EXPECT_EQ(reply.Status, 500) << body.value_or("<no body>");
        EXPECT_EQ(reply.Reason.rfind("Exception occurred prcessing Endpoint command PUT: ", 0), 0u) << reply.Reason;
        EXPECT_EQ(CurrentConfigJson(), before) << body.value_or("<no body>");
    }
    EXPECT_NE(Send("PUT", "/config", bodies[4]).Reason.find("Event source Application/Sim is configured twice"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(TPlintharServiceConfig::DefaultConfigFile()));
    EXPECT_TRUE(Posted().empty());

    // The next PUT that succeeds saves nothing of the refused ones.
    ASSERT_EQ(Send("PUT", "/config", std::string(R"({"port":4711})")).Status, 200);
    TPlintharServiceConfig saved;
    saved.LoadFromConfigFile(TPlintharServiceConfig::DefaultConfigFile());
    EXPECT_EQ(saved.UserName(), "");
    EXPECT_EQ(saved.Port(), 4711);
}

TEST_F(ServiceEndPointDispatchTest, PutBatchReplacesARunningBatchOfTheSameName) {
    EXPECT_EQ(Send("PUT", "/batch", Batch("Nightly", 2)).Status, 200);
    EXPECT_TRUE(Log.WaitFor("INFO  - Got Batch Nightly of 2 Messages"));
    EXPECT_EQ(Send("PUT", "/BATCH", Batch("Nightly", 3)).Status, 200);
    EXPECT_EQ(Send("PUT", "/batch", Batch("nightly")).Status, 200);
    auto list = Send("GET", "/batch");
    ASSERT_EQ(list.Status, 200);
    const auto settings = nlohmann::json::parse(list.Text);
    ASSERT_EQ(settings.size(), 2u) << list.Text;
    EXPECT_EQ(settings[0]["batchname"], "Nightly");
    EXPECT_EQ(settings[1]["batchname"], "nightly");
    EXPECT_TRUE(Log.WaitFor("Got Batch Nightly of 3 Messages"));
}

TEST_F(ServiceEndPointDispatchTest, DeleteBatchStopsTheBatchNamedExactlyAsSent) {
    ASSERT_EQ(Send("PUT", "/batch", Batch("Nightly")).Status, 200);
    ASSERT_EQ(Send("PUT", "/batch", Batch("nightly")).Status, 200);
    ASSERT_EQ(Send("PUT", "/batch", Batch("A%20B")).Status, 200);
    ASSERT_EQ(Send("PUT", "/batch", Batch("A B")).Status, 200);
    EXPECT_EQ(Send("DELETE", "/batch/Nightly").Status, 200);
    EXPECT_TRUE(Log.WaitFor("INFO  - [EndPoint] Got Delete command for Batch Nightly"));
    EXPECT_EQ(Send("DELETE", "/batch/A%20B").Status, 200);  // the name as sent comes first: "A%20B"
    EXPECT_EQ(Send("DELETE", "/batch/NoSuchBatch").Status, 200);
    const auto settings = nlohmann::json::parse(Send("GET", "/batch").Text);
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[0]["batchname"], "nightly");
    EXPECT_EQ(settings[1]["batchname"], "A B");
}

// When no running batch has the name as sent, the percent-decoded name is tried; only valid
// %XX triplets are decoded, and a decoding that is not UTF-8 or holds a control character
// names nothing.
TEST_F(ServiceEndPointDispatchTest, DeleteBatchFallsBackToThePercentDecodedName) {
    struct Case {
        const char* Running;
        const char* Target;
        bool Stops;
    };
    for (const Case& c :
         {Case{"My batch", "/batch/My%20batch", true}, Case{"\\u00E9t\\u00E9", "/batch/%C3%A9t%c3%a9", true},
          Case{"100% sure", "/batch/100%%20sure", true}, Case{"50%", "/batch/50%", true},
          Case{"a b", "/batch/a%2", false}, Case{"\\u00FF", "/batch/%FF", false}, Case{"ab", "/batch/a%00b", false}}) {
        SCOPED_TRACE(c.Target);
        ASSERT_EQ(Send("PUT", "/batch", Batch(c.Running)).Status, 200);
        EXPECT_EQ(Send("DELETE", c.Target).Status, 200);
        EXPECT_EQ(nlohmann::json::parse(Send("GET", "/batch").Text).size(), c.Stops ? 0u : 1u);
        BatchList().ClearAll();
    }
}

TEST_F(ServiceEndPointDispatchTest, PutBatchRefusesANameThatDeleteCouldNotStop) {
    ASSERT_EQ(Send("PUT", "/batch", Batch("a")).Status, 200);
    const std::string longest(TEndPointLimits{}.MaxBatchNameBytes, 'n');
    ASSERT_EQ(Send("PUT", "/batch", Batch(longest)).Status, 200);
    for (const std::string& name : {std::string("a/b"), std::string("a?b"), std::string("a#b"), std::string("/"),
                                    std::string("tab\\there"), std::string("\\u0001"), std::string("del\\u007F"),
                                    std::string("c1\\u0085"), std::string("\\u009F"), longest + "n"}) {
        auto reply = Send("PUT", "/batch", Batch(name));
        EXPECT_EQ(reply.Status, 500) << name;
        EXPECT_NE(reply.Reason.find("DELETE batch/<name> could not stop it"), std::string::npos) << reply.Reason;
    }
    const auto settings = nlohmann::json::parse(Send("GET", "/batch").Text);
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[0]["batchname"], "a");
    EXPECT_EQ(Send("DELETE", "/batch/" + longest).Status, 200);
    EXPECT_EQ(nlohmann::json::parse(Send("GET", "/batch").Text).size(), 1u);
}

TEST_P(ServiceEndPointTest, RequestTextCannotForgeLogLines) {
    // Refused for its control characters, but logged first.
    ASSERT_EQ(Send("PUT", "/batch", Batch(R"(evil\r\n2026-Dec-16 00:00:00.000 [0x00000001] FATAL - forged)")).Status,
              500);
    EXPECT_TRUE(
        Log.WaitFor("INFO  - Got Batch evil  2026-Dec-16 00:00:00.000 [0x00000001] FATAL - forged of 1 Messages"));
    for (const auto& line : Log.Lines()) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
}

TEST_P(ServiceEndPointTest, PutBatchThatDoesNotParseAnswers500WithBlanksForItsLineBreaks) {
    // The integer reader quotes the text it refused; the CR LF in it must not end the status line.
    const std::string body = R"({"settings":{"batchname":"B","schedule":{"repeatinterval":"1\r\nX-Injected: yes"}}})";
    auto reply = Send("PUT", "/batch", body);
    EXPECT_EQ(reply.Status, 500);
    EXPECT_EQ(reply.Reason,
              "Exception occurred prcessing Endpoint command PUT: '1  X-Injected: yes' is not a valid integer value");
    EXPECT_FALSE(reply.HasHeader("x-injected"));
    EXPECT_EQ(Send("PUT", "/batch").Status, 500);
    EXPECT_EQ(Send("GET", "/batch").Body, "[]");
}

TEST_F(ServiceEndPointDispatchTest, MessageSetGoesToTheWritersOfItsKeys) {
    // Runs of messages naming the same keys, keys named twice, in another order, and none.
    const std::string set = "[" + Message("one", {"Application/Sim", "System/Other"}) + "," +
                            Message("two", {"Application/Sim", "Application/Sim"}) + "," +
                            Message("three", {"Application/Sim", "Application/Sim"}) + "," +
                            Message("four", {"System/Other", "Application/Sim"}) + "," + Message("nowhere", {}) + "," +
                            Message("five", {"Application/Sim", "System/Other"}) + "]";
    auto reply = Send("POST", "/messageset", set);
    EXPECT_EQ(reply.Status, 200) << reply.Reason;
    EXPECT_TRUE(Log.WaitFor("DEBUG - Got Message Set of 6 messages"));
    EXPECT_EQ(Written("Application", 7),
              (std::vector<std::string>{"one", "two", "two", "three", "three", "four", "five"}));
    EXPECT_EQ(Written("System", 3), (std::vector<std::string>{"one", "four", "five"}));

    EXPECT_EQ(Send("POST", "/MessageSet", std::string("[]")).Status, 200);
    EXPECT_TRUE(Log.WaitFor("Got Message Set of 0 messages"));
}

// Every Linux client sends UTF-8, declared or not; Windows-1252 is still read where it is
// declared or where the bytes are no UTF-8.
TEST_P(ServiceEndPointTest, BodiesAreReadInTheirCharsetTheirMarkOrTheirBytes) {
    const std::string utf8 =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC";  // "Grüße €"
    const std::string win1252 =
        "Gr\xFC\xDF"
        "e \x80";
    struct TCase {
        std::string Text;
        const char* Header;
    };
    const TCase cases[] = {
        {utf8, "Content-Type: application/json"},
        {utf8, "Content-Type: application/json; charset=utf-8"},
        {"\xEF\xBB\xBF" + utf8, "Content-Type: application/json"},  // the mark is dropped
        {win1252, "Content-Type: application/json"},
        {win1252, "Content-Type: application/json; charset=windows-1252"},
        {win1252, "Content-Type: application/json; charset=iso-8859-1"},
    };
    std::vector<std::string> expected;
    for (const TCase& c : cases) {
        std::string body = "[" + Message(c.Text, {"Application/Sim"}) + "]";
        if (c.Text.starts_with("\xEF\xBB\xBF")) body = "\xEF\xBB\xBF[" + Message(utf8, {"Application/Sim"}) + "]";
        const auto reply = Client->Request("POST", "/messageset", body, kAdmin, {c.Header});
        EXPECT_EQ(reply.Status, 200) << c.Header << ": " << reply.Reason;
        expected.push_back(utf8);
    }
    EXPECT_EQ(Written("Application", expected.size()), expected);

    const auto refused = Client->Request("POST", "/messageset", "[" + Message("x", {"Application/Sim"}) + "]", kAdmin,
                                         {"Content-Type: application/json; charset=utf-16"});
    EXPECT_EQ(refused.Status, 415);
    EXPECT_EQ(refused.Reason, "[EndPoint] Error processing POST: A body in utf-16 is not read; send it in utf-8");
}

TEST_P(ServiceEndPointTest, Utf8ConfigurationsAndBatchesKeepTheirNames) {
    // "Größe" as a jq-edited configuration sends it, with no charset named.
    const std::string grosse =
        "Gr\xC3\xB6\xC3\x9F"
        "e";
    ASSERT_EQ(Send("PUT", "/config",
                   R"({"eventSources":[{"channelName":"Anwendung","eventSourceName":")" + grosse + R"("}]})")
                  .Status,
              200);
    EXPECT_NE(CurrentConfigJson().find("Gr\\u00F6\\u00DFe"), std::string::npos) << CurrentConfigJson();

    const std::string cafe = "Caf\xC3\xA9 2";
    ASSERT_EQ(Send("PUT", "/batch", Batch(cafe)).Status, 200);
    EXPECT_TRUE(Log.WaitFor("Got Batch " + cafe + " of 1 Messages"));
    ASSERT_EQ(nlohmann::json::parse(Send("GET", "/batch").Body)[0]["batchname"], cafe);
    EXPECT_EQ(Send("DELETE", "/batch/Caf%C3%A9%202").Status, 200);
    EXPECT_EQ(Send("GET", "/batch").Body, "[]");
}

TEST_F(ServiceEndPointDispatchTest, MessageSetWithAKeyWithoutWriterAnswers500AndWritesNothing) {
    const std::string set = "[" + Message("x", {"Application/Sim", "System/Other", "Security/Missing"}) + "," +
                            Message("y", {"System/Other"}) + "]";
    auto reply = Send("POST", "/messageset", set);
    EXPECT_EQ(reply.Status, 500);
    EXPECT_EQ(reply.Reason.rfind("[EndPoint] Error processing POST: ", 0), 0u) << reply.Reason;
    EXPECT_NE(reply.Reason.find("Security/Missing"), std::string::npos) << reply.Reason;
    // The key is looked up exactly: case counts.
    EXPECT_EQ(Send("POST", "/messageset", "[" + Message("z", {"application/sim", "System/Other"}) + "]").Status, 500);
    EXPECT_EQ(Send("POST", "/messageset").Status, 500);
    EXPECT_EQ(Send("POST", "/messageset", std::string("{}")).Status, 500);

    // None of the refused sets reached a writer: what comes next is written first.
    ASSERT_EQ(Send("POST", "/messageset", "[" + Message("next", {"Application/Sim", "System/Other"}) + "]").Status,
              200);
    EXPECT_EQ(Written("Application", 1), std::vector<std::string>{"next"});
    EXPECT_EQ(Written("System", 1), std::vector<std::string>{"next"});
}

// Whatever the route, a body is JSON from its first byte to its last (after at most one
// byte-order mark) and nests no deeper than the readers go, or it is refused with the reason
// and changes nothing.
TEST_F(ServiceEndPointDispatchTest, BodiesThatAreNoJsonToTheirLastByteOrNestTooDeepChangeNothing) {
    using namespace std::string_literals;
    const std::string config = CurrentConfigJson();
    const std::string set = "[" + Message("x", {"Application/Sim"}) + "]";
    const std::string deep = std::string(100000, '[') + "1" + std::string(100000, ']');
    const std::string bom = "\xEF\xBB\xBF";
    struct TCase {
        const char* Method;
        const char* Target;
        std::string Body;
        const char* Reason;  // after "[EndPoint] Error processing <method>: Invalid JSON text at position "
    };
    const TCase cases[] = {
        {"POST", "/messageset", set + "\0}}}} not JSON"s, "a NUL byte is no JSON text"},
        {"POST", "/messageset", bom + bom + set, "a byte-order mark is no JSON text"},
        {"POST", "/messageset", R"([{"x":)" + deep + R"(,"sendTo":["Application/Sim"]}])",
         "arrays and objects nested deeper than 64 levels"},
        {"PUT", "/config", R"({"logLevel":1})" + "\0 garbage {"s, "a NUL byte is no JSON text"},
        {"PUT", "/config", bom + bom + R"({"logLevel":1})", "a byte-order mark is no JSON text"},
        {"PUT", "/config", R"({"logLevel":1,"x":)" + deep + "}", "arrays and objects nested deeper than 64 levels"},
        {"PUT", "/batch", Batch("N") + "\0"s, "a NUL byte is no JSON text"},
        {"PUT", "/batch", bom + bom + Batch("N"), "a byte-order mark is no JSON text"},
        {"PUT", "/batch", R"({"settings":{"batchname":"N","x":)" + deep + R"(},"messages":[]})",
         "arrays and objects nested deeper than 64 levels"},
    };
    for (const TCase& c : cases) {
        const auto reply = Send(c.Method, c.Target, c.Body);
        EXPECT_EQ(reply.Status, 500) << c.Target << " " << c.Reason;
        // Each route in its own form.
        const std::string prefix = (c.Method == "PUT"s ? "Exception occurred prcessing Endpoint command PUT: "s
                                                       : "[EndPoint] Error processing POST: "s) +
                                   "Invalid JSON text at position ";
        EXPECT_EQ(reply.Reason.rfind(prefix, 0), 0u) << reply.Reason;
        EXPECT_NE(reply.Reason.find(c.Reason), std::string::npos) << reply.Reason;
    }
    EXPECT_EQ(CurrentConfigJson(), config);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(Send("GET", "/batch").Text, "[]");
    // One mark is the body's own, as before.
    EXPECT_EQ(Send("POST", "/messageset", bom + "[" + Message("after the mark", {"Application/Sim"}) + "]").Status,
              200);
    EXPECT_EQ(Written("Application", 1), std::vector<std::string>{"after the mark"});
}

// What a body costs once read is bounded: messages without keys are not made, a message may
// not name more keys than the service could have sources, and a body whose read form passes
// the endpoint's bound is refused with the reason, whatever its route.
TEST_F(ServiceEndPointDispatchTest, BodiesThatWouldCostTooMuchOnceReadAreRefused) {
    std::string empties = "[";
    for (int i = 0; i < 100000; ++i) empties += "{},";
    EXPECT_EQ(Send("POST", "/messageset", empties + "{}]").Status, 200);
    EXPECT_TRUE(Log.WaitFor("Got Message Set of 100001 messages"));

    std::vector<std::string> keys(TEndPointLimits{}.MaxKeysPerMessage + 1, "Application/Sim");
    auto reply = Send("POST", "/messageset", "[" + Message("many", keys) + "]");
    EXPECT_EQ(reply.Status, 500);
    EXPECT_EQ(reply.Reason,
              "[EndPoint] Error processing POST: A message names more than 1000 keys in \"sendTo\"; nothing of the "
              "message set was read");

    Restart([](TEndPointLimits& ALimits) { ALimits.MaxParsedBodyBytes = 4 << 20; });
    std::string set = "[";
    for (int i = 0; i < 40000; ++i) set += (i ? "," : "") + Message("m", {"Application/Sim"});
    std::string batch = Batch("Big", 40000);
    std::string config = R"({"logLevel":1,"eventSources":[)";
    for (int i = 0; i < 40000; ++i)
        config += std::string(i ? "," : "") + R"({"channelName":"Application","eventSourceName":"Sim"})";
    const std::string before = CurrentConfigJson();
    for (const auto& [method, target, body] :
         {std::tuple{"POST", "/messageset", set + "]"}, std::tuple{"PUT", "/batch", batch},
          std::tuple{"PUT", "/config", config + "]}"}}) {
        reply = Send(method, target, body);
        EXPECT_EQ(reply.Status, 500) << target;
        EXPECT_EQ(reply.Reason,
                  std::string(method == std::string("PUT") ? "Exception occurred prcessing Endpoint command PUT: "
                                                           : "[EndPoint] Error processing POST: ") +
                      "The body would take more than 4 MiB once read; nothing of it was applied");
    }
    EXPECT_EQ(CurrentConfigJson(), before);
    EXPECT_EQ(Send("GET", "/batch").Text, "[]");
    // A set within the bound is taken, and so is the next: what was refused gave its room back.
    ASSERT_EQ(Send("POST", "/messageset", "[" + Message("small", {"Application/Sim"}) + "]").Status, 200);
    EXPECT_EQ(Written("Application", 1), std::vector<std::string>{"small"});
}

// A writer whose queue stays full holds a message set up to the endpoint's wait, then the
// set is refused with 503 and none of its groups is handed over.
TEST_F(ServiceEndPointHttpTest, MessageSetThatFindsAQueueFullAnswers503AndWritesNothing) {
    {
        std::lock_guard lock(PlintharsLock);
        // Never started, so what it holds stays.
        TPlinthar& full = Plinthars->Add(
            "Security/Full", std::make_unique<TPlinthar>("Security", "Full", TWriterLimits{1, 1 << 20, 1000}));
        full.Write(TEventLogMessage());
    }
    Restart([](TEndPointLimits& ALimits) { ALimits.MessageSetWait = std::chrono::milliseconds(50); });
    auto reply = Send("POST", "/messageset", "[" + Message("x", {"Application/Sim", "Security/Full"}) + "]");
    EXPECT_EQ(reply.Status, 503);
    EXPECT_EQ(reply.Reason,
              "[EndPoint] Error processing POST: The writers' queues stayed full for 1 s; nothing of the "
              "message set was written, send it again later");

    ASSERT_EQ(Send("POST", "/messageset", "[" + Message("next", {"Application/Sim"}) + "]").Status, 200);
    EXPECT_EQ(Written("Application", 1), std::vector<std::string>{"next"});
}

TEST_P(ServiceEndPointTest, ManyClientsPostingAtOnceLoseNothing) {
    constexpr int kClients = 6;
    constexpr int kSets = 10;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            TRestClient client(Https, Endpoint->Port(), Certs.CertFile());
            for (int i = 0; i < kSets; ++i) {
                const std::string text = "c" + std::to_string(t) + "-" + std::to_string(i);
                if (client.Request("POST", "/messageset", "[" + Message(text, {"System/Other"}) + "]", kAdmin).Status ==
                    200)
                    ++good;
                if (client.Request("GET", "/config", std::nullopt, kAdmin).Body.find("Other") != std::string::npos)
                    ++good;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good, 2 * kClients * kSets);
    auto written = Written("System", kClients * kSets);
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written.size(), static_cast<size_t>(kClients * kSets));
    EXPECT_EQ(std::adjacent_find(written.begin(), written.end()), written.end());
}

}  // namespace
