#include "core/EventSource.h"

#include "core/JsonText.h"

using nlohmann::ordered_json;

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

void TEventSource::SetAsJson(std::string_view AValue) { FromJsonObject(ParseJsonObjectText(AValue)); }

TEventSource TEventSource::GetFromJsonString(std::string_view AValue) {
  TEventSource source;
  source.SetAsJson(AValue);
  return source;
}

// ---- TEventSourceList

TEventSourceList::TEventSourceList(const TEventSourceList& ASource) {
  FList.reserve(ASource.FList.size());
  for (const auto& source : ASource.FList) FList.push_back(std::make_unique<TEventSource>(*source));
}

TEventSourceList& TEventSourceList::operator=(const TEventSourceList& ASource) {
  if (this != &ASource) *this = TEventSourceList(ASource);
  return *this;
}

TEventSource& TEventSourceList::EventSource(int AIndex) {
  CheckListIndex(AIndex, FList.size());
  return *FList[static_cast<std::size_t>(AIndex)];
}

const TEventSource& TEventSourceList::EventSource(int AIndex) const {
  CheckListIndex(AIndex, FList.size());
  return *FList[static_cast<std::size_t>(AIndex)];
}

void TEventSourceList::SetEventSource(int AIndex, TEventSource AValue) {
  CheckListIndex(AIndex, FList.size());
  FList[static_cast<std::size_t>(AIndex)] = std::make_unique<TEventSource>(std::move(AValue));
}

void TEventSourceList::Add(TEventSource AValue) { FList.push_back(std::make_unique<TEventSource>(std::move(AValue))); }

void TEventSourceList::Delete(int AIndex) {
  CheckListIndex(AIndex, FList.size());
  FList.erase(FList.begin() + AIndex);
}

void TEventSourceList::Clear() { FList.clear(); }

ordered_json TEventSourceList::ToJsonArray() const {
  ordered_json array = ordered_json::array();
  for (const auto& source : FList) array.push_back(source->ToJsonObject());
  return array;
}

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

void TEventSourceList::SetAsJson(std::string_view AValue) { FromJsonArray(ParseJsonArrayText(AValue)); }

TEventSourceList TEventSourceList::GetFromJsonString(std::string_view AValue) {
  TEventSourceList list;
  list.SetAsJson(AValue);
  return list;
}

bool operator==(const TEventSourceList& ALeft, const TEventSourceList& ARight) {
  if (ALeft.FList.size() != ARight.FList.size()) return false;
  for (std::size_t i = 0; i < ALeft.FList.size(); ++i)
    if (!(*ALeft.FList[i] == *ARight.FList[i])) return false;
  return true;
}
