#include "service/EventLogBatchPlayer.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <mutex>

#include "core/DateTime.h"
#include "core/FileLogger.h"
#include "core/Format.h"
#include "core/Random.h"
#include "platform/SysError.h"
#include "service/ServiceState.h"
#include "service/WriterHandOver.h"

namespace {

// The longest single wait: INFINITE (0xFFFFFFFF) would never end.
constexpr uint64_t kLongestWaitPiece = plat::INFINITE - 1;

// The system locale's default date-time form, e.g. "12/16/26 05:41:02".
std::string LocaleDateTimeText(TDateTime AValue) {
    int year, month, day, hour, minute, second, millisecond;
    DecodeDateTime(AValue, year, month, day, hour, minute, second, millisecond);
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    char text[128];
    const size_t length = std::strftime(text, sizeof text, "%x %X", &parts);
    return std::string(text, length);
}

// Whole milliseconds between two date-times, as an unsigned distance.
uint64_t MillisecondsBetween(TDateTime ANow, TDateTime AThen) {
    const int64_t difference = DateTimeToMilliseconds(AThen) - DateTimeToMilliseconds(ANow);
    return difference < 0 ? static_cast<uint64_t>(-difference) : static_cast<uint64_t>(difference);
}

}  // namespace

TEventLogBatchPlayer::TEventLogBatchPlayer(const TEventLogMessageBatch& AMessageBatch,
                                           const TPlintharDictionary* APlinthars, plat::HWND AControlWindow)
    : FMessageBatch(AMessageBatch), FPlinthars(APlinthars), FControlWindow(AControlWindow) {}

TEventLogBatchPlayer::~TEventLogBatchPlayer() = default;

std::string TEventLogBatchPlayer::BatchName() {
    std::lock_guard guard(*this);
    return FMessageBatch.BatchSettings().BatchName();
}

int32_t TEventLogBatchPlayer::Tag() {
    std::lock_guard guard(*this);
    return FTag;
}

void TEventLogBatchPlayer::SetTag(int32_t AValue) {
    std::lock_guard guard(*this);
    FTag = AValue;
}

TEventLogBatchSettings TEventLogBatchPlayer::GetBatchSettings() {
    std::lock_guard guard(*this);
    return FMessageBatch.BatchSettings();
}

uint64_t TEventLogBatchPlayer::MsecUntilNextBatch() {
    const TDateTime now = Now();
    const TDateTime next = FMessageBatch.BatchSettings().MessageListSchedule().GetNextEventTime(now);
    LogDebug(Format("Will send next Batch at %s", LocaleDateTimeText(next)));
    // A schedule that has no next run time gives the zero date-time, more than
    // a century away: the player then waits, in pieces, until it is stopped.
    return MillisecondsBetween(now, next);
}

uint64_t TEventLogBatchPlayer::MsecUntilNextMessage() {
    const TDateTime now = Now();
    return MillisecondsBetween(now, FMessageBatch.BatchSettings().MessageListSchedule().GetNextMessageTime(now));
}

plat::WaitResult TEventLogBatchPlayer::WaitForShouldFinish(uint64_t AMilliseconds) {
    uint64_t remaining = std::max<uint64_t>(AMilliseconds, 1);
    for (;;) {
        const uint64_t piece = std::min(remaining, kLongestWaitPiece);
        const plat::WaitResult result = ShouldFinishEvent()->Wait(static_cast<uint32_t>(piece));
        remaining -= piece;
        if (result.Kind != plat::WaitResult::Timeout || remaining == 0) return result;
    }
}

void TEventLogBatchPlayer::PostBatchDone() {
    plat::PostMessage(FControlWindow, WM_BATCH_DONE, BatchDoneWParam(Tag()), 0);
}

bool TEventLogBatchPlayer::ThreadExecute() {
    const std::string name = BatchName();
    try {
        TMessageListSchedule& schedule = FMessageBatch.BatchSettings().MessageListSchedule();
        uint64_t wait = schedule.StartTimeSet() ? MsecUntilNextBatch() : 0;
        for (;;) {
            const plat::WaitResult result = WaitForShouldFinish(wait);
            if (result.Kind == plat::WaitResult::Signalled) {
                LogInfo(Format("Batch thread for %s shutting down", name));
                break;
            }
            if (result.Kind == plat::WaitResult::Failed) {
                LogInfo(Format("Wait failed with error %d for batch thread for %s: %s", result.Error, name,
                               plat::SysErrorMessage(result.Error)));
                break;
            }

            LogDebug(Format("Batch %s sending messages", name));
            if (schedule.MessageIntervalMSec() > 0)
                SendPacedMessages();
            else if (!SendAllMessages()) {
                LogInfo(Format("Batch thread for %s shutting down", name));
                break;  // stopped while it waited for room: a stopped player posts nothing
            }
            {
                // GetBatchSettings copies the count on other threads.
                std::lock_guard guard(*this);
                schedule.IncOccurrenceCount();
            }

            if (schedule.RepeatEvent() &&
                (schedule.RepeatCount() == 0 || schedule.OccurrenceCount() < schedule.RepeatCount())) {
                wait = MsecUntilNextBatch();
                LogDebug(Format("Next Batch %s wil be sent in %d msec.", name, static_cast<int64_t>(wait)));
                continue;
            }
            if (!schedule.RepeatEvent())
                LogInfo(Format("Batch %s sent. Not set to repeat.", name));
            else
                LogInfo(
                    Format("Batch %s sent. Reached Repeat Count of %d. Shutting down.", name, schedule.RepeatCount()));
            PostBatchDone();
            break;
        }
    } catch (const std::exception& e) {
        // The batch cannot be played (e.g. messages but no event source): it
        // ends as a finished batch does, so the batch list lets it go.
        LogError(Format("Batch %s failed: %s", name, std::string(e.what())));
        PostBatchDone();
    }
    FinishedEvent()->Set();
    return true;
}

bool TEventLogBatchPlayer::SendAllMessages() {
    const TEventLogBatchSettings& settings = FMessageBatch.BatchSettings();
    const int32_t pattern = settings.SendPattern();
    TDealtBatch dealt;
    if (pattern == spAll)
        dealt = FMessageBatch.GetPreparedSingleBatch();
    else if (pattern == spSequential)
        dealt = FMessageBatch.GetPreparedSequentialBatches();
    else if (pattern == spRandom)
        dealt = FMessageBatch.GetPreparedRandomBatches();
    else
        return true;  // an unknown pattern sends nothing

    // Waits, also for the whole run, while a writer's queue is full; a stop ends the wait.
    const TEventSourceList& sources = settings.EventSources();
    return HandOverWhenRoom(
        [&](TWriterRoom& ARoom) {
            for (int32_t i = 0; i < sources.Count(); ++i) {
                const std::string key = sources[i].WriterKey();
                TPlinthar* writer = FPlinthars->Find(key);
                const TEventLogMessageList* list = dealt.Find(pattern == spAll ? std::string_view("OnlyOne") : key);
                if (writer != nullptr && list != nullptr) ARoom.Fits(*writer, *list);
            }
        },
        ShouldFinishEvent(), plat::INFINITE);
}

int32_t TEventLogBatchPlayer::TakeNextMessage(int32_t& AMessage) const {
    const int32_t count = FMessageBatch.Messages().Count();
    if (FMessageBatch.BatchSettings().MessageListSchedule().RandomMessageOrder())
        return static_cast<int32_t>(Random(count));
    const int32_t taken = AMessage;
    AMessage = AMessage + 1 >= count ? 0 : AMessage + 1;
    return taken;
}

void TEventLogBatchPlayer::SendPacedOnce(int32_t& AMessage, int32_t& ASource) {
    const TEventSourceList& sources = FMessageBatch.BatchSettings().EventSources();
    const TEventLogMessageList& messages = FMessageBatch.Messages();
    auto keyOf = [&](int32_t AIndex) { return sources[AIndex].WriterKey(); };

    // Every attempt starts from the same turn, so a send that waited for room takes its turn once.
    const int32_t startMessage = AMessage;
    const int32_t startSource = ASource;
    HandOverWhenRoom(
        [&](TWriterRoom& ARoom) {
            AMessage = startMessage;
            ASource = startSource;
            const auto handTo = [&](const std::string& AKey, int32_t AIndex) {
                TPlinthar* writer = FPlinthars->Find(AKey);
                if (writer != nullptr) ARoom.Fits(*writer, messages[AIndex]);
            };
            switch (FMessageBatch.BatchSettings().SendPattern()) {
                case spAll:
                    // Only sources with a writer take a message, so successive such
                    // sources take successive messages.
                    for (int32_t i = 0; i < sources.Count(); ++i) {
                        if (FPlinthars->Find(keyOf(i)) != nullptr) handTo(keyOf(i), TakeNextMessage(AMessage));
                    }
                    break;
                case spSequential: {
                    const std::string key = keyOf(ASource);
                    ASource = ASource + 1 >= sources.Count() ? 0 : ASource + 1;
                    handTo(key, TakeNextMessage(AMessage));  // the turn advances with or without a writer
                    break;
                }
                case spRandom: {
                    const std::string key = keyOf(static_cast<int32_t>(Random(sources.Count())));
                    handTo(key, TakeNextMessage(AMessage));
                    break;
                }
                default: break;  // an unknown pattern sends nothing
            }
        },
        ShouldFinishEvent(), plat::INFINITE);
}

void TEventLogBatchPlayer::SendPacedMessages() {
    const std::string name = FMessageBatch.BatchSettings().BatchName();
    int32_t message = 0;
    int32_t source = 0;
    for (;;) {
        const plat::WaitResult result = WaitForShouldFinish(MsecUntilNextMessage());
        if (result.Kind == plat::WaitResult::Signalled) {
            LogInfo(Format("Batch Flush %s terminating", name));
            return;
        }
        if (result.Kind == plat::WaitResult::Failed) {
            // Retrying a wait that fails at once would spin; the batch ends
            // through the body's own wait, which reports the failure.
            return;
        }
        SendPacedOnce(message, source);
    }
}
