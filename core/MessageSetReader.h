#pragma once
// Reads the JSON array form of a message list (a message set) straight from its text into
// messages, with the rules of TEventLogMessageList::FromJsonArray and
// TEventLogMessage::FromJsonObject but without a JSON value in between: message sets arrive
// by the thousand, and a document of them costs many times the text in memory and time.
//
//   [{"msgClass":"Demo","category":3,"sendTo":["Application\/Demo"]},{}]
//     -> two messages: Demo/4/3/4096 to Application/Demo, then one with the defaults
//
// The whole text is checked before it counts: a syntax error anywhere wins over an element
// that is no object. A member named twice takes its last value, as in a document.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/EventLogMessage.h"
#include "core/JsonText.h"

// The members of a message's JSON form that a reader takes; all others are skipped.
enum class TMessageMember { MsgClass, EventLogMessageType, Category, MessageId, LogMessage, SendTo, Other };

// The members other than "sendTo", in the order FromJsonObject reads them.
inline constexpr std::string_view kMessageScalarMemberKeys[] = {"msgClass", "eventLogMessageType", "category",
                                                                "messageId", "logMessage"};

TMessageMember MessageMemberOf(std::string_view AKey);

// Sets one member other than "sendTo" from the text of its value (JsonValueText): numbers
// that do not parse take the defaults 4, 0 and 4096.
void ReadMessageMemberText(TEventLogMessage& AMessage, TMessageMember AMember, std::string_view AText);

// What a reader of message sets from outside holds to (TEventLogMessageList::SetAsJsonArrayString
// with bounds): a set is read into the messages a writer will take, and no more.
struct TMessageSetBounds {
    // A message without keys goes to no writer: it is checked and skipped, never made.
    bool SkipMessagesWithoutKeys = false;
    // The most keys one message may name in "sendTo" (each of them a copy of the message).
    std::size_t MaxKeysPerMessage = static_cast<std::size_t>(-1);
    // Told what the messages cost (estimated), a copy counted for each key a message names.
    TParsedSizeCharge Charge;
};

class TMessageSetReader {
public:
    enum class TOutcome {
        Read,         // every element was a message
        NotAnArray,   // valid JSON of another kind: nothing may change
        Stopped,      // an element was no object, or a message's "sendTo" no array: the messages
                      // before it stand, the rest of the text was only checked
        NotRead,      // a syntax error, or arrays and objects nested deeper than kMaxJsonDepth
                      // (the document reader names the fault); no messages
        TooManyKeys,  // a message names more keys than the bounds allow; no messages
    };

    explicit TMessageSetReader(std::string_view AText, const TMessageSetBounds* ABounds = nullptr)
        : FNext(AText.data()),
          FEnd(AText.data() + AText.size()),
          FBounds(ABounds),
          FMeter(ABounds ? &ABounds->Charge : nullptr) {}

    TOutcome Read();
    std::vector<std::unique_ptr<TEventLogMessage>>& Messages() { return FMessages; }
    // The messages without keys that the bounds had skipped.
    std::size_t Skipped() const { return FSkipped; }

private:
    bool ReadMessage(bool& AAdded);
    bool ReadSendTo(TEventLogMessage& AMessage);
    // The text of any value (JsonValueText): strings decoded, numbers in their canonical form,
    // literals as written, containers (checked and skipped) as empty text. The view lives until
    // the next read.
    // ADepth: the arrays and objects around the value.
    bool ReadValueText(std::string_view& AText, std::size_t ADepth);
    bool ReadString(std::string_view& AText);
    bool ReadNumberText(std::string_view& AText);
    bool ReadLiteral(std::string_view ALiteral);
    bool ReadKey(std::string_view& AKey);
    bool SkipValue(std::size_t ADepth);
    void ChargeMessage(const TEventLogMessage& AMessage);
    bool AppendEscape(std::string& AText);
    void SkipBlanks();
    bool Take(char AChar);

    const char* FNext;
    const char* FEnd;
    const TMessageSetBounds* FBounds;
    TParsedSizeMeter FMeter;
    bool FTooManyKeys = false;
    std::size_t FSkipped = 0;
    std::vector<std::unique_ptr<TEventLogMessage>> FMessages;
    std::string FDecoded;               // a string value with escapes, decoded
    char FNumberText[32];               // the canonical text of an integer
    std::string FOtherNumberText;       // the text of any other number
    std::vector<std::string> FKeys;     // the "sendTo" keys of the message being read
    std::vector<bool> FOpenContainers;  // of a skipped value: true for an object
};
