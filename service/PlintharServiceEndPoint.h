#pragma once
// The writer service's REST routes on top of the endpoint framing:
//
//   GET    /                  the index page ("index.html" beside the program, else a fixed text)
//   GET    /config            the current configuration as JSON
//   GET    /log[?textOnly]    the service log, in an HTML page or as plain text
//   GET    /batch             the settings of every running batch, as a JSON array
//   PUT    /config            apply and save a configuration, then reconfigure the service
//   PUT    /batch             start a batch (replacing a running one of the same name)
//   POST   /messageset        hand a JSON array of messages to their writers
//   DELETE /batch/<name>      stop a running batch (the name as sent, else percent-decoded)
//
// Route names compare without regard to case; the first piece of the path is never looked
// at, so /x/config is /config. Anything else answers 200 with no body.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ControlWindow.h"
#include "service/BodyBudget.h"
#include "service/EndPointBase.h"

class TEventLogMessageList;
class TPlintharDictionary;

class TPlintharServiceEndPoint : public TEndPointBase {
public:
    // APlinthars: the writer registry (not owned), handed on to every batch player;
    // AControlWindow receives WM_RECONFIGURE after a new configuration was saved.
    TPlintharServiceEndPoint(std::string AIP, uint16_t APort, std::string AProtocol, const std::string& ACertFile,
                             const std::string& AKeyFile, const std::string& ARootCertFile, std::string AUserName,
                             std::string APassword, plat::HWND AControlWindow, TPlintharDictionary* APlinthars);
    ~TPlintharServiceEndPoint() override;

    // Applies the configuration JSON to a copy of CurrentConfig, saves that to the service's
    // own configuration file, whatever "configFile" the JSON names, and only then makes it the
    // current one. A body that does not apply, or two event sources with one writer key, raise
    // and change neither. PUTs are applied one at a time; ConfigLock is held only to copy the
    // current configuration and to replace it, not while the copy is checked and saved.
    void SaveConfig(const std::string& AValue);
    // Groups the messages by writer key and hands each group to the writer of that key,
    // under PlintharsLock. Every key is looked up first: one without a writer raises and
    // nothing is handed over. A set waits up to MessageSetWaitMSec() until every writer has
    // room for its group, else raises a 503 and hands nothing over. The messages are moved into the groups (a copy for each further
    // key, without the keys, which writers never read).
    void WriteMessageSet(TEventLogMessageList AMessages);

    uint32_t MessageSetWaitMSec() const { return FMessageSetWaitMSec; }
    void SetMessageSetWaitMSec(uint32_t AValue) { FMessageSetWaitMSec = AValue; }

    // What a body costs once read (its messages, one copy for each key a message names, or the
    // document of a configuration or batch, estimated) is bounded per body and across all
    // bodies at once, like the bodies' own bytes: a body past the first bound is refused with
    // 500, one that finds no room under the second with 503, each before it changes anything.
    static constexpr uint64_t kMaxParsedBytesAtOnce = uint64_t{512} << 20;
    uint64_t MaxParsedBodyBytes() const { return FMaxParsedBodyBytes; }
    void SetMaxParsedBodyBytes(uint64_t AValue) { FMaxParsedBodyBytes = AValue; }
    // A message of a set may name at most this many keys in "sendTo" (the service runs at most
    // 1,000 event sources); a set with one that names more is refused with 500.
    static constexpr size_t kMaxKeysPerMessage = 1000;

    // "/batch/Nightly" => {"", "batch", "Nightly"}; "/" => {"", ""}; "x" => {"x"}; "" => {}.
    static std::vector<std::string> SplitPath(std::string_view ADocument);

protected:
    void HandleGet(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo) override;
    void HandlePut(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo) override;
    void HandlePost(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo) override;
    void HandleDelete(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo) override;

private:
    plat::HWND FControlWindow;
    TPlintharDictionary* FPlinthars;
    uint32_t FMessageSetWaitMSec = 10000;
    uint64_t FMaxParsedBodyBytes = uint64_t{256} << 20;
    TBodyBudget FParsedBodies{kMaxParsedBytesAtOnce};
};
