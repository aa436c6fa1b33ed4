#pragma once
// The JSON text of the model, and the small helpers every JSON reader of the
// model shares.
//
// Values are nlohmann::ordered_json, so members keep the order they were added
// in. Text is written by our own writer, not by dump(): peers and stored files
// expect the system's exact form, which is compact, pure ASCII and escapes the
// slash:
//   {"sendTo":["Application\/Demo"],"logMessage":"caf\u00E9"}

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/Exceptions.h"

// Text that is not JSON. The message names the position (1-based byte offset)
// at which the reader gave up, for example
//   Invalid JSON text at position 2: syntax error while parsing value - invalid literal; last read: '{x'
class EJSONParseException : public Exception {
public:
    using Exception::Exception;
};

// The JSON text of AValue: compact, members in their order, pure ASCII.
// Within strings (keys and values) '"', '\' and '/' get a backslash, the
// controls 8, 9, 10, 12 and 13 are written \b \t \n \f \r, and every other
// character below 32 or above 127 as \u with four upper-case hexadecimal
// digits per UTF-16 code unit ("\uD83D\uDE00" for U+1F600). Bytes that are
// not valid UTF-8 are written as U+FFFD. Numbers that are not finite are
// written as null.
std::string WriteJsonText(const nlohmann::ordered_json& AValue);

// Appends the JSON text of AValue to AText (for writers that build one text
// out of many values).
void AppendJsonText(std::string& AText, const nlohmann::ordered_json& AValue);

// Appends one JSON string literal, quotes included, escaped as above.
void AppendJsonString(std::string& AText, std::string_view AValue);

// The text of a JSON value, the form in which every reader of the model takes
// its values:
//   "abc"         -> abc
//   4, 4.0, 4E0   -> 4        (whole numbers without fraction or exponent)
//   4.5           -> 4.5
//   -1            -> -1
//   true / false  -> true / false
//   null          -> null
//   {...}, [...]  -> empty text
std::string JsonValueText(const nlohmann::ordered_json& AValue);

// How deep arrays and objects may nest in the JSON text the model reads: its own forms nest
// four levels at most, and a value nested deeper is text no reader of the model takes.
inline constexpr std::size_t kMaxJsonDepth = 64;

// What of a JSON value the model's readers take, so that the rest is checked but never built:
// a body of megabytes that the readers mostly skip then costs what they keep, not a document
// many times its size. A member or element without a shape is read for its text alone
// (JsonValueText): an array or object there is kept empty, of its kind.
struct TJsonShape;
struct TJsonMemberShape {
    std::string_view Key;
    const TJsonShape* Shape = nullptr;
};
struct TJsonShape {
    // For an object: the members read; others are skipped unless AnyMember, which keeps every
    // member for its text.
    std::span<const TJsonMemberShape> Members = {};
    bool AnyMember = false;
    // For an array: the shape of its elements (nullptr: their text).
    const TJsonShape* Elements = nullptr;
};

// Told what a reader builds out of JSON text, in bytes (an estimate of the values or messages
// it makes), once per step of kParsedSizeStep and once for the rest at the end; it may throw to
// stop the reading. An empty one is never told.
using TParsedSizeCharge = std::function<void(uint64_t ABytes)>;
inline constexpr uint64_t kParsedSizeStep = uint64_t{1} << 20;

// Adds up estimated bytes and tells the charge each time they pass another step.
class TParsedSizeMeter {
public:
    explicit TParsedSizeMeter(const TParsedSizeCharge* ACharge) : FCharge(ACharge && *ACharge ? ACharge : nullptr) {}
    void Add(uint64_t ABytes) {
        FPending += ABytes;
        if (FPending >= kParsedSizeStep) Flush();
    }
    // Tells the charge what is pending.
    void Flush();
    uint64_t Total() const { return FTotal + FPending; }

private:
    const TParsedSizeCharge* FCharge;
    uint64_t FPending = 0;
    uint64_t FTotal = 0;
};

// Parses AText as exactly one JSON value; anything else raises
// EJSONParseException naming the position. JSON text is JSON from its first
// byte to its last: a NUL byte anywhere (nlohmann's reader takes it for the
// end of the text) and a byte-order mark (which it skips) are refused, as are
// arrays and objects nested deeper than kMaxJsonDepth.
nlohmann::ordered_json ParseJsonText(std::string_view AText);
// The same, building only what AShape takes (see TJsonShape), and telling ACharge what is
// built (estimated).
nlohmann::ordered_json ParseJsonText(std::string_view AText, const TJsonShape& AShape,
                                     const TParsedSizeCharge& ACharge = {});

// Raises the EJSONParseException that ParseJsonText would for AText, without building a
// value; text that is one JSON value passes.
void CheckJsonText(std::string_view AText);

// ParseJsonText that also requires the value to be an object (or an array);
// a valid value of another kind raises EInvalidCast "Invalid class typecast".
nlohmann::ordered_json ParseJsonObjectText(std::string_view AText);
nlohmann::ordered_json ParseJsonArrayText(std::string_view AText);

// A model value with its defaults, then read from AText by its own text setter:
//   ReadFromJsonText(&TEventSource::SetAsJson, R"({"channelName":"System"})")
template <class T>
T ReadFromJsonText(void (T::*ASetAsJson)(std::string_view), std::string_view AText) {
    T value;
    (value.*ASetAsJson)(AText);
    return value;
}

// AValue itself when it is an object (an array); else EInvalidCast
// "Invalid class typecast".
const nlohmann::ordered_json& JsonAsObject(const nlohmann::ordered_json& AValue);
const nlohmann::ordered_json& JsonAsArray(const nlohmann::ordered_json& AValue);

// The member AKey of AObject, or nullptr when AObject is no object or lacks it.
const nlohmann::ordered_json* JsonMember(const nlohmann::ordered_json& AObject, std::string_view AKey);

// The text (JsonValueText) of the member AKey, or nothing when it is missing:
//   if (auto text = JsonMemberText(AJsonObject, "msgClass")) FMsgClass = *text;
std::optional<std::string> JsonMemberText(const nlohmann::ordered_json& AObject, std::string_view AKey);

// A boolean text, as JSON values and XML attributes of the model are read:
// true exactly when its upper-case form is "TRUE" ("true", "True"; not "1").
// Numbers are read with TUtilities::StrToIntDef, StrToUInt32Def and, for the
// unsigned fields once read signed, StrToUInt32Bits(Def).
bool TextToBoolean(std::string_view AText);

// Raises EArgumentOutOfRangeException "Argument out of range" unless
// 0 <= AIndex < ACount; the lists of the model check their indexes with it.
void CheckListIndex(int AIndex, std::size_t ACount);
