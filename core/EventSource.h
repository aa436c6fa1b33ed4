#pragma once
// TEventSource: an event-log channel ("Application", "System") and the name of
// an event source in it. TEventSourceList: an ordered list that owns its
// sources.
//
// JSON form: {"channelName":"Application","eventSourceName":"Demo"}; a list is
// the array of its sources. Names are kept exactly as given: no trimming, no
// change of case, no check of characters.
//
// The whole system names a source by its writer key, the channel name, one
// "/" and the source name: Application/Demo. A "/" inside a name is not
// escaped, so two empty names give the key "/".

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/OwningList.h"

struct TJsonShape;

// "%s/%s" of channel and source name: WriterKey("Application", "Demo") -> "Application/Demo".
std::string WriterKey(std::string_view AChannelName, std::string_view AEventSourceName);

class TEventSource {
public:
    TEventSource() = default;
    TEventSource(std::string AChannelName, std::string AEventSourceName)
        : FChannelName(std::move(AChannelName)), FEventSourceName(std::move(AEventSourceName)) {}

    const std::string& ChannelName() const { return FChannelName; }
    void SetChannelName(std::string AValue) { FChannelName = std::move(AValue); }
    const std::string& EventSourceName() const { return FEventSourceName; }
    void SetEventSourceName(std::string AValue) { FEventSourceName = std::move(AValue); }

    std::string WriterKey() const { return ::WriterKey(FChannelName, FEventSourceName); }

    nlohmann::ordered_json ToJsonObject() const;
    // Reads "channelName" and "eventSourceName" when present, through their
    // text; a missing one keeps its name; other members are ignored.
    void FromJsonObject(const nlohmann::ordered_json& AValue);

    std::string AsJson() const;
    // The text must hold one JSON object; anything else raises and changes
    // nothing.
    void SetAsJson(std::string_view AValue);

    static TEventSource GetFromJsonString(std::string_view AValue);

    friend bool operator==(const TEventSource&, const TEventSource&) = default;

private:
    std::string FChannelName;
    std::string FEventSourceName;
};

class TEventSourceList : public TOwningList<TEventSource> {
public:
    // Appends the sources of the array to those already in the list (callers
    // that want it replaced clear the list first). An element that is no object
    // raises EInvalidCast "Invalid class typecast", keeping the sources appended
    // before it.
    void FromJsonArray(const nlohmann::ordered_json& AJsonArray);

    std::string AsJson() const;
    // The text must hold one JSON array; anything else raises and changes
    // nothing. Like FromJsonArray, it appends.
    void SetAsJson(std::string_view AValue);

    static TEventSourceList GetFromJsonString(std::string_view AValue);

    // What the readers of a source list take of its JSON form.
    static const TJsonShape& JsonShape();
};
