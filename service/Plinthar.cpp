#include "service/Plinthar.h"

#include <array>
#include <exception>
#include <mutex>
#include <span>

#include "core/FileLogger.h"
#include "core/Format.h"
#include "platform/EventLog.h"
#include "platform/FreeMemory.h"
#include "platform/Events.h"
#include "platform/SysError.h"
#include "service/StopWatch.h"

TPlinthar::TPlinthar(std::string AChannel, std::string AEventSource)
    : FChannel(std::move(AChannel)), FEventSource(std::move(AEventSource))
{
}

TPlinthar::~TPlinthar() = default;

namespace {

// About four mebibytes of message copies.
constexpr int kTrimAfterMessages = 10000;

}  // namespace

void TPlinthar::SignalWrite()
{
    if (FWriteEvent)
        FWriteEvent->Set();
}

void TPlinthar::Write(const TEventLogMessage& AValue)
{
    std::lock_guard guard(*this);
    FEvents.push_back(AValue);
    SignalWrite();
}

void TPlinthar::Write(const TEventLogMessageList& AValue)
{
    std::lock_guard guard(*this);
    for (int32_t i = 0; i < AValue.Count(); ++i)
        FEvents.push_back(AValue[i]);
    SignalWrite();
}

void TPlinthar::Write(TEventLogMessageList&& AValue)
{
    std::lock_guard guard(*this);
    for (int32_t i = 0; i < AValue.Count(); ++i)
        FEvents.push_back(std::move(AValue[i]));
    SignalWrite();
}

std::string TPlinthar::ChannelName()
{
    std::lock_guard guard(*this);
    return FChannel;
}

std::string TPlinthar::EventSourceName()
{
    std::lock_guard guard(*this);
    return FEventSource;
}

bool TPlinthar::BeforeThreadStart(bool)
{
    if (TCustomThread::BeforeThreadStart(false)) {
        std::lock_guard guard(*this);
        FWriteEvent = std::make_unique<plat::ManualResetEvent>();
    }
    return true;
}

bool TPlinthar::AfterThreadStop()
{
    {
        std::lock_guard guard(*this);
        FWriteEvent.reset();
    }
    return TCustomThread::AfterThreadStop();
}

bool TPlinthar::ThreadExecute()
{
    plat::ManualResetEvent* writeEvent;
    {
        std::lock_guard guard(*this);
        writeEvent = FWriteEvent.get();
    }
    const std::array<plat::ManualResetEvent*, 2> handles{ShouldFinishEvent(), writeEvent};

    while (!Terminated()) {
        const plat::WaitResult result = plat::WaitForAny(handles, plat::INFINITE);
        if (result.Kind != plat::WaitResult::Signalled)
            continue;
        if (result.Index == 0) {
            LogInfo(Format("Plinthar %s Received Should Finish Event", EventSourceName()));
            break;
        }
        writeEvent->Reset();
        RunPass();
    }
    // Producers were answered once their copies were queued, so a stop must not
    // drop them: one last pass writes whatever came before it.
    if (HasQueuedEvents())
        RunPass();
    FinishedEvent()->Set();
    return true;
}

void TPlinthar::RunPass()
{
    try {
        WriteQueuedEvents();
    } catch (const std::exception& e) {
        LogFatal(Format("Exception In Event Writing: %s", std::string(e.what())));
    }
}

bool TPlinthar::HasQueuedEvents()
{
    std::lock_guard guard(*this);
    return !FEvents.empty();
}

void TPlinthar::WriteQueuedEvents()
{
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
    const int count = static_cast<int>(events.size());

    TProcessStopWatch stopWatch;
    stopWatch.StartNew();
    plat::HEVENTLOG eventLog = plat::RegisterEventSource(source);
    if (eventLog == nullptr) {
        const int error = plat::LastError();
        stopWatch.StopTiming();
        LogError(Format("[%s/%s] Error Regisereing Event Source. Error Code: %d. %s.", channel, source, error,
                        plat::SysErrorMessage(error)));
        return;  // this pass's messages are lost; the next wake tries again
    }

    LogDebug(Format("Attempt to Write %d message(s) to %s event source", count, source));
    try {
        while (!events.empty()) {
            const TEventLogMessage& message = events.front();
            // The text is the one insertion string, passed where it lies.
            const std::span<const std::string> strings(&message.LogMessage(), 1);
            // A report the store cannot take is counted by the handle and told by its close.
            plat::ReportEvent(eventLog, static_cast<uint16_t>(message.MessageType() & 0xFFFF),
                              static_cast<uint16_t>(message.Category() & 0xFFFF), message.MessageID(), {}, strings);
            events.pop_front();
        }
    } catch (...) {
        plat::DeregisterEventSource(eventLog);
        throw;
    }
    size_t unwritten = 0;
    if (!plat::DeregisterEventSource(eventLog, &unwritten)) {
        const int error = plat::LastError();
        LogError(Format("[%s/%s] %d of %d messages were not written to Windows Event Log. Error Code: %d. %s.",
                        channel, source, static_cast<int>(unwritten), count, error, plat::SysErrorMessage(error)));
    }
    stopWatch.StopTiming();
    LogDebug(Format("[%s/%s] Wrote %d messages to Windows Event Log in %.3f  millisconds.", channel, source,
                    count - static_cast<int>(unwritten), stopWatch.ElapsedMilliseconds()));
    // A pass this big freed as many copies as a message set of many mebibytes brought; the
    // allocator would keep that memory for the rest of the service's life.
    if (count >= kTrimAfterMessages)
        plat::ReturnFreedMemory();
}
