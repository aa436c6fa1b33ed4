// Batch settings, batch-settings lists and batches read from any text: each
// JSON setter either raises one of the system's own errors or leaves an object
// whose JSON text reads back to itself; a batch read is then dealt by every
// send pattern.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/EventLogMessageBatch.h"
#include "core/Exceptions.h"

namespace {

// Message intervals and message types above 2^31 - 1 are written unsigned but
// read signed, so such a text does not read back, by design of the forms.
bool ReadsBack(const TEventLogBatchSettings& ASettings) {
    return ASettings.MessageListSchedule().MessageIntervalMSec() <= INT32_MAX;
}

bool ReadsBack(const TEventLogBatchSettingsList& AList) {
    for (int32_t i = 0; i < AList.Count(); ++i) {
        if (!ReadsBack(AList[i])) return false;
    }
    return true;
}

bool ReadsBack(const TEventLogMessageBatch& ABatch) {
    for (int32_t i = 0; i < ABatch.Messages().Count(); ++i) {
        if (ABatch.Messages()[i].MessageType() > INT32_MAX) return false;
    }
    return ReadsBack(ABatch.BatchSettings());
}

// AReadArguments: what the reader takes after the text.
template <class T, class TRead, class TWrite, class... TArguments>
void ExpectRoundTrip(const T& AValue, TRead ARead, TWrite AWrite, const TArguments&... AReadArguments) {
    if (!ReadsBack(AValue)) return;
    const std::string text = (AValue.*AWrite)();
    T read;
    (read.*ARead)(text, AReadArguments...);
    if ((read.*AWrite)() != text) std::abort();
}

void Deal(const TEventLogMessageBatch& ABatch) {
    for (auto deal :
         {&TEventLogMessageBatch::GetPreparedSingleBatch, &TEventLogMessageBatch::GetPreparedSequentialBatches,
          &TEventLogMessageBatch::GetPreparedRandomBatches}) {
        try {
            const TDealtBatch dealt = (ABatch.*deal)();
            int32_t count = 0;
            for (const auto& [key, list] : dealt) count += list.Count();
            // Every pattern hands out each message exactly once.
            if (count != ABatch.Messages().Count()) std::abort();
        } catch (const Exception&) {}
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string_view text(reinterpret_cast<const char*>(AData), ASize);

    try {
        TEventLogBatchSettings settings;
        settings.SetAsJson(text);
        ExpectRoundTrip(settings, &TEventLogBatchSettings::SetAsJson, &TEventLogBatchSettings::AsJson);
    } catch (const Exception&) {}

    // The list once as given and once around the text, so objects reach it too.
    for (const std::string& listText : {std::string(text), "[" + std::string(text) + "]"}) {
        try {
            TEventLogBatchSettingsList list;
            list.SetAsJsonArray(listText);
            ExpectRoundTrip(list, &TEventLogBatchSettingsList::SetAsJsonArray,
                            &TEventLogBatchSettingsList::AsJsonArray);
        } catch (const Exception&) {}
    }

    try {
        TEventLogMessageBatch batch;
        batch.SetAsJson(text);
        ExpectRoundTrip(batch, &TEventLogMessageBatch::SetAsJson, &TEventLogMessageBatch::AsJson, TParsedSizeCharge{});
        Deal(batch);
    } catch (const Exception&) {}
    return 0;
}
