/*
 * Reads and writes event log messages and lists of them as JSON and as XML. A single message maps
 * to an ordered JSON object member by member. A list is written as JSON text one message at a
 * time. It is read through TMessageSetReader, and falls back to a full document parse only when
 * that reader does not take the text and no bounds were given. The XML form carries five
 * attributes per message, has no sendTo, and reaches files and streams through the shared XML
 * helpers.
 */
#include "core/EventLogMessage.h"

#include <nlohmann/json.hpp>

#include "core/Exceptions.h"
#include "core/JsonText.h"
#include "core/MessageFile.h"
#include "core/MessageSetReader.h"
#include "core/Utilities.h"
#include "core/XmlFile.h"

using nlohmann::ordered_json;

// ---- TEventLogMessage

std::string TEventLogMessage::CategoryString() const { return TMessageFile::GetCategoryString(FCategory); }

// Neither facility nor severity is stored; both are derived from the message ID by TMessageFile
// each time they are asked for.
std::string TEventLogMessage::Facility() const { return TMessageFile::GetFacilityStringFromMessageID(FMessageID); }

std::string TEventLogMessage::Severity() const { return TMessageFile::GetSeverityStringFromMessageID(FMessageID); }

// ordered_json keeps insertion order, so the members are written in the order shown. sendTo is
// always present, as an empty array when there are no keys.
ordered_json TEventLogMessage::ToJsonObject() const {
    ordered_json object = ordered_json::object();
    object["msgClass"] = FMsgClass;
    object["eventLogMessageType"] = FMessageType;
    object["category"] = FCategory;
    object["messageId"] = FMessageID;
    object["logMessage"] = FLogMessage;
    // Binds a reference to the member just created, so the push_back calls fill the object's own
    // array.
    ordered_json& sendTo = object["sendTo"] = ordered_json::array();
    for (const std::string& key : FSendTo) sendTo.push_back(key);
    return object;
}

namespace {

// These shapes are passed to ParseJsonText. The message shape names six members, and only sendTo
// has a nested shape (a text list). The list shape refers to the message shape.
constexpr TJsonShape kTextList{};
constexpr TJsonMemberShape kMessageMembers[] = {{"msgClass"},  {"eventLogMessageType"}, {"category"},
                                                {"messageId"}, {"logMessage"},          {"sendTo", &kTextList}};
constexpr TJsonShape kMessageShape{kMessageMembers};
constexpr TJsonShape kMessageListShape{{}, false, &kMessageShape};

}  // namespace

// Only the members present change the message; absent ones keep their current values. A present
// sendTo replaces all earlier keys, each element read as text by JsonValueText.
void TEventLogMessage::FromJsonObject(const ordered_json& AJsonObject) {
    for (std::string_view key : kMessageScalarMemberKeys)
        if (auto text = JsonMemberText(AJsonObject, key)) ReadMessageMemberText(*this, MessageMemberOf(key), *text);
    if (const ordered_json* sendTo = JsonMember(AJsonObject, "sendTo")) {
        FSendTo.clear();
        for (const ordered_json& key : JsonAsArray(*sendTo)) FSendTo.push_back(JsonValueText(key));
    }
}

std::string TEventLogMessage::AsJsonString() const { return WriteJsonText(ToJsonObject()); }

void TEventLogMessage::SetAsJsonString(std::string_view AValue) {
    // Parsing and the kind check come first, so bad text changes nothing.
    FromJsonObject(JsonAsObject(ParseJsonText(AValue, kMessageShape)));
}

TEventLogMessage TEventLogMessage::GetFromJsonString(std::string_view AValue) {
    return ReadFromJsonText(&TEventLogMessage::SetAsJsonString, AValue);
}

// Starts from a default message, so members missing from AValue keep the default values.
TEventLogMessage TEventLogMessage::GetFromJsonObject(const ordered_json& AValue) {
    TEventLogMessage message;
    message.FromJsonObject(AValue);
    return message;
}

// Known event types give their names; any other value, such as 3, gives empty text.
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

void TEventLogMessageList::FromJsonArray(const ordered_json& AJsonArray) {
    const ordered_json& array = JsonAsArray(AJsonArray);  // a value of another kind changes nothing
    Clear();
    for (const ordered_json& element : array) Add(TEventLogMessage::GetFromJsonObject(JsonAsObject(element)));
}

std::string TEventLogMessageList::AsJsonArrayString() const {
    // Written message by message straight into one text, without building the
    // whole array as JSON values first.
    std::string text;
    // Only a size hint: for 10 messages it reserves 64 + 1600 = 1664 bytes, and the text grows
    // past that as needed.
    text.reserve(64 + FList.size() * 160);
    text.push_back('[');
    for (std::size_t i = 0; i < FList.size(); ++i) {
        if (i > 0) text.push_back(',');
        AppendJsonText(text, FList[i]->ToJsonObject());
    }
    text.push_back(']');
    return text;
}

const TJsonShape& TEventLogMessageList::JsonShape() { return kMessageListShape; }

// Read replaces the list. Stopped also replaces it with the messages read before the stop, and
// then throws. NotAnArray throws and keeps the list. TooManyKeys returns with the list unchanged
// and no error.
void TEventLogMessageList::SetAsJsonArrayString(std::string_view AValue) {
    TMessageSetReader reader(AValue);
    switch (reader.Read()) {
        case TMessageSetReader::TOutcome::Read: FList = std::move(reader.Messages()); return;
        case TMessageSetReader::TOutcome::Stopped:
            FList = std::move(reader.Messages());
            throw EInvalidCast("Invalid class typecast");
        case TMessageSetReader::TOutcome::NotAnArray: throw EInvalidCast("Invalid class typecast");
        case TMessageSetReader::TOutcome::TooManyKeys: break;
        case TMessageSetReader::TOutcome::NotRead:
            // The error in the document reader's words; a text that reader takes after all is
            // read through a document.
            CheckJsonText(AValue);
            FromJsonArray(ParseJsonText(AValue, kMessageListShape));
            return;
    }
}

// Returns reader.Skipped() on success. Unlike the unbounded form, it never falls back to building
// a whole document, and it reports too many keys as an Exception that names the limit.
std::size_t TEventLogMessageList::SetAsJsonArrayString(std::string_view AValue, const TMessageSetBounds& ABounds) {
    TMessageSetReader reader(AValue, &ABounds);
    switch (reader.Read()) {
        case TMessageSetReader::TOutcome::Read: FList = std::move(reader.Messages()); return reader.Skipped();
        case TMessageSetReader::TOutcome::Stopped:
            FList = std::move(reader.Messages());
            throw EInvalidCast("Invalid class typecast");
        case TMessageSetReader::TOutcome::NotAnArray: throw EInvalidCast("Invalid class typecast");
        case TMessageSetReader::TOutcome::TooManyKeys:
            throw Exception("A message names more than " + std::to_string(ABounds.MaxKeysPerMessage) +
                            " keys in \"sendTo\"; nothing of the message set was read");
        case TMessageSetReader::TOutcome::NotRead:
            // Only the error is wanted from the document reader: what it would build is not
            // bounded.
            CheckJsonText(AValue);
            throw EJSONParseException("Invalid JSON text: not a message set this reader takes");
    }
    // Reached only for an outcome value outside the cases above.
    return 0;
}

// The root is EventLogMessages with one EventLogMessage element per entry. sendTo keys are not
// part of this form.
pugi::xml_document TEventLogMessageList::ToXMLDocument() const {
    pugi::xml_document document;
    pugi::xml_node root = NewXmlDocument(document, "EventLogMessages");
    for (std::size_t row = 0; row < FList.size(); ++row) {
        const TEventLogMessage& message = *FList[row];
        pugi::xml_node element = root.append_child("EventLogMessage");
        try {
            AddXmlAttribute(element, "MsgClass", message.MsgClass());
            // Signed, as it is read: "-5" reads back as the message it was.
            AddXmlAttribute(element, "MessageType", int64_t{static_cast<int32_t>(message.MessageType())});
            // An attribute that cannot be added raises Exception; the handler below rethrows it
            // with the row and class that identify the message.
            AddXmlAttribute(element, "Category", int64_t{message.Category()});
            AddXmlAttribute(element, "MessageID", int64_t{message.MessageID()});
            AddXmlAttribute(element, "LogMessage", message.LogMessage());
        } catch (const Exception& error) {
            // Which message, as the grid shows it: its row from 1 and (the start of) its class.
            std::string shown = message.MsgClass();
            // Cuts to 40 bytes, stepping back over UTF-8 continuation bytes so that no character
            // is split. If byte 40 continues a character that starts at byte 39, only 39 bytes are
            // kept before the "...".
            if (shown.size() > 40) {
                std::size_t cut = 40;
                while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
                shown.replace(cut, std::string::npos, "...");
            }
            throw Exception("Message " + std::to_string(row + 1) + " (class \"" + shown + "\"): " + error.what());
        }
    }
    return document;
}

// The list is cleared first. The root's name and its children's names are not checked, and every
// element child is read as a message. Comments and text nodes are skipped. A missing attribute
// keeps the default.
void TEventLogMessageList::FromXMLDocument(const pugi::xml_document& ADocument) {
    Clear();
    for (const pugi::xml_node element : ADocument.document_element().children()) {
        if (element.type() != pugi::node_element) continue;
        TEventLogMessage message;
        if (auto text = XmlAttributeText(element, "MsgClass")) message.SetMsgClass(std::move(*text));
        if (auto text = XmlAttributeText(element, "MessageType"))
            message.SetMessageType(TUtilities::StrToUInt32BitsDef(*text, TEventLogMessage::DefaultMessageType));
        if (auto text = XmlAttributeText(element, "Category"))
            message.SetCategory(TUtilities::StrToIntDef(*text, TEventLogMessage::DefaultCategory));
        if (auto text = XmlAttributeText(element, "MessageID"))
            message.SetMessageID(TUtilities::StrToUInt32Def(*text, TEventLogMessage::DefaultMessageID));
        if (auto text = XmlAttributeText(element, "LogMessage")) message.SetLogMessage(std::move(*text));
        Add(std::move(message));
    }
}

// The document is fully loaded before FromXMLDocument clears the list.
void TEventLogMessageList::LoadFromStream(std::istream& AStream) {
    pugi::xml_document document;
    LoadXmlFromStream(document, AStream);
    FromXMLDocument(document);
}

void TEventLogMessageList::SaveToStream(std::ostream& AStream) const { SaveXmlToStream(ToXMLDocument(), AStream); }

// As with the stream, loading the file comes before the list is cleared.
void TEventLogMessageList::LoadFromFile(const std::string& AFileName) {
    pugi::xml_document document;
    LoadXmlFromFile(document, AFileName);
    FromXMLDocument(document);
}

// Replaced whole or not at all: a save that fails keeps the list that was there.
void TEventLogMessageList::SaveToFile(const std::string& AFileName) const {
    // The document is built inside the replace. If ToXMLDocument throws its per-message error, it
    // throws from within ReplaceXmlFile.
    ReplaceXmlFile([this](pugi::xml_document& ADocument) { ADocument = ToXMLDocument(); }, AFileName);
}
