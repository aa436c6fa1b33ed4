#pragma once
// Batches: a list of event-log messages with its settings (a name, a schedule,
// the event sources it goes to and a send pattern), and the dealing of copies of
// its messages to those event sources by the send pattern.
//
//   TEventLogBatchSettings      the settings; JSON {"batchname","schedule","eventsources","sendpattern"}
//   TEventLogBatchSettingsList  owned list of settings; a JSON array (the list of running batches)
//   TEventLogMessageBatch       settings plus messages; JSON {"settings","messages"}
//   TDealtBatch                 what dealing gives: one list of message copies per writer key

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/EventLogMessage.h"
#include "core/EventSchedule.h"
#include "core/EventSource.h"
#include "core/JsonText.h"

// Send patterns. Other values are kept and written back as they are; a batch with
// such a pattern sends nothing.
constexpr int32_t spSequential = 0;  // one list per event source, filled round robin
constexpr int32_t spRandom = 1;      // one list per event source, each message to a source drawn at random
constexpr int32_t spAll = 2;         // one list with every message, which every event source receives

class TEventLogBatchSettings {
public:
    TEventLogBatchSettings() = default;  // empty name, default schedule, no sources, spSequential

    const std::string& BatchName() const { return FBatchName; }
    void SetBatchName(std::string AValue) { FBatchName = std::move(AValue); }
    // The schedule and the source list are changed in place.
    TMessageListSchedule& MessageListSchedule() { return FMessageListSchedule; }
    const TMessageListSchedule& MessageListSchedule() const { return FMessageListSchedule; }
    TEventSourceList& EventSources() { return FEventSources; }
    const TEventSourceList& EventSources() const { return FEventSources; }
    int32_t SendPattern() const { return FSendPattern; }
    void SetSendPattern(int32_t AValue) { FSendPattern = AValue; }

    nlohmann::ordered_json ToJsonObject() const;
    // Reads each member that is present, in the form's order:
    //   "batchname"    its text
    //   "schedule"     must be an object (else EInvalidCast); read into the schedule,
    //                  which clears its start time first
    //   "eventsources" must be an array when present (else EInvalidCast, nothing changed);
    //                  the sources are replaced by it, so a form without it leaves none
    //   "sendpattern"  its integer text, 0 when it is none ("x" -> 0, 5 -> 5)
    // What was read before a member that raises stays read.
    void FromJsonObject(const nlohmann::ordered_json& AJsonObject);
    static TEventLogBatchSettings CreateFromJsonObject(const nlohmann::ordered_json& AJsonObject);

    std::string AsJson() const;
    // Text that is not a JSON object raises and changes nothing.
    void SetAsJson(std::string_view AValue);

private:
    std::string FBatchName;
    TMessageListSchedule FMessageListSchedule;
    TEventSourceList FEventSources;
    int32_t FSendPattern = spSequential;
};

class TEventLogBatchSettingsList : public TOwningList<TEventLogBatchSettings> {
public:
    // Appends one item per element; the list is not cleared first. An element that
    // is not an object raises EInvalidCast, and the items appended before it stay.
    void FromJsonArray(const nlohmann::ordered_json& AJsonArray);

    std::string AsJsonArray() const;
    // Text that is not a JSON array raises and changes nothing; otherwise appends.
    void SetAsJsonArray(std::string_view AValue);
};

// A dealt batch: keys in the order they were added, each with its own list of
// message copies. The keys are writer keys ("Application/Demo") or "OnlyOne".
class TDealtBatch {
public:
    using TEntry = std::pair<std::string, TEventLogMessageList>;

    // Adds AKey with an empty list; a key already there raises "Duplicates not allowed".
    TEventLogMessageList& Add(const std::string& AKey);
    // The list of AKey, or nullptr when the key is not there.
    TEventLogMessageList* Find(std::string_view AKey);
    const TEventLogMessageList* Find(std::string_view AKey) const;

    int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }

    auto begin() { return FEntries.begin(); }
    auto end() { return FEntries.end(); }
    auto begin() const { return FEntries.begin(); }
    auto end() const { return FEntries.end(); }

private:
    std::vector<TEntry> FEntries;
    std::unordered_map<std::string, std::size_t> FIndex;
};

class TEventLogMessageBatch {
public:
    TEventLogMessageBatch() = default;  // default settings, no messages

    const TEventLogBatchSettings& BatchSettings() const { return FBatchSettings; }
    TEventLogBatchSettings& BatchSettings() { return FBatchSettings; }
    void SetBatchSettings(TEventLogBatchSettings AValue) { FBatchSettings = std::move(AValue); }
    TEventLogMessageList& Messages() { return FMessages; }
    const TEventLogMessageList& Messages() const { return FMessages; }

    nlohmann::ordered_json ToJsonObject() const;
    // "settings": must be an object (else EInvalidCast), read into the settings;
    // "messages": must be an array (else EInvalidCast), replaces the messages.
    // A missing member leaves its part as it was.
    void FromJsonObject(const nlohmann::ordered_json& AJsonObject);

    std::string AsJson() const;
    // Builds only what the batch reads of the text, and tells ACharge what that costs (twice:
    // the document, then the batch made of it).
    void SetAsJson(std::string_view AValue, const TParsedSizeCharge& ACharge = {});

    // Dealing. Each returns new copies of the messages and leaves the batch as it
    // was; the caller picks one by SendPattern. With RandomMessageOrder of the
    // schedule the messages are taken in a random order, each exactly once.
    //
    // spAll: the one key "OnlyOne" with every message.
    TDealtBatch GetPreparedSingleBatch() const;
    // spSequential: one key per event source in list order; message m goes to
    // source m mod n. Sources A, B, C and messages 1..5: A {1,4}, B {2,5}, C {3}.
    TDealtBatch GetPreparedSequentialBatches() const;
    // spRandom: one key per event source; each message goes to a source drawn at
    // random (with random order, the source is drawn before the message).
    // Sequential and random dealing raise "Duplicates not allowed" for two sources
    // with the same key, and "Argument out of range" for messages without sources.
    TDealtBatch GetPreparedRandomBatches() const;

private:
    TEventLogBatchSettings FBatchSettings;
    TEventLogMessageList FMessages;
};
