#include "service/PlintharServiceEndPoint.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "core/EventLogMessage.h"
#include "core/EventLogMessageBatch.h"
#include "core/Exceptions.h"
#include "core/FileLogger.h"
#include "core/Format.h"
#include "core/MessageSetReader.h"
#include "core/PlintharServiceConfig.h"
#include "core/Utilities.h"
#include "platform/CodePage.h"
#include "platform/MachineRoot.h"
#include "platform/TextBytes.h"
#include "service/BatchName.h"
#include "service/EndPointListenSettings.h"
#include "service/EndPointText.h"
#include "service/EventLogBatchList.h"
#include "service/EventLogBatchPlayer.h"
#include "service/ServiceState.h"
#include "service/WriterHandOver.h"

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

// The service log: plain text when the query holds the item "textOnly" (any case, without
// a value), else in an HTML page, where the log's text (which quotes callers) is escaped.
void AnswerLog(const std::vector<std::string>& AParams, TEndPointResponse& AResponse) {
    std::string text;
    for (const auto& line : TFileLogger::CurrentLogFileContents()) text += line + "\r\n";
    const bool textOnly = std::any_of(AParams.begin(), AParams.end(), [](const std::string& AItem) {
        return plat::AsciiUpperCase(AItem) == "TEXTONLY";
    });
    if (textOnly) {
        AResponse.ContentText = std::move(text);
        AResponse.ContentType = "text/plain";
        return;
    }
    AResponse.ContentText =
        "<html><head><title>LogFile</title></head><body><pre>" + EscapeHtml(text) + "</pre></body></html>";
    AResponse.ContentType = "text/html";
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

TPlintharServiceConfig& LoadedConfig() {
    if (!CurrentConfig) throw Exception("The service has no configuration loaded");
    return *CurrentConfig;
}

}  // namespace

TPlintharServiceEndPoint::TPlintharServiceEndPoint(std::string AIP, uint16_t APort, std::string AProtocol,
                                                   const std::string& ACertFile, const std::string& AKeyFile,
                                                   const std::string& ARootCertFile, std::string AUserName,
                                                   std::string APassword, plat::HWND AControlWindow,
                                                   TPlintharDictionary* APlinthars)
    : TEndPointBase(std::move(AIP), APort, std::move(AProtocol), ACertFile, AKeyFile, ARootCertFile,
                    std::move(AUserName), std::move(APassword)),
      FControlWindow(AControlWindow),
      FPlinthars(APlinthars) {}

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

void TPlintharServiceEndPoint::HandleGet(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo) {
    const auto pieces = SplitPath(ARequestInfo.Document);
    if (pieces.size() == 1) {
        AResponseInfo.ContentText = IndexPage();
        AResponseInfo.ContentType = "text/html";
        return;
    }
    if (pieces.size() != 2) return;
    const std::string route = plat::AsciiUpperCase(pieces[1]);
    if (route == "CONFIG") {
        // Every connection asks for the configuration under the one lock: only the copy is made
        // under it, the text outside.
        const TPlintharServiceConfig config = [] {
            std::lock_guard lock(ConfigLock);
            return LoadedConfig();
        }();
        AResponseInfo.ContentText = config.AsJsonString();
        AResponseInfo.ContentType = "application/json";
    } else if (route == "LOG") {
        AnswerLog(ARequestInfo.Params, AResponseInfo);
    } else if (route == "BATCH") {
        AResponseInfo.ContentText = BatchList().GetAllBatches().AsJsonArray();
        AResponseInfo.ContentType = "application/json";
    }
}

void TPlintharServiceEndPoint::HandlePut(TEndPointRequest& ARequestInfo, TEndPointResponse&) {
    const auto pieces = SplitPath(ARequestInfo.Document);
    if (pieces.size() != 2) return;
    const std::string route = plat::AsciiUpperCase(pieces[1]);
    if (route == "CONFIG") {
        SaveConfig(BodyText(ARequestInfo));
        // The service thread shuts this endpoint down and starts anew from the saved file; never
        // here, where it would wait for this very connection.
        PostReconfigure(FControlWindow);
    } else if (route == "BATCH") {
        TParsedBodyCharge charge(FParsedBodies, FMaxParsedBodyBytes);
        TEventLogMessageBatch batch;
        batch.SetAsJson(BodyText(ARequestInfo), charge.Charge());
        const std::string& name = batch.BatchSettings().BatchName();
        LogInfo("Got Batch %s of %d Messages", name, batch.Messages().Count());
        // A batch that DELETE could not name would run until the service stops.
        if (const auto refusal = BatchNameRefusal(name)) throw Exception(*refusal);
        BatchList().Add(std::make_unique<TEventLogBatchPlayer>(batch, FPlinthars, FControlWindow));
    }
}

void TPlintharServiceEndPoint::HandlePost(TEndPointRequest& ARequestInfo, TEndPointResponse&) {
    const auto pieces = SplitPath(ARequestInfo.Document);
    if (pieces.size() != 2 || plat::AsciiUpperCase(pieces[1]) != "MESSAGESET") return;
    TParsedBodyCharge charge(FParsedBodies, FMaxParsedBodyBytes);
    TEventLogMessageList messages;
    // Read straight from the text, which goes once the messages are made. A message without
    // keys goes nowhere, so it is not made.
    const TMessageSetBounds bounds{true, kMaxKeysPerMessage, charge.Charge()};
    const std::size_t skipped = messages.SetAsJsonArrayString(BodyText(ARequestInfo), bounds);
    LogDebug("Got Message Set of %d messages", messages.Count() + static_cast<int>(skipped));
    WriteMessageSet(std::move(messages));
}

void TPlintharServiceEndPoint::HandleDelete(TEndPointRequest& ARequestInfo, TEndPointResponse&) {
    const auto pieces = SplitPath(ARequestInfo.Document);
    if (pieces.size() != 3 || plat::AsciiUpperCase(pieces[1]) != "BATCH") return;
    LogInfo("[EndPoint] Got Delete command for Batch %s", pieces[2]);
    // The name as sent first, so every name that matched before still does; then decoded.
    std::string name = pieces[2];
    if (!BatchList().Contains(name)) {
        if (auto decoded = PercentDecodedBatchName(name)) name = std::move(*decoded);
    }
    BatchList().Remove(name);
}

void TPlintharServiceEndPoint::SaveConfig(const std::string& AValue) {
    const std::string ownFile = TPlintharServiceConfig::DefaultConfigFile();
    // One PUT at a time, each applied to what the one before saved. While an endpoint runs,
    // only this route changes CurrentConfig and the file (the engine reloads and goes back
    // with its endpoint stopped, once every request has ended), so ConfigLock is needed only to
    // copy and to replace: the checks read certificate files and bind probe sockets, and
    // GET /config and message sets must not wait for them. Taken before ConfigLock.
    static std::mutex saving;
    std::lock_guard one(saving);
    // The body is applied to a copy, so a body that fails half way, a configuration the service
    // could not start with or a file that cannot be written leave the live configuration as it
    // was. Saved is always the service's own file, whatever "configFile" the body names.
    TPlintharServiceConfig config = [] {
        std::lock_guard lock(ConfigLock);
        return LoadedConfig();
    }();
    TParsedBodyCharge charge(FParsedBodies, FMaxParsedBodyBytes);
    config.SetAsJsonString(AValue, charge.Charge());
    config.SetConfigFile(ownFile);
    config.CheckEventSources();
    if (const auto key = config.DuplicateWriterKey())
        throw Exception(Format("Event source %s is configured twice; the service could not start with it", *key));
    config.CheckCredentials();
    endpoint::CheckListenSettings(config.IP(), config.Port(), config.Protocol(), config.CertFile(), config.KeyFile(),
                                  config.RootCertFile(), Port());
    config.SaveToConfigFile(ownFile);
    {
        std::lock_guard lock(ConfigLock);
        LoadedConfig() = std::move(config);
    }
    LogInfo("[EndPoint] Config Saved");
}

namespace {

// A message set's keys that have no writer now must be ones the configuration names, else
// the set is refused with 500. Writers are looked up first, under PlintharsLock; only when
// one is missing is the configuration read (ConfigLock comes before PlintharsLock, never
// under it).
void RefuseKeysNotConfigured(const TPlintharDictionary* APlinthars,
                             const std::map<std::string, TQueuedMessages>& AGroups) {
    std::vector<std::string> missing;
    {
        std::lock_guard guard(PlintharsLock);
        for (const auto& [key, messages] : AGroups)
            if (!APlinthars || !APlinthars->Find(key)) missing.push_back(key);
    }
    if (missing.empty()) return;
    std::set<std::string> configured;
    {
        std::lock_guard guard(ConfigLock);
        if (CurrentConfig) {
            const TEventSourceList& sources = CurrentConfig->SourceList();
            for (int i = 0; i < sources.Count(); ++i) configured.insert(sources[i].WriterKey());
        }
    }
    for (const std::string& key : missing)
        if (configured.count(key) == 0) throw Exception(Format("No writer for event source %s", key));
}

}  // namespace

void TPlintharServiceEndPoint::WriteMessageSet(TEventLogMessageList AMessages) {
    // A message goes once to every key it names, twice to a key it names twice. The last key's
    // share takes the message itself, the others copies. The keys are taken out first: a writer
    // never reads them, so no copy needs its own. Most messages of a set name the keys the one
    // before named, whose shares are then taken again without a lookup.
    std::map<std::string, TQueuedMessages> groups;
    std::vector<std::string> lastKeys;
    std::vector<TQueuedMessages*> lastShares;
    for (int i = 0; i < AMessages.Count(); ++i) {
        TEventLogMessage& message = AMessages[i];
        std::vector<std::string> keys = std::move(message.SendTo());
        message.SendTo().clear();
        if (keys.empty()) continue;
        if (keys != lastKeys) {
            lastShares.clear();
            for (const std::string& key : keys) lastShares.push_back(&groups[key]);
            lastKeys = std::move(keys);
        }
        for (size_t k = 0; k + 1 < lastShares.size(); ++k) lastShares[k]->Add(TEventLogMessage(message));
        lastShares.back()->Add(std::move(message));
    }

    // Every key is looked up before anything is handed over: a set naming a key without a
    // writer writes nothing, so a client that sends it again does not write the rest twice.
    // A key the configuration names but whose writer is not there (a reconfiguration brings
    // it) is waited for; a key it does not name is refused at once.
    RefuseKeysNotConfigured(FPlinthars, groups);
    // Likewise a set goes only when every writer has room for its group.
    THandOverEnd end = THandOverEnd::Written;
    HandOverWhenRoom(
        [&](TWriterRoom& ARoom) {
            for (auto& [key, messages] : groups) {
                TPlinthar* writer = FPlinthars ? FPlinthars->Find(key) : nullptr;
                if (writer)
                    ARoom.Fits(*writer, messages);  // the writer takes them once all fit
                else
                    ARoom.NeedsWriter();
            }
        },
        &ShuttingDownEvent(), FMessageSetWaitMSec, &end);
    const int seconds = static_cast<int>((FMessageSetWaitMSec + 999) / 1000);
    switch (end) {
        case THandOverEnd::Written: return;
        case THandOverEnd::Stopped:
            throw EStatusError(503,
                               "The service is stopping or being reconfigured; nothing of the message set was "
                               "written, send it again later");
        case THandOverEnd::NoWriter:
            throw EStatusError(503, Format("The writers of the message set's event sources were not back within %d s; "
                                           "nothing of the message set was written, send it again later",
                                           seconds));
        case THandOverEnd::NoRoom: break;
    }
    throw EStatusError(503, Format("The writers' queues stayed full for %d s; nothing of the message set was "
                                   "written, send it again later",
                                   seconds));
}
