#include "core/EventLogMessageBatch.h"

#include <nlohmann/json.hpp>

#include "core/Exceptions.h"
#include "core/JsonText.h"
#include "core/Random.h"
#include "core/Utilities.h"

namespace {

// The messages of a batch in dealing order: list order, or with random order a
// random permutation made by drawing from a pool of the messages not taken yet:
// j := Random(pool count), take pool item j, remove it from the pool.
//
// The pool is a Fenwick tree over "still in the pool" marks, so finding the j-th
// remaining message and removing it costs O(log n) rather than the O(n) shift of
// erasing from an array: 100,000 messages deal in milliseconds instead of seconds,
// with exactly the same draws.
class TDealingOrder {
public:
    TDealingOrder(std::size_t ACount, bool ARandom) : FCount(ACount), FRandom(ARandom) {
        if (!FRandom) return;
        FTree.assign(FCount + 1, 0);
        for (std::size_t i = 1; i <= FCount; ++i) {
            FTree[i] += 1;
            const std::size_t parent = i + LowestBit(i);
            if (parent <= FCount) FTree[parent] += FTree[i];
        }
        FHighBit = 1;
        while (FHighBit * 2 <= FCount) FHighBit *= 2;
    }

    // The index of the next message in the batch's own list.
    std::size_t Next() {
        const std::size_t position = FTaken++;
        if (!FRandom) return position;
        const auto j = static_cast<std::size_t>(Random(static_cast<int64_t>(FCount - position)));
        return TakeRemaining(j);
    }

private:
    // Tree node i covers the LowestBit(i) positions ending at i: 12 (0b1100) covers 9..12.
    static std::size_t LowestBit(std::size_t i) { return i & (~i + 1); }

    // Index of the j-th (from 0) message still in the pool, which is then removed.
    std::size_t TakeRemaining(std::size_t j) {
        std::size_t node = 0;
        std::size_t rest = j + 1;
        for (std::size_t bit = FHighBit; bit != 0; bit /= 2) {
            const std::size_t next = node + bit;
            if (next <= FCount && FTree[next] < rest) {
                node = next;
                rest -= FTree[next];
            }
        }
        // node + 1 is the 1-based tree position of the wanted message.
        for (std::size_t i = node + 1; i <= FCount; i += LowestBit(i)) FTree[i] -= 1;
        return node;
    }

    std::size_t FCount;
    bool FRandom;
    std::size_t FTaken = 0;
    std::vector<std::size_t> FTree;
    std::size_t FHighBit = 0;
};

// One key with an empty list per event source, in list order, and the lists in
// the same order for the dealing to fill by source index.
TDealtBatch KeysOfEventSources(const TEventSourceList& ASources, std::vector<TEventLogMessageList*>& ALists) {
    TDealtBatch result;
    for (int32_t i = 0; i < ASources.Count(); ++i) result.Add(ASources[i].WriterKey());
    for (auto& [key, list] : result) ALists.push_back(&list);
    return result;
}

// Deals every message, in the batch's message order, to the list of the source that
// ASourceFor(m, number of sources) names for the m-th (asked before the message is taken).
template <class F>
TDealtBatch DealToEventSources(const TEventLogBatchSettings& ASettings, const TEventLogMessageList& AMessages,
                               F ASourceFor) {
    const TEventSourceList& sources = ASettings.EventSources();
    std::vector<TEventLogMessageList*> lists;
    TDealtBatch result = KeysOfEventSources(sources, lists);
    const auto count = static_cast<std::size_t>(AMessages.Count());
    TDealingOrder order(count, ASettings.MessageListSchedule().RandomMessageOrder());
    for (std::size_t m = 0; m < count; ++m) {
        const int32_t source = ASourceFor(m, sources.Count());
        // Messages without sources: the source list's own "Argument out of range".
        CheckListIndex(source, static_cast<std::size_t>(sources.Count()));
        const std::size_t message = order.Next();
        lists[static_cast<std::size_t>(source)]->Add(AMessages[static_cast<int32_t>(message)]);
    }
    return result;
}

// What the batch's readers take of its JSON form; a schedule's members are all read for their text.
constexpr TJsonShape kScheduleShape{{}, true};
const TJsonMemberShape kSettingsMembers[] = {
    {"batchname"}, {"schedule", &kScheduleShape}, {"eventsources", &TEventSourceList::JsonShape()}, {"sendpattern"}};
const TJsonShape kSettingsShape{kSettingsMembers};
const TJsonShape kSettingsListShape{{}, false, &kSettingsShape};
const TJsonMemberShape kBatchMembers[] = {{"settings", &kSettingsShape},
                                          {"messages", &TEventLogMessageList::JsonShape()}};
const TJsonShape kBatchShape{kBatchMembers};

}  // namespace

// ---- TEventLogBatchSettings ----------------------------------------------------

nlohmann::ordered_json TEventLogBatchSettings::ToJsonObject() const {
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    result["batchname"] = FBatchName;
    result["schedule"] = FMessageListSchedule.ToJSONObject();
    result["eventsources"] = FEventSources.ToJsonArray();
    result["sendpattern"] = FSendPattern;
    return result;
}

void TEventLogBatchSettings::FromJsonObject(const nlohmann::ordered_json& AJsonObject) {
    if (auto text = JsonMemberText(AJsonObject, "batchname")) FBatchName = std::move(*text);
    if (const auto* schedule = JsonMember(AJsonObject, "schedule")) {
        FMessageListSchedule.FromJSONObject(JsonAsObject(*schedule));
    }
    // The array replaces the sources; without one the batch is left with none.
    const auto* sources = JsonMember(AJsonObject, "eventsources");
    if (sources != nullptr) JsonAsArray(*sources);
    FEventSources.Clear();
    if (sources != nullptr) FEventSources.FromJsonArray(*sources);
    if (auto text = JsonMemberText(AJsonObject, "sendpattern")) FSendPattern = TUtilities::StrToIntDef(*text, 0);
}

TEventLogBatchSettings TEventLogBatchSettings::CreateFromJsonObject(const nlohmann::ordered_json& AJsonObject) {
    TEventLogBatchSettings result;
    result.FromJsonObject(AJsonObject);
    return result;
}

std::string TEventLogBatchSettings::AsJson() const { return WriteJsonText(ToJsonObject()); }

void TEventLogBatchSettings::SetAsJson(std::string_view AValue) {
    FromJsonObject(JsonAsObject(ParseJsonText(AValue, kSettingsShape)));
}

// ---- TEventLogBatchSettingsList ------------------------------------------------

void TEventLogBatchSettingsList::FromJsonArray(const nlohmann::ordered_json& AJsonArray) {
    for (const auto& element : JsonAsArray(AJsonArray))
        Add(TEventLogBatchSettings::CreateFromJsonObject(JsonAsObject(element)));
}

std::string TEventLogBatchSettingsList::AsJsonArray() const { return WriteJsonText(ToJsonArray()); }

void TEventLogBatchSettingsList::SetAsJsonArray(std::string_view AValue) {
    FromJsonArray(JsonAsArray(ParseJsonText(AValue, kSettingsListShape)));
}

// ---- TDealtBatch ---------------------------------------------------------------

TEventLogMessageList& TDealtBatch::Add(const std::string& AKey) {
    if (!FIndex.try_emplace(AKey, FEntries.size()).second) throw Exception("Duplicates not allowed");
    return FEntries.emplace_back(AKey, TEventLogMessageList()).second;
}

TEventLogMessageList* TDealtBatch::Find(std::string_view AKey) {
    const auto found = FIndex.find(std::string(AKey));
    return found == FIndex.end() ? nullptr : &FEntries[found->second].second;
}

const TEventLogMessageList* TDealtBatch::Find(std::string_view AKey) const {
    return const_cast<TDealtBatch*>(this)->Find(AKey);
}

// ---- TEventLogMessageBatch -----------------------------------------------------

nlohmann::ordered_json TEventLogMessageBatch::ToJsonObject() const {
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    result["settings"] = FBatchSettings.ToJsonObject();
    result["messages"] = FMessages.ToJsonArray();
    return result;
}

void TEventLogMessageBatch::FromJsonObject(const nlohmann::ordered_json& AJsonObject) {
    if (const auto* settings = JsonMember(AJsonObject, "settings"))
        FBatchSettings.FromJsonObject(JsonAsObject(*settings));
    if (const auto* messages = JsonMember(AJsonObject, "messages")) FMessages.FromJsonArray(JsonAsArray(*messages));
}

std::string TEventLogMessageBatch::AsJson() const { return WriteJsonText(ToJsonObject()); }

void TEventLogMessageBatch::SetAsJson(std::string_view AValue, const TParsedSizeCharge& ACharge) {
    uint64_t parsed = 0;
    const TParsedSizeCharge charge = [&](uint64_t ABytes) {
        parsed += ABytes;
        if (ACharge) ACharge(ABytes);
    };
    const nlohmann::ordered_json document = ParseJsonText(AValue, kBatchShape, charge);
    // The messages made of the document cost about what it does, and both are held until the
    // batch is read.
    if (ACharge && parsed > 0) ACharge(parsed);
    FromJsonObject(JsonAsObject(document));
}

TDealtBatch TEventLogMessageBatch::GetPreparedSingleBatch() const {
    TDealtBatch result;
    TEventLogMessageList& list = result.Add("OnlyOne");
    const auto count = static_cast<std::size_t>(FMessages.Count());
    TDealingOrder order(count, FBatchSettings.MessageListSchedule().RandomMessageOrder());
    for (std::size_t m = 0; m < count; ++m) list.Add(FMessages[static_cast<int32_t>(order.Next())]);
    return result;
}

TDealtBatch TEventLogMessageBatch::GetPreparedSequentialBatches() const {
    return DealToEventSources(FBatchSettings, FMessages, [](std::size_t AMessage, int32_t ASources) {
        return ASources == 0 ? 0 : static_cast<int32_t>(AMessage % static_cast<std::size_t>(ASources));
    });
}

TDealtBatch TEventLogMessageBatch::GetPreparedRandomBatches() const {
    // Each round draws the event source first, then (with random order) the message.
    return DealToEventSources(FBatchSettings, FMessages,
                              [](std::size_t, int32_t ASources) { return static_cast<int32_t>(Random(ASources)); });
}
