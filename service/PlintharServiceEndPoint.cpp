#include "service/PlintharServiceEndPoint.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/EventLogMessage.h"
#include "core/EventLogMessageBatch.h"
#include "core/Exceptions.h"
#include "core/FileLogger.h"
#include "core/Format.h"
#include "core/MessageSetReader.h"
#include "core/PlintharServiceConfig.h"
#include "platform/MachineRoot.h"
#include "platform/TextBytes.h"
#include "service/BatchName.h"
#include "service/ConfigSave.h"
#include "service/EndPointText.h"
#include "service/EventLogBatchList.h"
#include "service/EventLogBatchPlayer.h"
#include "service/MessageSetHandOver.h"
#include "service/ServiceState.h"

namespace {

// The body's text by the charset it declares, its byte-order mark or its bytes (see
// endpoint::TakeBodyText). The bytes are taken out of the request, not copied: a body may be
// 64 MiB. A request without a body reads as empty text, which every parser refuses.
std::string BodyText(TEndPointRequest& ARequest) {
    if (!ARequest.Body) return {};
    return endpoint::TakeBodyText(std::move(*ARequest.Body), ARequest.ContentType);
}

// The text of a file read as lines: by its byte-order mark (UTF-8, UTF-16 LE or BE), else in
// the system's ANSI code page; CR LF, LF or CR end a line. Each line is then ended with CR LF:
//   "a\nb"  => "a\r\nb\r\n"
std::string TextAsCrLfLines(const std::string& ABytes) {
    std::string out;
    for (const std::string& line : plat::SplitLines(plat::TextByByteOrderMark(ABytes))) out.append(line).append("\r\n");
    return out;
}

std::string IndexPage() {
    const std::filesystem::path index = std::filesystem::path(plat::ProgramFolder()) / "index.html";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(index, ec)) return "Murl Event Log Writer Engine";
    std::ifstream file(index, std::ios::binary);
    if (!file)
        throw EFileStreamError(Format("Cannot open file \"%s\". %s", index.string(), std::string("not readable")));
    return TextAsCrLfLines(std::string(std::istreambuf_iterator<char>(file), {}));
}

// "a<b & c>" => "a&lt;b &amp; c&gt;"
std::string EscapeHtml(std::string_view AText) {
    std::string out;
    out.reserve(AText.size());
    for (const char c : AText) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// Whether AText is AName, ASCII letters compared without regard to case ("Config" is "config";
// "é" is only "é").
bool SameAsciiName(std::string_view AText, std::string_view AName) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return AText.size() == AName.size() &&
           std::equal(AText.begin(), AText.end(), AName.begin(), [&](char a, char b) { return lower(a) == lower(b); });
}

// Whether the pieces of a target match a route's pattern (see the routes table); ANamed receives
// the piece "<name>" took.
bool Matches(std::string_view APattern, const std::vector<std::string>& APieces, std::string& ANamed) {
    std::string named;
    size_t i = 0;
    for (;; ++i) {
        if (i == APieces.size()) return false;  // fewer pieces than the pattern has
        const size_t slash = APattern.find('/');
        const std::string_view wanted = APattern.substr(0, slash);
        if (wanted == "<name>")
            named = APieces[i];
        else if (wanted != "*" && !SameAsciiName(APieces[i], wanted))
            return false;
        if (slash == std::string_view::npos) break;
        APattern.remove_prefix(slash + 1);
    }
    if (i + 1 != APieces.size()) return false;  // more pieces than the pattern has
    ANamed = std::move(named);
    return true;
}

// What one request's body costs once read, taken from the endpoint's budget of read bodies as
// the reader goes and given back when the request is done.
class TParsedBodyCharge {
public:
    TParsedBodyCharge(TBodyBudget& ABudget, uint64_t ALimit) : FBudget(ABudget), FLimit(ALimit) {}
    ~TParsedBodyCharge() { FBudget.Give(FHeld); }
    TParsedBodyCharge(const TParsedBodyCharge&) = delete;
    TParsedBodyCharge& operator=(const TParsedBodyCharge&) = delete;

    TParsedSizeCharge Charge() {
        return [this](uint64_t ABytes) { Take(ABytes); };
    }

private:
    void Take(uint64_t ABytes) {
        if (FHeld + ABytes > FLimit)
            throw Exception("The body would take more than " + std::to_string(FLimit >> 20) +
                            " MiB once read; nothing of it was applied");
        if (!FBudget.TryTake(ABytes))
            throw EStatusError(503,
                               "The service holds as many read bodies as it takes now; nothing of the body was "
                               "applied, send it again later");
        FHeld += ABytes;
    }

    TBodyBudget& FBudget;
    const uint64_t FLimit;
    uint64_t FHeld = 0;
};

}  // namespace

using K = THTTPCommandType;
using T = TPlintharServiceEndPoint;

// The routes, by method and pattern. The target's path is cut at every "/" (SplitPath), and a
// pattern matches a path of as many pieces: each of its names the same without regard to case,
// "*" any piece (the empty one too), "<name>" any piece, which the handler is given. The first
// piece is what comes before the first "/", empty when the path starts with one, and no route
// looks at it: "x/config" is "/config", but "/x/config" is nothing. A path without any "/" is
// one piece, the index. Whatever matches no route answers 200 with no body.
const T::TRoute T::kRoutes[] = {
    {K::Get, "*", &T::GetIndex},                     // "index.html" beside the program, else a fixed text
    {K::Get, "*/config", &T::GetConfig},             // the current configuration as JSON
    {K::Get, "*/log", &T::GetLog},                   // the service log, an HTML page or with ?textOnly plain text
    {K::Get, "*/batch", &T::GetBatches},             // the settings of every running batch, a JSON array
    {K::Put, "*/config", &T::PutConfig},             // apply and save a configuration, then reconfigure
    {K::Put, "*/batch", &T::PutBatch},               // start a batch, replacing a running one of its name
    {K::Post, "*/messageset", &T::PostMessageSet},   // hand a JSON array of messages to their writers
    {K::Delete, "*/batch/<name>", &T::DeleteBatch},  // stop a running batch (the name as sent, else decoded)
};

TPlintharServiceEndPoint::TPlintharServiceEndPoint(std::string AIP, uint16_t APort, std::string AProtocol,
                                                   const std::string& ACertFile, const std::string& AKeyFile,
                                                   const std::string& ARootCertFile, std::string AUserName,
                                                   std::string APassword, plat::HWND AControlWindow,
                                                   TPlintharDictionary* APlinthars, const TEndPointLimits& ALimits)
    : TEndPointBase(std::move(AIP), APort, std::move(AProtocol), ACertFile, AKeyFile, ARootCertFile,
                    std::move(AUserName), std::move(APassword), ALimits),
      FControlWindow(AControlWindow),
      FPlinthars(APlinthars),
      FParsedBodies(Limits().MaxParsedBytesAtOnce) {}

// The handlers run on connection threads; they must be gone before this object is.
TPlintharServiceEndPoint::~TPlintharServiceEndPoint() { Stop(); }

std::vector<std::string> TPlintharServiceEndPoint::SplitPath(std::string_view ADocument) {
    std::vector<std::string> pieces;
    if (ADocument.empty()) return pieces;
    for (;;) {
        const size_t slash = ADocument.find('/');
        pieces.emplace_back(ADocument.substr(0, slash));
        if (slash == std::string_view::npos) return pieces;
        ADocument.remove_prefix(slash + 1);
    }
}

void TPlintharServiceEndPoint::Handle(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo) {
    const auto pieces = SplitPath(ARequestInfo.Document);
    std::string name;
    for (const TRoute& route : kRoutes)
        if (route.Method == ARequestInfo.CommandType && Matches(route.Pattern, pieces, name))
            return (this->*route.Handler)(ARequestInfo, AResponseInfo, name);
}

void TPlintharServiceEndPoint::GetIndex(TEndPointRequest&, TEndPointResponse& AResponseInfo, const std::string&) {
    AResponseInfo.ContentText = IndexPage();
    AResponseInfo.ContentType = "text/html";
}

void TPlintharServiceEndPoint::GetConfig(TEndPointRequest&, TEndPointResponse& AResponseInfo, const std::string&) {
    // Every connection asks for the configuration under the one lock: only the copy is made
    // under it, the text outside.
    AResponseInfo.ContentText = LoadedConfigCopy().AsJsonString();
    AResponseInfo.ContentType = "application/json";
}

// The service log: plain text when the query holds the item "textOnly" (any case, without
// a value), else in an HTML page, where the log's text (which quotes callers) is escaped.
void TPlintharServiceEndPoint::GetLog(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo,
                                      const std::string&) {
    std::string text;
    for (const auto& line : TFileLogger::CurrentLogFileContents()) text += line + "\r\n";
    const auto& params = ARequestInfo.Params;
    const bool textOnly = std::any_of(params.begin(), params.end(),
                                      [](const std::string& AItem) { return SameAsciiName(AItem, "textOnly"); });
    if (textOnly) {
        AResponseInfo.ContentText = std::move(text);
        AResponseInfo.ContentType = "text/plain";
        return;
    }
    AResponseInfo.ContentText =
        "<html><head><title>LogFile</title></head><body><pre>" + EscapeHtml(text) + "</pre></body></html>";
    AResponseInfo.ContentType = "text/html";
}

void TPlintharServiceEndPoint::GetBatches(TEndPointRequest&, TEndPointResponse& AResponseInfo, const std::string&) {
    AResponseInfo.ContentText = BatchList().GetAllBatches().AsJsonArray();
    AResponseInfo.ContentType = "application/json";
}

void TPlintharServiceEndPoint::PutConfig(TEndPointRequest& ARequestInfo, TEndPointResponse&, const std::string&) {
    TParsedBodyCharge charge(FParsedBodies, Limits().MaxParsedBodyBytes);
    SaveServiceConfig(BodyText(ARequestInfo), Port(), charge.Charge());
    // The service thread shuts this endpoint down and starts anew from the saved file; never
    // here, where it would wait for this very connection.
    PostReconfigure(FControlWindow);
}

void TPlintharServiceEndPoint::PutBatch(TEndPointRequest& ARequestInfo, TEndPointResponse&, const std::string&) {
    TParsedBodyCharge charge(FParsedBodies, Limits().MaxParsedBodyBytes);
    TEventLogMessageBatch batch;
    batch.SetAsJson(BodyText(ARequestInfo), charge.Charge());
    const std::string& name = batch.BatchSettings().BatchName();
    LogInfo("Got Batch %s of %d Messages", name, batch.Messages().Count());
    // A batch that DELETE could not name would run until the service stops.
    if (const auto refusal = BatchNameRefusal(name, Limits().MaxBatchNameBytes)) throw Exception(*refusal);
    BatchList().Add(std::make_unique<TEventLogBatchPlayer>(batch, FPlinthars, FControlWindow), Limits());
}

void TPlintharServiceEndPoint::PostMessageSet(TEndPointRequest& ARequestInfo, TEndPointResponse&, const std::string&) {
    TParsedBodyCharge charge(FParsedBodies, Limits().MaxParsedBodyBytes);
    TEventLogMessageList messages;
    // Read straight from the text, which goes once the messages are made. A message without
    // keys goes nowhere, so it is not made.
    const TMessageSetBounds bounds{true, Limits().MaxKeysPerMessage, charge.Charge()};
    const std::size_t skipped = messages.SetAsJsonArrayString(BodyText(ARequestInfo), bounds);
    LogDebug("Got Message Set of %d messages", messages.Count() + static_cast<int>(skipped));
    HandOverMessageSet(std::move(messages), FPlinthars, Limits().MessageSetWait);
}

void TPlintharServiceEndPoint::DeleteBatch(TEndPointRequest&, TEndPointResponse&, const std::string& AName) {
    LogInfo("[EndPoint] Got Delete command for Batch %s", AName);
    // The name as sent first, so every name that matched before still does; then decoded.
    std::string name = AName;
    if (!BatchList().Contains(name)) {
        if (auto decoded = PercentDecodedBatchName(name)) name = std::move(*decoded);
    }
    BatchList().Remove(name);
}
