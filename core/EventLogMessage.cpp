#include "core/EventLogMessage.h"

#include "core/Exceptions.h"
#include "core/JsonText.h"
#include "core/MessageFile.h"
#include "core/Utilities.h"
#include "core/XmlFile.h"

using nlohmann::ordered_json;

// ---- TEventLogMessage

std::string TEventLogMessage::CategoryString() const { return TMessageFile::GetCategoryString(FCategory); }

std::string TEventLogMessage::Facility() const { return TMessageFile::GetFacilityStringFromMessageID(FMessageID); }

std::string TEventLogMessage::Severity() const { return TMessageFile::GetSeverityStringFromMessageID(FMessageID); }

ordered_json TEventLogMessage::ToJsonObject() const {
  ordered_json object = ordered_json::object();
  object["msgClass"] = FMsgClass;
  object["eventLogMessageType"] = FMessageType;
  object["category"] = FCategory;
  object["messageId"] = FMessageID;
  object["logMessage"] = FLogMessage;
  ordered_json& sendTo = object["sendTo"] = ordered_json::array();
  for (const std::string& key : FSendTo) sendTo.push_back(key);
  return object;
}

namespace {

// The members of a message's JSON form, in the order FromJsonObject reads them.
enum class TMessageMember { MsgClass, EventLogMessageType, Category, MessageId, LogMessage, SendTo, Other };

constexpr std::string_view kScalarMemberKeys[] = {"msgClass", "eventLogMessageType", "category", "messageId",
                                                  "logMessage"};

TMessageMember MessageMemberOf(std::string_view AKey) {
  for (std::size_t i = 0; i < std::size(kScalarMemberKeys); ++i)
    if (AKey == kScalarMemberKeys[i]) return static_cast<TMessageMember>(i);
  return AKey == "sendTo" ? TMessageMember::SendTo : TMessageMember::Other;
}

// One member other than "sendTo", taken from the text of its value.
void ReadScalarMember(TEventLogMessage& AMessage, TMessageMember AMember, std::string_view AText) {
  switch (AMember) {
    case TMessageMember::MsgClass: AMessage.SetMsgClass(std::string(AText)); break;
    // The type is read as a signed number and kept as its 32-bit pattern: -1 -> 4294967295.
    case TMessageMember::EventLogMessageType:
      AMessage.SetMessageType(
          static_cast<uint32_t>(TUtilities::StrToIntDef(AText, TEventLogMessage::DefaultMessageType)));
      break;
    case TMessageMember::Category:
      AMessage.SetCategory(TUtilities::StrToIntDef(AText, TEventLogMessage::DefaultCategory));
      break;
    case TMessageMember::MessageId:
      AMessage.SetMessageID(TUtilities::StrToUInt32Def(AText, TEventLogMessage::DefaultMessageID));
      break;
    case TMessageMember::LogMessage: AMessage.SetLogMessage(std::string(AText)); break;
    case TMessageMember::SendTo:
    case TMessageMember::Other: break;
  }
}

}  // namespace

void TEventLogMessage::FromJsonObject(const ordered_json& AJsonObject) {
  for (std::string_view key : kScalarMemberKeys)
    if (auto text = JsonMemberText(AJsonObject, key)) ReadScalarMember(*this, MessageMemberOf(key), *text);
  if (const ordered_json* sendTo = JsonMember(AJsonObject, "sendTo")) {
    FSendTo.clear();
    for (const ordered_json& key : JsonAsArray(*sendTo)) FSendTo.push_back(JsonValueText(key));
  }
}

std::string TEventLogMessage::AsJsonString() const { return WriteJsonText(ToJsonObject()); }

void TEventLogMessage::SetAsJsonString(std::string_view AValue) {
  // Parsing and the kind check come first, so bad text changes nothing.
  FromJsonObject(ParseJsonObjectText(AValue));
}

TEventLogMessage TEventLogMessage::GetFromJsonString(std::string_view AValue) {
  TEventLogMessage message;
  message.SetAsJsonString(AValue);
  return message;
}

TEventLogMessage TEventLogMessage::GetFromJsonObject(const ordered_json& AValue) {
  TEventLogMessage message;
  message.FromJsonObject(AValue);
  return message;
}

std::string TEventLogMessage::MessageTypeToString(uint32_t AMessageType) {
  switch (AMessageType) {
    case 0: return "Success";
    case 1: return "Error";
    case 2: return "Warning";
    case 4: return "Information";
    case 8: return "Audit Success";
    case 16: return "Audit Failure";
    default: return {};
  }
}

// ---- TEventLogMessageList

TEventLogMessageList::TEventLogMessageList(const TEventLogMessageList& ASource) {
  FList.reserve(ASource.FList.size());
  for (const auto& message : ASource.FList) FList.push_back(std::make_unique<TEventLogMessage>(*message));
}

TEventLogMessageList& TEventLogMessageList::operator=(const TEventLogMessageList& ASource) {
  if (this != &ASource) *this = TEventLogMessageList(ASource);
  return *this;
}

TEventLogMessage& TEventLogMessageList::EventLogMessages(int AIndex) {
  CheckListIndex(AIndex, FList.size());
  return *FList[static_cast<std::size_t>(AIndex)];
}

const TEventLogMessage& TEventLogMessageList::EventLogMessages(int AIndex) const {
  CheckListIndex(AIndex, FList.size());
  return *FList[static_cast<std::size_t>(AIndex)];
}

void TEventLogMessageList::SetEventLogMessages(int AIndex, TEventLogMessage AItem) {
  CheckListIndex(AIndex, FList.size());
  FList[static_cast<std::size_t>(AIndex)] = std::make_unique<TEventLogMessage>(std::move(AItem));
}

void TEventLogMessageList::Add(TEventLogMessage AValue) {
  FList.push_back(std::make_unique<TEventLogMessage>(std::move(AValue)));
}

void TEventLogMessageList::Delete(int AIndex) {
  CheckListIndex(AIndex, FList.size());
  FList.erase(FList.begin() + AIndex);
}

void TEventLogMessageList::Clear() { FList.clear(); }

ordered_json TEventLogMessageList::ToJsonArray() const {
  ordered_json array = ordered_json::array();
  for (const auto& message : FList) array.push_back(message->ToJsonObject());
  return array;
}

void TEventLogMessageList::FromJsonArray(const ordered_json& AJsonArray) {
  const ordered_json& array = JsonAsArray(AJsonArray);  // a value of another kind changes nothing
  Clear();
  for (const ordered_json& element : array) Add(TEventLogMessage::GetFromJsonObject(JsonAsObject(element)));
}

std::string TEventLogMessageList::AsJsonArrayString() const {
  // Written message by message straight into one text, without building the
  // whole array as JSON values first.
  std::string text;
  text.reserve(64 + FList.size() * 160);
  text.push_back('[');
  for (std::size_t i = 0; i < FList.size(); ++i) {
    if (i > 0) text.push_back(',');
    AppendJsonText(text, FList[i]->ToJsonObject());
  }
  text.push_back(']');
  return text;
}

namespace {

// Reads the JSON array form of a message list straight from the reader's events, with the
// rules of FromJsonArray and FromJsonObject but without a document in between: message sets
// arrive by the thousand, and a document of them costs many times the text in memory.
//
// Levels: 1 is the array, 2 a message object, 3 the value of one of its members (the
// "sendTo" array, or an object or array given where text is expected, which reads as empty
// text); deeper levels are only counted. A member named twice takes its last value, as the
// document would.
class TMessageListJsonReader {
public:
  using json = ordered_json;

  bool null() { return Scalar("null"); }
  bool boolean(bool AValue) { return Scalar(AValue ? "true" : "false"); }
  bool number_integer(json::number_integer_t AValue) { return Scalar(JsonValueText(json(AValue))); }
  bool number_unsigned(json::number_unsigned_t AValue) { return Scalar(JsonValueText(json(AValue))); }
  bool number_float(json::number_float_t AValue, const std::string&) { return Scalar(JsonValueText(json(AValue))); }
  bool string(std::string& AValue) { return Scalar(AValue); }
  bool binary(json::binary_t&) { return Scalar(""); }  // JSON text holds none
  bool key(std::string& AKey) {
    if (FDepth == 2) FMember = MessageMemberOf(AKey);
    return true;
  }
  bool start_object(std::size_t) { return Open(/*AIsArray=*/false); }
  bool start_array(std::size_t) { return Open(/*AIsArray=*/true); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  // The text is no array: nothing may change.
  bool NotAnArray() const { return FNotAnArray; }
  // An element was no object, or a message's "sendTo" no array: the messages before it
  // stand, the rest of the text was only checked.
  bool Stopped() const { return FStopped; }
  std::vector<std::unique_ptr<TEventLogMessage>>& Messages() { return FMessages; }

private:
  bool Ignoring() const { return FNotAnArray || FStopped; }

  bool Open(bool AIsArray) {
    if (!Ignoring()) {
      switch (FDepth) {
        case 0: FNotAnArray = !AIsArray; break;
        case 1:
          if (AIsArray) {
            FStopped = true;
          } else {
            FMessage = std::make_unique<TEventLogMessage>();
            FSendToIsNoArray = false;
          }
          break;
        case 2:
          if (FMember == TMessageMember::SendTo)
            StartSendTo(AIsArray);
          else
            ReadScalarMember(*FMessage, FMember, "");
          break;
        case 3:
          if (FInSendTo) FMessage->SendTo().emplace_back();
          break;
        default: break;
      }
    }
    ++FDepth;
    return true;
  }

  bool Close() {
    --FDepth;
    if (Ignoring()) return true;
    if (FDepth == 2) {
      FInSendTo = false;
    } else if (FDepth == 1) {
      if (FSendToIsNoArray)
        FStopped = true;
      else
        FMessages.push_back(std::move(FMessage));
    }
    return true;
  }

  bool Scalar(std::string_view AText) {
    if (Ignoring()) return true;
    switch (FDepth) {
      case 0: FNotAnArray = true; break;
      case 1: FStopped = true; break;
      case 2:
        if (FMember == TMessageMember::SendTo)
          StartSendTo(/*AIsArray=*/false);
        else
          ReadScalarMember(*FMessage, FMember, AText);
        break;
      case 3:
        if (FInSendTo) FMessage->SendTo().emplace_back(AText);
        break;
      default: break;
    }
    return true;
  }

  // "sendTo" empties the keys first; a value that is no array fails the message once the
  // object is read (the last "sendTo" of the object decides).
  void StartSendTo(bool AIsArray) {
    FMessage->SendTo().clear();
    FSendToIsNoArray = !AIsArray;
    FInSendTo = AIsArray;
  }

  std::size_t FDepth = 0;
  bool FNotAnArray = false;
  bool FStopped = false;
  std::vector<std::unique_ptr<TEventLogMessage>> FMessages;
  std::unique_ptr<TEventLogMessage> FMessage;  // the message being read (level 2)
  TMessageMember FMember = TMessageMember::Other;
  bool FSendToIsNoArray = false;
  bool FInSendTo = false;
};

}  // namespace

void TEventLogMessageList::SetAsJsonArrayString(std::string_view AValue) {
  TMessageListJsonReader reader;
  ReadJsonEvents(AValue, reader);  // text that is not JSON changes nothing
  if (reader.NotAnArray()) throw EInvalidCast("Invalid class typecast");
  FList = std::move(reader.Messages());
  if (reader.Stopped()) throw EInvalidCast("Invalid class typecast");
}

pugi::xml_document TEventLogMessageList::ToXMLDocument() const {
  pugi::xml_document document;
  pugi::xml_node root = NewXmlDocument(document, "EventLogMessages");
  for (const auto& message : FList) {
    pugi::xml_node element = root.append_child("EventLogMessage");
    AddXmlAttribute(element, "MsgClass", message->MsgClass());
    // Signed, as it is read: "-5" reads back as the message it was, not as a
    // number out of the reader's range.
    AddXmlAttribute(element, "MessageType", int64_t{static_cast<int32_t>(message->MessageType())});
    AddXmlAttribute(element, "Category", int64_t{message->Category()});
    AddXmlAttribute(element, "MessageID", int64_t{message->MessageID()});
    AddXmlAttribute(element, "LogMessage", message->LogMessage());
  }
  return document;
}

void TEventLogMessageList::FromXMLDocument(const pugi::xml_document& ADocument) {
  Clear();
  for (const pugi::xml_node element : ADocument.document_element().children()) {
    if (element.type() != pugi::node_element) continue;
    TEventLogMessage message;
    if (auto text = XmlAttributeText(element, "MsgClass")) message.SetMsgClass(std::move(*text));
    if (auto text = XmlAttributeText(element, "MessageType"))
      message.SetMessageType(static_cast<uint32_t>(TUtilities::StrToIntDef(*text, TEventLogMessage::DefaultMessageType)));
    if (auto text = XmlAttributeText(element, "Category"))
      message.SetCategory(TUtilities::StrToIntDef(*text, TEventLogMessage::DefaultCategory));
    if (auto text = XmlAttributeText(element, "MessageID"))
      message.SetMessageID(TUtilities::StrToUInt32Def(*text, TEventLogMessage::DefaultMessageID));
    if (auto text = XmlAttributeText(element, "LogMessage")) message.SetLogMessage(std::move(*text));
    Add(std::move(message));
  }
}

void TEventLogMessageList::LoadFromStream(std::istream& AStream) {
  pugi::xml_document document;
  LoadXmlFromStream(document, AStream);
  FromXMLDocument(document);
}

void TEventLogMessageList::SaveToStream(std::ostream& AStream) const { SaveXmlToStream(ToXMLDocument(), AStream); }

void TEventLogMessageList::LoadFromFile(const std::string& AFileName) {
  pugi::xml_document document;
  LoadXmlFromFile(document, AFileName);
  FromXMLDocument(document);
}

// Replaced whole or not at all: a save that fails keeps the list that was there.
void TEventLogMessageList::SaveToFile(const std::string& AFileName) const { ReplaceXmlFile(ToXMLDocument(), AFileName); }

bool operator==(const TEventLogMessageList& ALeft, const TEventLogMessageList& ARight) {
  if (ALeft.FList.size() != ARight.FList.size()) return false;
  for (std::size_t i = 0; i < ALeft.FList.size(); ++i)
    if (!(*ALeft.FList[i] == *ARight.FList[i])) return false;
  return true;
}
