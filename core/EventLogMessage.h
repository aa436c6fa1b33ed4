#pragma once
// TEventLogMessage: one message to be written to an event log (type,
// category, identifier, text), the operator's label for it and the writer keys
// ("Application/Demo") of the event sources it goes to.
// TEventLogMessageList: an ordered list that owns its messages.
//
// JSON form of a message (members in this order):
//   {"msgClass":"Login","eventLogMessageType":4,"category":0,"messageId":4096,
//    "logMessage":"text","sendTo":["Application\/Demo"]}
// A list is the array of its messages. The message-list file is XML:
//   <EventLogMessages>
//     <EventLogMessage MsgClass="Login" MessageType="4" Category="0" MessageID="4096" LogMessage="text" />
//   </EventLogMessages>
// (the writer keys are not stored in the file).
//
// Both are values: a copy is a deep copy, with its own key list and its own
// messages.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>
#include <pugixml.hpp>

#include "core/OwningList.h"

struct TJsonShape;
struct TMessageSetBounds;

class TEventLogMessage {
public:
    static constexpr uint32_t DefaultMessageType = 4;  // information
    static constexpr int32_t DefaultCategory = 0;
    static constexpr uint32_t DefaultMessageID = 4096;  // "Message ID  0"

    TEventLogMessage() = default;

    const std::string& MsgClass() const { return FMsgClass; }
    void SetMsgClass(std::string AValue) { FMsgClass = std::move(AValue); }
    uint32_t MessageType() const { return FMessageType; }
    void SetMessageType(uint32_t AValue) { FMessageType = AValue; }
    int32_t Category() const { return FCategory; }
    void SetCategory(int32_t AValue) { FCategory = AValue; }
    uint32_t MessageID() const { return FMessageID; }
    void SetMessageID(uint32_t AValue) { FMessageID = AValue; }
    const std::string& LogMessage() const { return FLogMessage; }
    void SetLogMessage(std::string AValue) { FLogMessage = std::move(AValue); }

    // The writer keys, in order, duplicates kept; callers add to it.
    std::vector<std::string>& SendTo() { return FSendTo; }
    const std::vector<std::string>& SendTo() const { return FSendTo; }

    // Names from the message file. CategoryString raises for a category
    // outside 0..55.
    std::string CategoryString() const;
    std::string Facility() const;
    std::string Severity() const;

    nlohmann::ordered_json ToJsonObject() const;
    // Reads the members that are present; missing ones keep their field.
    // Numbers are read through their text; text that is no number gives the
    // default (4, 0, 4096). "sendTo" replaces the keys and must be an array,
    // else EInvalidCast "Invalid class typecast" (the fields before it keep
    // their new values, the key list stays empty).
    void FromJsonObject(const nlohmann::ordered_json& AJsonObject);

    std::string AsJsonString() const;
    // The text must hold one JSON object; anything else raises and changes
    // nothing.
    void SetAsJsonString(std::string_view AValue);

    static TEventLogMessage GetFromJsonString(std::string_view AValue);
    static TEventLogMessage GetFromJsonObject(const nlohmann::ordered_json& AValue);

    // 0 "Success", 1 "Error", 2 "Warning", 4 "Information", 8 "Audit Success",
    // 16 "Audit Failure"; empty text for any other value.
    static std::string MessageTypeToString(uint32_t AMessageType);

    friend bool operator==(const TEventLogMessage&, const TEventLogMessage&) = default;

private:
    std::string FMsgClass;
    uint32_t FMessageType = DefaultMessageType;
    int32_t FCategory = DefaultCategory;
    uint32_t FMessageID = DefaultMessageID;
    std::string FLogMessage;
    std::vector<std::string> FSendTo;
};

class TEventLogMessageList : public TOwningList<TEventLogMessage> {
public:
    // Replaces the messages by those of the array; an element that is no object
    // raises EInvalidCast "Invalid class typecast", keeping the messages read
    // before it.
    void FromJsonArray(const nlohmann::ordered_json& AJsonArray);

    std::string AsJsonArrayString() const;
    // The text must hold one JSON array; anything else raises and changes
    // nothing.
    void SetAsJsonArrayString(std::string_view AValue);
    // The same within ABounds: a message naming more keys than they allow raises and changes
    // nothing, as does what their charge throws. Returns how many messages without keys the
    // set held that ABounds had skipped.
    std::size_t SetAsJsonArrayString(std::string_view AValue, const TMessageSetBounds& ABounds);

    // What the readers of a message list take of its JSON form.
    static const TJsonShape& JsonShape();

    pugi::xml_document ToXMLDocument() const;
    // Replaces the messages by the child elements of the root, whatever their
    // names (nor is the root's name checked).
    void FromXMLDocument(const pugi::xml_document& ADocument);

    // Load errors (no such file, a document that does not parse) raise and leave
    // the list unchanged.
    void LoadFromStream(std::istream& AStream);
    void SaveToStream(std::ostream& AStream) const;
    void LoadFromFile(const std::string& AFileName);
    void SaveToFile(const std::string& AFileName) const;
};
