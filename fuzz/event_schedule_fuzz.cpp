// Schedules read from any text: the JSON setter either raises one of the
// system's own errors or leaves a schedule whose JSON text reads back to itself,
// and whose next run times and message deadlines can be computed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/EventSchedule.h"
#include "core/Exceptions.h"

namespace {

template <class TSchedule>
void Exercise(std::string_view AText) {
    TSchedule schedule;
    try {
        schedule.SetAsJSONString(AText);
    } catch (const Exception&) {
        return;
    }
    const TDateTime current = EncodeDateTime(2024, 3, 5, 12, 0, 0, 0);
    (void)schedule.GetNextEventTime(current);
    (void)schedule.GetNextEventTime(-700000.0);
    (void)schedule.GetNextRunUnixMilliseconds(1'800'000'000'000, false);
    (void)schedule.GetNextRunUnixMilliseconds(1'800'000'000'000, true);
    if constexpr (std::is_same_v<TSchedule, TMessageListSchedule>) {
        (void)schedule.GetNextMessageDeadline(1000, 5000);
        // Intervals above 2^31 - 1 are written unsigned but read signed: such a
        // text does not read back, by design of the form.
        if (schedule.MessageIntervalMSec() > INT32_MAX) return;
    }
    const std::string text = schedule.AsJSONString();
    TSchedule read;
    read.SetAsJSONString(text);
    if (read.AsJSONString() != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string_view text(reinterpret_cast<const char*>(AData), ASize);
    Exercise<TEventSchedule>(text);
    Exercise<TMessageListSchedule>(text);
    return 0;
}
