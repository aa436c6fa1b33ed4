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
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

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

// Parses AText as exactly one JSON value; anything else raises
// EJSONParseException naming the position.
nlohmann::ordered_json ParseJsonText(std::string_view AText);

// The message of the EJSONParseException for a reader that gave up at
// APosition with AError: "Invalid JSON text at position 2: syntax error ...".
std::string JsonParseErrorText(std::size_t APosition, const nlohmann::detail::exception& AError);

// Feeds the reader's events for AText to AHandler, which takes nlohmann's SAX
// calls (null, boolean, number_integer, number_unsigned, number_float, string,
// binary, start_object, key, end_object, start_array, end_array), so a reader
// can build what it needs without a document in between. A handler call that
// returns false stops the reading. Text that is not exactly one JSON value
// raises EJSONParseException, as ParseJsonText does.
template <class THandler>
void ReadJsonEvents(std::string_view AText, THandler& AHandler);

// ParseJsonText that also requires the value to be an object (or an array);
// a valid value of another kind raises EInvalidCast "Invalid class typecast".
nlohmann::ordered_json ParseJsonObjectText(std::string_view AText);
nlohmann::ordered_json ParseJsonArrayText(std::string_view AText);

// AValue itself when it is an object (an array); else EInvalidCast
// "Invalid class typecast".
const nlohmann::ordered_json& JsonAsObject(const nlohmann::ordered_json& AValue);
const nlohmann::ordered_json& JsonAsArray(const nlohmann::ordered_json& AValue);

// The member AKey of AObject, or nullptr when AObject is no object or lacks it.
const nlohmann::ordered_json* JsonMember(const nlohmann::ordered_json& AObject,
                                         std::string_view AKey);

// The text (JsonValueText) of the member AKey, or nothing when it is missing:
//   if (auto text = JsonMemberText(AJsonObject, "msgClass")) FMsgClass = *text;
std::optional<std::string> JsonMemberText(const nlohmann::ordered_json& AObject,
                                          std::string_view AKey);

// A boolean text, as JSON values and XML attributes of the model are read:
// true exactly when its upper-case form is "TRUE" ("true", "True"; not "1").
// Numbers are read with TUtilities::StrToIntDef and StrToUInt32Def.
bool TextToBoolean(std::string_view AText);

// Raises EArgumentOutOfRangeException "Argument out of range" unless
// 0 <= AIndex < ACount; the lists of the model check their indexes with it.
void CheckListIndex(int AIndex, std::size_t ACount);

// ---- implementation of ReadJsonEvents

namespace json_text_detail {

// Passes every event on and keeps the first failure instead of throwing, so
// that the error can name it in our words.
template <class THandler>
class TJsonEventRelay {
public:
  using json = nlohmann::ordered_json;
  explicit TJsonEventRelay(THandler& AHandler) : FHandler(AHandler) {}

  bool null() { return FHandler.null(); }
  bool boolean(bool AValue) { return FHandler.boolean(AValue); }
  bool number_integer(json::number_integer_t AValue) { return FHandler.number_integer(AValue); }
  bool number_unsigned(json::number_unsigned_t AValue) { return FHandler.number_unsigned(AValue); }
  bool number_float(json::number_float_t AValue, const json::string_t& AText) {
    return FHandler.number_float(AValue, AText);
  }
  bool string(json::string_t& AValue) { return FHandler.string(AValue); }
  bool binary(json::binary_t& AValue) { return FHandler.binary(AValue); }
  bool start_object(std::size_t ASize) { return FHandler.start_object(ASize); }
  bool key(json::string_t& AValue) { return FHandler.key(AValue); }
  bool end_object() { return FHandler.end_object(); }
  bool start_array(std::size_t ASize) { return FHandler.start_array(ASize); }
  bool end_array() { return FHandler.end_array(); }

  bool parse_error(std::size_t APosition, const std::string& /*ALastToken*/,
                   const nlohmann::detail::exception& AError) {
    FError = JsonParseErrorText(APosition, AError);
    return false;
  }

  const std::optional<std::string>& Error() const { return FError; }

private:
  THandler& FHandler;
  std::optional<std::string> FError;
};

}  // namespace json_text_detail

template <class THandler>
void ReadJsonEvents(std::string_view AText, THandler& AHandler) {
  json_text_detail::TJsonEventRelay<THandler> relay(AHandler);
  nlohmann::ordered_json::sax_parse(AText.begin(), AText.end(), &relay, nlohmann::json::input_format_t::json,
                                    /*strict=*/true);
  if (relay.Error()) throw EJSONParseException(*relay.Error());
}
