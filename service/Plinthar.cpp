#include "service/Plinthar.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <exception>
#include <iterator>
#include <mutex>
#include <numeric>
#include <span>

#include "core/Exceptions.h"
#include "core/FileLogger.h"
#include "core/Format.h"
#include "platform/EventLog.h"
#include "platform/Events.h"
#include "platform/FileFacts.h"
#include "platform/FreeMemory.h"
#include "platform/SysError.h"
#include "service/StopWatch.h"

TPlinthar::TPlinthar(std::string AChannel, std::string AEventSource, TWriterLimits ALimits)
    : FLimits(ALimits),
      FRoomFreed(std::make_shared<plat::ManualResetEvent>(true)),
      FChannel(std::move(AChannel)),
      FEventSource(std::move(AEventSource)) {
    // A message set of many mebibytes is freed by the writer thread, in its own arena.
    plat::ReturnBigBlocksWhenFreed();
}

TPlinthar::~TPlinthar() = default;

namespace {

// Passes this big freed as much as a message set of many mebibytes brought; the allocator
// would keep that memory for the rest of the service's life.
constexpr int kTrimAfterMessages = 10000;
constexpr size_t kTrimAfterBytes = size_t{4} << 20;

}  // namespace

size_t TPlinthar::QueuedSize(const TEventLogMessage& AValue) {
    size_t bytes = sizeof(TEventLogMessage) + AValue.MsgClass().size() + AValue.LogMessage().size();
    for (const std::string& key : AValue.SendTo()) bytes += sizeof(std::string) + key.size();
    return bytes;
}

size_t TPlinthar::QueuedSize(const TEventLogMessageList& AValue) {
    size_t bytes = 0;
    for (int32_t i = 0; i < AValue.Count(); ++i) bytes += QueuedSize(AValue[i]);
    return bytes;
}

bool TPlinthar::HasRoomFor(size_t AMessages, size_t ABytes, std::shared_ptr<plat::ManualResetEvent>* ARoomFreed) {
    std::lock_guard guard(*this);
    if (FHeldMessages == 0 ||
        (FHeldMessages + AMessages <= FLimits.MaxMessages && FHeldBytes + ABytes <= FLimits.MaxBytes))
        return true;
    // Reset under the lock that Requeue sets it under: a pass that frees room after this
    // check sets it again, so the producer's wait cannot miss it.
    FRoomFreed->Reset();
    if (ARoomFreed != nullptr) *ARoomFreed = FRoomFreed;
    return false;
}

void TQueuedMessages::Add(TEventLogMessage&& AValue) {
    Bytes += TPlinthar::QueuedSize(AValue);
    Messages.push_back(std::move(AValue));
}

void TPlinthar::Enqueue(TEventLogMessage&& AValue) {
    ++FHeldMessages;
    FHeldBytes += QueuedSize(AValue);
    FEvents.push_back(std::move(AValue));
}

void TPlinthar::SignalWrite() {
    if (FWriteEvent) FWriteEvent->Set();
}

void TPlinthar::Write(const TEventLogMessage& AValue) {
    std::lock_guard guard(*this);
    Enqueue(TEventLogMessage(AValue));
    SignalWrite();
}

void TPlinthar::Write(const TEventLogMessageList& AValue) {
    std::lock_guard guard(*this);
    for (int32_t i = 0; i < AValue.Count(); ++i) Enqueue(TEventLogMessage(AValue[i]));
    SignalWrite();
}

void TPlinthar::Write(TEventLogMessageList&& AValue) {
    std::lock_guard guard(*this);
    for (int32_t i = 0; i < AValue.Count(); ++i) Enqueue(std::move(AValue[i]));
    SignalWrite();
}

void TPlinthar::Write(TQueuedMessages&& AValue) {
    std::lock_guard guard(*this);
    FHeldMessages += AValue.Messages.size();
    FHeldBytes += AValue.Bytes;
    if (FEvents.empty())
        FEvents.swap(AValue.Messages);
    else
        FEvents.insert(FEvents.end(), std::make_move_iterator(AValue.Messages.begin()),
                       std::make_move_iterator(AValue.Messages.end()));
    AValue.Messages.clear();
    AValue.Bytes = 0;
    SignalWrite();
}

std::string TPlinthar::ChannelName() {
    std::lock_guard guard(*this);
    return FChannel;
}

std::string TPlinthar::EventSourceName() {
    std::lock_guard guard(*this);
    return FEventSource;
}

bool TPlinthar::BeforeThreadStart(bool) {
    if (TCustomThread::BeforeThreadStart(false)) {
        std::lock_guard guard(*this);
        FWriteEvent = std::make_unique<plat::ManualResetEvent>();
    }
    return true;
}

bool TPlinthar::AfterThreadStop() {
    {
        std::lock_guard guard(*this);
        FWriteEvent.reset();
    }
    // Producers waiting for room look the writer up again and find it gone.
    FRoomFreed->Set();
    return TCustomThread::AfterThreadStop();
}

bool TPlinthar::ThreadExecute() {
    plat::ManualResetEvent* writeEvent;
    {
        std::lock_guard guard(*this);
        writeEvent = FWriteEvent.get();
    }
    const std::array<plat::ManualResetEvent*, 2> handles{ShouldFinishEvent(), writeEvent};

    // After a pass the store refused, only the pause or a stop ends the wait: new
    // messages must not make a full disk be tried again at once.
    bool retry = false;
    plat::WaitFailures failures;
    while (!Terminated()) {
        const plat::WaitResult result = retry ? WaitForEvents(std::span(handles).first(1), FLimits.RetryPauseMSec)
                                              : WaitForEvents(handles, plat::INFINITE);
        if (failures.Failed(result)) {
            // Waiting again at once would fail at once: the writer pauses as after a refused
            // pass and then looks for messages itself, so that they still go out, one pass
            // per pause, while its waits fail.
            if (failures.First())
                LogError("Wait failed with error %d for writer thread for %s/%s: %s", result.Error, ChannelName(),
                         EventSourceName(), plat::SysErrorMessage(result.Error));
            PauseUnlessStopped(FLimits.RetryPauseMSec);
            if (Terminated() || !HasQueuedEvents()) continue;
        } else if (result.Kind == plat::WaitResult::Signalled && result.Index == 0) {
            LogInfo("Plinthar %s Received Should Finish Event", EventSourceName());
            break;
        }
        writeEvent->Reset();
        retry = !RunPass(true);
    }
    // Producers were answered once their copies were queued, so a stop must not
    // drop them: one last pass writes whatever came before it.
    if (HasQueuedEvents()) RunPass(KeepsQueueAtStop());
    FinishedEvent()->Set();
    return true;
}

bool TPlinthar::RunPass(bool AKeepRefused) {
    try {
        return WriteQueuedEvents(AKeepRefused);
    } catch (const std::exception& e) {
        LogFatal("Exception In Event Writing: %s", e.what());
        return true;
    }
}

void TPlinthar::KeepQueueAtStop() {
    std::lock_guard guard(*this);
    FKeepQueueAtStop = true;
}

bool TPlinthar::KeepsQueueAtStop() {
    std::lock_guard guard(*this);
    return FKeepQueueAtStop;
}

TQueuedMessages TPlinthar::TakeQueued() {
    TQueuedMessages taken;
    {
        std::lock_guard guard(*this);
        taken.Messages.swap(FEvents);
        taken.Bytes = FHeldBytes;
        FHeldMessages = 0;
        FHeldBytes = 0;
    }
    FRoomFreed->Set();
    return taken;
}

bool TPlinthar::HasQueuedEvents() {
    std::lock_guard guard(*this);
    return !FEvents.empty();
}

void TPlinthar::Requeue(std::deque<TEventLogMessage>&& ARefused, size_t ATaken, size_t ATakenBytes) {
    const size_t refusedBytes =
        std::accumulate(ARefused.begin(), ARefused.end(), size_t{0},
                        [](size_t ASum, const auto& AMessage) { return ASum + QueuedSize(AMessage); });
    std::lock_guard guard(*this);
    FHeldMessages -= ATaken - ARefused.size();
    FHeldBytes -= ATakenBytes - refusedBytes;
    FEvents.insert(FEvents.begin(), std::make_move_iterator(ARefused.begin()), std::make_move_iterator(ARefused.end()));
    FRoomFreed->Set();
}

void TPlinthar::LogRefused(const std::string& AChannel, const std::string& ASource, size_t ARefused, size_t ACount,
                           const std::string& AWhy, bool AKept) {
    // An error line, admitted at every level but LOG_NONE: its text is made once for both forms.
    const std::string what = Format("[%s/%s] %d of %d messages were not written to Windows Event Log. %s.", AChannel,
                                    ASource, static_cast<int>(ARefused), static_cast<int>(ACount), AWhy);
    if (AKept)
        LogError("%s They stay queued and are tried again in %d ms.", what, FLimits.RetryPauseMSec);
    else
        LogError(what);
}

namespace {

// "Error Code: 28. No space left on device"; a store or number file that is a symbolic link
// is named: "Error Code: 40. /r/EventLog/Application.jsonl: It is a symbolic link, and ...".
std::string RefusalReason(int AError, const std::string& AFailedFile) {
    const bool link = AError == ELOOP && !AFailedFile.empty() && plat::IsSymbolicLink(AFailedFile);
    return Format(
        "Error Code: %d. %s", AError,
        link ? AFailedFile + ": " + plat::OpenFailureText(AFailedFile, AError) : plat::SysErrorMessage(AError));
}

}  // namespace

bool TPlinthar::ReportMessage(plat::HEVENTLOG AEventLog, const TEventLogMessage& AMessage) {
    // The text is the one insertion string, passed where it lies.
    const std::span<const std::string> strings(&AMessage.LogMessage(), 1);
    return plat::ReportEvent(AEventLog, static_cast<uint16_t>(AMessage.MessageType() & 0xFFFF),
                             static_cast<uint16_t>(AMessage.Category() & 0xFFFF), AMessage.MessageID(), {}, strings);
}

bool TPlinthar::WriteQueuedEvents(bool AKeepRefused) {
    // Producers append to the fresh queue while this pass writes the old one.
    std::deque<TEventLogMessage> events;
    std::string source;
    std::string channel;
    {
        std::lock_guard guard(*this);
        events.swap(FEvents);
        source = FEventSource;
        channel = FChannel;
    }
    const size_t count = events.size();
    const size_t bytes = std::accumulate(events.begin(), events.end(), size_t{0},
                                         [](size_t ASum, const auto& AMessage) { return ASum + QueuedSize(AMessage); });

    TProcessStopWatch stopWatch;
    stopWatch.StartNew();
    plat::HEVENTLOG eventLog = nullptr;
    size_t reported = 0;  // reports begun; all but a last one that threw are whole
    // Ends the pass with the first `written` messages stored: the rest goes back in front of
    // the queue, in order, with AKeepRefused (else it is given up); false when any is kept.
    const auto finish = [&](size_t AWritten, const std::string& AWhy) {
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(AWritten));
        const size_t refused = events.size();
        if (!AKeepRefused) events.clear();
        Requeue(std::move(events), count, bytes);
        if (refused > 0) LogRefused(channel, source, refused, count, AWhy, AKeepRefused);
        return refused == 0 || !AKeepRefused;
    };
    try {
        eventLog = plat::RegisterEventSource(source);
        if (eventLog == nullptr) {
            // A source that does not open (its store folder replaced by a file, say) refuses the
            // whole pass as a full disk refuses records: kept in order and tried again after the
            // pause, so they are stored once the folder is back; only a stop gives them up.
            const int error = plat::LastError();
            LogError("[%s/%s] Error Regisereing Event Source. Error Code: %d. %s.", channel, source, error,
                     plat::SysErrorMessage(error));
            return finish(0, RefusalReason(error, {}));
        }

        LogDebug("Attempt to Write %d message(s) to %s event source", static_cast<int>(count), source);
        for (const TEventLogMessage& message : events) {
            ++reported;
            // Once the store refused a record the handle stores no later one: stop here.
            if (!ReportMessage(eventLog, message)) break;
        }
    } catch (...) {
        // What was reported whole before the throw is stored by the close, in order; the
        // message that threw and those after it wait, as records the store refused do.
        const std::string what = ExceptionText(std::current_exception());
        size_t unwritten = 0;
        const size_t whole = reported == 0 ? 0 : reported - 1;
        if (eventLog != nullptr) plat::DeregisterEventSource(eventLog, &unwritten);
        LogFatal("[%s/%s] Exception In Event Writing: %s", channel, source, what);
        return finish(whole - std::min(unwritten, whole), "The pass met an exception: " + what);
    }
    size_t unwritten = 0;
    std::string failedFile;
    const bool stored = plat::DeregisterEventSource(eventLog, &unwritten, &failedFile);
    const int error = stored ? 0 : plat::LastError();
    stopWatch.StopTiming();
    // The records not stored are the last ones reported, and those never reported follow them.
    const size_t written = reported - unwritten;
    const bool done = finish(written, stored ? std::string() : RefusalReason(error, failedFile));
    LogDebug("[%s/%s] Wrote %d messages to Windows Event Log in %.3f  millisconds.", channel, source,
             static_cast<int>(written), stopWatch.ElapsedMilliseconds());
    if (count >= kTrimAfterMessages || bytes >= kTrimAfterBytes) plat::ReturnFreedMemory();
    return done;
}
