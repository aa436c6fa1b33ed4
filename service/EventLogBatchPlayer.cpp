#include "service/EventLogBatchPlayer.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <limits>
#include <mutex>

#include "core/DateTime.h"
#include "core/FileLogger.h"
#include "core/Format.h"
#include "core/Random.h"
#include "platform/LocalTime.h"
#include "platform/SysError.h"
#include "service/ServiceState.h"
#include "service/WriterHandOver.h"

namespace {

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

// A wall-clock instant as the local time with its distance from UTC, which tells the two
// occurrences of a repeated hour apart: "2027-10-31 02:00:00.000 +02:00".
std::string WallClockText(int64_t AUnixMilliseconds) {
    int year, month, day, hour, minute, second, millisecond;
    DecodeDateTime(UnixMillisecondsToDateTime(AUnixMilliseconds), year, month, day, hour, minute, second, millisecond);
    const int32_t offset = plat::UtcOffsetSeconds(AUnixMilliseconds);
    const int32_t minutes = (offset < 0 ? -offset : offset) / 60;
    return Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d %s%.2d:%.2d", year, month, day, hour, minute, second, millisecond,
                  offset < 0 ? "-" : "+", minutes / 60, minutes % 60);
}

plat::WaitResult Signalled() {
    plat::WaitResult result;
    result.Kind = plat::WaitResult::Signalled;
    return result;
}

plat::WaitResult TimedOut() {
    plat::WaitResult result;
    result.Kind = plat::WaitResult::Timeout;
    return result;
}

}  // namespace

TEventLogBatchPlayer::TEventLogBatchPlayer(const TEventLogMessageBatch& AMessageBatch,
                                           const TPlintharDictionary* APlinthars, plat::HWND AControlWindow,
                                           plat::Clock& AClock)
    : FMessageBatch(AMessageBatch), FPlinthars(APlinthars), FControlWindow(AControlWindow), FClock(AClock) {}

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

int64_t TEventLogBatchPlayer::NextRunTime(int64_t AFrom, bool AStarted) {
    const int64_t next =
        FMessageBatch.BatchSettings().MessageListSchedule().GetNextRunUnixMilliseconds(AFrom, AStarted);
    // A schedule without a next run waits, in pieces, until it is stopped.
    if (next == std::numeric_limits<int64_t>::max())
        LogDebug("Will send next Batch never");
    else
        LogDebug("Will send next Batch at %s", LocaleDateTimeText(UnixMillisecondsToDateTime(next)));
    return next;
}

plat::WaitResult TEventLogBatchPlayer::WaitForRunTime(int64_t& ADue, bool AStarted) {
    plat::ManualResetEvent& stop = *ShouldFinishEvent();
    if (stop.IsSet()) return Signalled();
    for (;;) {
        // Also a step during a run, between the last reading and this one, is seen here.
        const int64_t wall = FClock.NowUnixMilliseconds();
        const int64_t steady = FClock.SteadyMilliseconds();
        const int64_t step = (wall - FWallSeen) - (steady - FSteadySeen);
        FWallSeen = wall;
        FSteadySeen = steady;
        if (step > ClockStepMSec || step < -ClockStepMSec) {
            LogInfo("The wall clock moved by %d ms while batch %s waited", step,
                    FMessageBatch.BatchSettings().BatchName());
            // Runs are due at wall-clock times. The first keeps its start time; later ones
            // follow the clock from where it stands now.
            if (AStarted) ADue = NextRunTime(wall, true);
        }
        if (wall >= ADue) return TimedOut();
        const auto piece = static_cast<uint32_t>(std::min<int64_t>(ADue - wall, WakeEveryMSec));
        const plat::WaitResult result = FClock.Wait(stop, piece);
        if (result.Kind != plat::WaitResult::Timeout) return result;
    }
}

plat::WaitResult TEventLogBatchPlayer::WaitForDeadline(int64_t ADeadline) {
    plat::ManualResetEvent& stop = *ShouldFinishEvent();
    if (stop.IsSet()) return Signalled();
    for (int64_t now = FClock.SteadyMilliseconds(); now < ADeadline; now = FClock.SteadyMilliseconds()) {
        const auto piece = static_cast<uint32_t>(std::min<int64_t>(ADeadline - now, plat::INFINITE - 1));
        const plat::WaitResult result = FClock.Wait(stop, piece);
        if (result.Kind != plat::WaitResult::Timeout) return result;
    }
    return TimedOut();
}

void TEventLogBatchPlayer::PostBatchDone() {
    plat::PostMessage(FControlWindow, WM_BATCH_DONE, BatchDoneWParam(Tag()), 0);
}

bool TEventLogBatchPlayer::ThreadExecute() {
    const std::string name = BatchName();
    try {
        TMessageListSchedule& schedule = FMessageBatch.BatchSettings().MessageListSchedule();
        if (schedule.RepeatEvent() && !schedule.Repeats())
            LogInfo("Batch %s repeats every %d units without a repeat count: it runs once", name,
                    schedule.RepeatInterval());
        const int64_t put = FClock.NowUnixMilliseconds();
        FWallSeen = put;
        FSteadySeen = FClock.SteadyMilliseconds();
        int64_t due = schedule.StartTimeSet() ? NextRunTime(put, false) : put;
        for (;;) {
            const plat::WaitResult result = WaitForRunTime(due, schedule.OccurrenceCount() != 0);
            if (result.Kind == plat::WaitResult::Signalled) {
                LogInfo("Batch thread for %s shutting down", name);
                break;
            }
            if (result.Kind == plat::WaitResult::Failed) {
                LogInfo("Wait failed with error %d for batch thread for %s: %s", result.Error, name,
                        plat::SysErrorMessage(result.Error));
                break;
            }

            const int64_t ranAt = FClock.NowUnixMilliseconds();
            LogDebug("Batch %s run at %s", name, WallClockText(ranAt));
            LogDebug("Batch %s sending messages", name);
            if (schedule.MessageIntervalMSec() > 0)
                SendPacedMessages();
            else if (!SendAllMessages()) {
                LogInfo("Batch thread for %s shutting down", name);
                break;  // stopped while it waited for room: a stopped player posts nothing
            }
            {
                // GetBatchSettings copies the count on other threads.
                std::lock_guard guard(*this);
                schedule.IncOccurrenceCount();
            }

            if (schedule.Repeats() &&
                (schedule.RepeatCount() == 0 || schedule.OccurrenceCount() < schedule.RepeatCount())) {
                // The next grid time after the run's start; those a long run passed are not made up.
                const int64_t now = FClock.NowUnixMilliseconds();
                due = NextRunTime(ranAt, true);
                LogDebug("Next Batch %s wil be sent in %d msec.", name, std::max<int64_t>(due - now, 0));
                continue;
            }
            if (!schedule.RepeatEvent())
                LogInfo("Batch %s sent. Not set to repeat.", name);
            else
                LogInfo("Batch %s sent. Reached Repeat Count of %d. Shutting down.", name, schedule.RepeatCount());
            PostBatchDone();
            break;
        }
    } catch (const std::exception& e) {
        // The batch cannot be played (e.g. messages but no event source): it
        // ends as a finished batch does, so the batch list lets it go.
        LogError("Batch %s failed: %s", name, e.what());
        PostBatchDone();
    }
    FinishedEvent()->Set();
    return true;
}

std::set<std::string> TEventLogBatchPlayer::KeysGoneForGood() {
    const TEventSourceList& sources = FMessageBatch.BatchSettings().EventSources();
    std::vector<std::string> keys;
    for (int32_t i = 0; i < sources.Count(); ++i) keys.push_back(sources[i].WriterKey());
    std::set<std::string> gone;
    for (std::string& key : KeysWithoutWriterToCome(FPlinthars, keys)) {
        if (FReportedMissing.insert(key).second) LogInfo("no writer for %s, run skipped", key);
        gone.insert(std::move(key));
    }
    return gone;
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

    // Waits, also for the whole run, while a writer's queue is full, and up to WriterWaitMSec
    // while a key the configuration names has no writer (a reconfiguration is bringing it
    // back); a stop ends the wait. Keys that will get no writer are passed over.
    const TEventSourceList& sources = settings.EventSources();
    std::set<std::string> passedOver = KeysGoneForGood();
    return HandOverPassingOver(
        [&](TWriterRoom& ARoom) {
            for (int32_t i = 0; i < sources.Count(); ++i) {
                const std::string key = sources[i].WriterKey();
                const TEventLogMessageList* list = dealt.Find(pattern == spAll ? std::string_view("OnlyOne") : key);
                if (list == nullptr) continue;
                if (TPlinthar* writer = FPlinthars->Find(key))
                    ARoom.Fits(*writer, *list);
                else if (passedOver.count(key) == 0)
                    ARoom.NeedsWriter();
            }
        },
        passedOver);
}

void TEventLogBatchPlayer::PassOverMissingWriters(std::set<std::string>& APassedOver) {
    // Configured, yet not back in time: the batch goes to the writers there are.
    const TEventSourceList& sources = FMessageBatch.BatchSettings().EventSources();
    std::lock_guard guard(PlintharsLock);
    for (int32_t i = 0; i < sources.Count(); ++i) {
        const std::string key = sources[i].WriterKey();
        if (FPlinthars->Find(key) != nullptr || !APassedOver.insert(key).second) continue;
        if (FReportedMissing.insert(key).second) LogInfo("no writer for %s, run skipped", key);
    }
}

bool TEventLogBatchPlayer::HandOverPassingOver(const std::function<void(TWriterRoom&)>& AAttempt,
                                               std::set<std::string>& APassedOver) {
    for (;;) {
        THandOverEnd end = THandOverEnd::Written;
        HandOverWhenRoom(AAttempt, ShouldFinishEvent(), WriterWaitMSec, &end);
        switch (end) {
            case THandOverEnd::Written: return true;
            case THandOverEnd::Stopped: return false;
            case THandOverEnd::NoRoom: break;  // a full writer: wait on
            case THandOverEnd::NoWriter: PassOverMissingWriters(APassedOver); break;
        }
    }
}

int32_t TEventLogBatchPlayer::TakeNextMessage(int32_t& AMessage) const {
    const int32_t count = FMessageBatch.Messages().Count();
    if (FMessageBatch.BatchSettings().MessageListSchedule().RandomMessageOrder())
        return static_cast<int32_t>(Random(count));
    const int32_t taken = AMessage;
    AMessage = AMessage + 1 >= count ? 0 : AMessage + 1;
    return taken;
}

bool TEventLogBatchPlayer::SendPacedOnce(int32_t& AMessage, int32_t& ASource, std::set<std::string>& APassedOver) {
    const TEventSourceList& sources = FMessageBatch.BatchSettings().EventSources();
    const TEventLogMessageList& messages = FMessageBatch.Messages();
    auto keyOf = [&](int32_t AIndex) { return sources[AIndex].WriterKey(); };

    // Every attempt starts from the same turn, so a send that waited for room takes its turn once.
    const int32_t startMessage = AMessage;
    const int32_t startSource = ASource;
    return HandOverPassingOver(
        [&](TWriterRoom& ARoom) {
            AMessage = startMessage;
            ASource = startSource;
            // A configured writer that is not there (a reconfiguration brings it) is waited for.
            const auto writerOf = [&](const std::string& AKey) {
                TPlinthar* writer = FPlinthars->Find(AKey);
                if (writer == nullptr && APassedOver.count(AKey) == 0) ARoom.NeedsWriter();
                return writer;
            };
            const auto handTo = [&](const std::string& AKey, int32_t AIndex) {
                if (TPlinthar* writer = writerOf(AKey)) ARoom.Fits(*writer, messages[AIndex]);
            };
            switch (FMessageBatch.BatchSettings().SendPattern()) {
                case spAll:
                    // Only sources with a writer take a message, so successive such
                    // sources take successive messages.
                    for (int32_t i = 0; i < sources.Count(); ++i) {
                        if (writerOf(keyOf(i)) != nullptr) handTo(keyOf(i), TakeNextMessage(AMessage));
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
        APassedOver);
}

void TEventLogBatchPlayer::SendPacedMessages() {
    const std::string name = FMessageBatch.BatchSettings().BatchName();
    const TMessageListSchedule& schedule = FMessageBatch.BatchSettings().MessageListSchedule();
    int32_t message = 0;
    int32_t source = 0;
    std::set<std::string> passedOver = KeysGoneForGood();
    // The first send comes one interval after the run starts, each later one on its own
    // deadline of the grid.
    int64_t deadline = schedule.GetNextMessageDeadline(FClock.SteadyMilliseconds(), FClock.SteadyMilliseconds());
    for (;;) {
        const plat::WaitResult result = WaitForDeadline(deadline);
        if (result.Kind == plat::WaitResult::Signalled) {
            LogInfo("Batch Flush %s terminating", name);
            return;
        }
        if (result.Kind == plat::WaitResult::Failed) {
            // Retrying a wait that fails at once would spin; the batch ends
            // through the body's own wait, which reports the failure.
            return;
        }
        if (!SendPacedOnce(message, source, passedOver)) {
            LogInfo("Batch Flush %s terminating", name);
            return;
        }
        deadline = schedule.GetNextMessageDeadline(deadline, FClock.SteadyMilliseconds());
    }
}
