#include "core/EventSource.h"

#include <nlohmann/json.hpp>

#include "core/JsonText.h"

using nlohmann::ordered_json;

namespace {

constexpr TJsonMemberShape kSourceMembers[] = {{"channelName"}, {"eventSourceName"}};
constexpr TJsonShape kSourceShape{kSourceMembers};
constexpr TJsonShape kSourceListShape{{}, false, &kSourceShape};

}  // namespace

std::string WriterKey(std::string_view AChannelName, std::string_view AEventSourceName) {
    std::string key;
    key.reserve(AChannelName.size() + 1 + AEventSourceName.size());
    key.append(AChannelName).append("/").append(AEventSourceName);
    return key;
}

// ---- TEventSource

ordered_json TEventSource::ToJsonObject() const {
    ordered_json object = ordered_json::object();
    object["channelName"] = FChannelName;
    object["eventSourceName"] = FEventSourceName;
    return object;
}

void TEventSource::FromJsonObject(const ordered_json& AValue) {
    if (auto text = JsonMemberText(AValue, "channelName")) FChannelName = std::move(*text);
    if (auto text = JsonMemberText(AValue, "eventSourceName")) FEventSourceName = std::move(*text);
}

std::string TEventSource::AsJson() const { return WriteJsonText(ToJsonObject()); }

void TEventSource::SetAsJson(std::string_view AValue) {
    FromJsonObject(JsonAsObject(ParseJsonText(AValue, kSourceShape)));
}

TEventSource TEventSource::GetFromJsonString(std::string_view AValue) {
    return ReadFromJsonText(&TEventSource::SetAsJson, AValue);
}

// ---- TEventSourceList

void TEventSourceList::FromJsonArray(const ordered_json& AJsonArray) {
    // Each element is read as the JSON text of a source sent on its own would
    // be (a value written and parsed again is the same value, so it is read
    // directly): an object with the defaults, else the cast error.
    for (const ordered_json& element : JsonAsArray(AJsonArray)) {
        TEventSource source;
        source.FromJsonObject(JsonAsObject(element));
        Add(std::move(source));
    }
}

std::string TEventSourceList::AsJson() const { return WriteJsonText(ToJsonArray()); }

void TEventSourceList::SetAsJson(std::string_view AValue) {
    FromJsonArray(JsonAsArray(ParseJsonText(AValue, kSourceListShape)));
}

const TJsonShape& TEventSourceList::JsonShape() { return kSourceListShape; }

TEventSourceList TEventSourceList::GetFromJsonString(std::string_view AValue) {
    return ReadFromJsonText(&TEventSourceList::SetAsJson, AValue);
}
