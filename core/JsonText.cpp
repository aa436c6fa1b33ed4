#include "core/JsonText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/TextBytes.h"

using nlohmann::ordered_json;

namespace {

// What a byte becomes inside a JSON string: 0 = itself, 'u' = \u00XX, '8' =
// the start or part of a UTF-8 sequence, any other letter = that letter after
// a backslash.
constexpr std::array<char, 256> MakeEscapes() {
    std::array<char, 256> escapes{};
    for (int c = 0; c < 32; ++c) escapes[c] = 'u';
    for (int c = 0x80; c < 0x100; ++c) escapes[c] = '8';
    escapes['\b'] = 'b';
    escapes['\t'] = 't';
    escapes['\n'] = 'n';
    escapes['\f'] = 'f';
    escapes['\r'] = 'r';
    escapes['"'] = '"';
    escapes['\\'] = '\\';
    escapes['/'] = '/';
    return escapes;
}
constexpr std::array<char, 256> kEscapes = MakeEscapes();

void AppendUnicodeEscape(std::string& AText, uint32_t ACodeUnit) {
    const char escape[6] = {'\\',
                            'u',
                            plat::UpperHexDigit(ACodeUnit >> 12),
                            plat::UpperHexDigit(ACodeUnit >> 8),
                            plat::UpperHexDigit(ACodeUnit >> 4),
                            plat::UpperHexDigit(ACodeUnit)};
    AText.append(escape, sizeof escape);
}

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the UTF-8 character that starts at AText[AIndex] (a byte >= 0x80)
// and moves AIndex past it. A malformed sequence yields U+FFFD and skips its
// longest valid-looking start (at least one byte), as the Unicode standard
// recommends: "\xE2\x82" + "A" gives U+FFFD then "A".
char32_t DecodeUtf8(std::string_view AText, std::size_t& AIndex) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(AText[i]); };
    const unsigned char lead = byte(AIndex);
    int length;
    char32_t codePoint;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no UTF-16 surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        ++AIndex;
        return kReplacementCharacter;
    }
    std::size_t i = AIndex + 1;
    for (int k = 1; k < length; ++k, ++i) {
        if (i >= AText.size()) {
            AIndex = i;
            return kReplacementCharacter;
        }
        const unsigned char next = byte(i);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
            AIndex = i;
            return kReplacementCharacter;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    AIndex = i;
    return codePoint;
}

void AppendNumber(std::string& AText, auto AValue) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
    AText.append(buffer, result.ptr);
}

void AppendScalar(std::string& AText, const ordered_json& AValue) {
    switch (AValue.type()) {
        case ordered_json::value_t::string: AppendJsonString(AText, AValue.get_ref<const std::string&>()); break;
        case ordered_json::value_t::boolean: AText += AValue.get<bool>() ? "true" : "false"; break;
        case ordered_json::value_t::number_integer: AppendNumber(AText, AValue.get<int64_t>()); break;
        case ordered_json::value_t::number_unsigned: AppendNumber(AText, AValue.get<uint64_t>()); break;
        case ordered_json::value_t::number_float: {
            const double value = AValue.get<double>();
            if (value == 0 && std::signbit(value))
                AText += "-0.0";  // "-0" would read back as the integer 0
            else if (std::isfinite(value))
                AppendNumber(AText, value);  // shortest text that reads back the same: 4.5, 0.1, 1e+20
            else
                AText += "null";
            break;
        }
        case ordered_json::value_t::object:
            AText += "{}";  // only empty ones get here
            break;
        case ordered_json::value_t::array: AText += "[]"; break;
        default:  // null, and the kinds JSON text cannot hold (binary, discarded)
            AText += "null";
            break;
    }
}

// The message of the EJSONParseException for a reader that gave up at APosition with AError:
// "Invalid JSON text at position 2: syntax error ...".
std::string ParseErrorText(std::size_t APosition, const nlohmann::detail::exception& AError) {
    // nlohmann's texts start with their own tag: "[json.exception.parse_error.101] ".
    std::string_view reason = AError.what();
    if (reason.starts_with('[')) {
        const auto end = reason.find("] ");
        if (end != std::string_view::npos) reason.remove_prefix(end + 2);
    }
    // "parse error at line 1, column 2: syntax error ..." -> "syntax error ..."
    if (reason.starts_with("parse error")) {
        const auto colon = reason.find(": ");
        if (colon != std::string_view::npos) reason.remove_prefix(colon + 2);
    }
    return "Invalid JSON text at position " + std::to_string(APosition) + ": " + std::string(reason);
}

// Passes every event on to a handler of nlohmann's SAX calls and keeps the first failure
// instead of throwing, so that the error can name it in our words.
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
        FError = ParseErrorText(APosition, AError);
        return false;
    }

    const std::optional<std::string>& Error() const { return FError; }

private:
    THandler& FHandler;
    std::optional<std::string> FError;
};

// Raises the EJSONParseException for a fault of AText that nlohmann's reader would let pass or
// that would take it too far: a NUL byte, which it takes for the end of the text (the text of a
// string literal ends there), so that "[1]\0 more" would read as [1]; a byte-order mark, which it
// skips (the endpoint has dropped one already); and arrays and objects nested deeper than
// kMaxJsonDepth, which every reader after it would follow level by level.
void CheckTextBeforeReading(std::string_view AText) {
    const auto fail = [](std::size_t AIndex, std::string_view AReason) {
        throw EJSONParseException("Invalid JSON text at position " + std::to_string(AIndex + 1) + ": " +
                                  std::string(AReason));
    };
    if (AText.starts_with("\xEF\xBB\xBF")) fail(0, "a byte-order mark is no JSON text");
    std::size_t depth = 0;
    bool inString = false;
    const std::size_t size = AText.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = AText[i];
        if (c == '\0') fail(i, "a NUL byte is no JSON text");
        if (inString) {
            if (c == '"') {
                inString = false;
            } else if (c == '\\' && i + 1 < size && AText[i + 1] != '\0') {
                ++i;  // the escaped character, which cannot end the string
            }
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++depth > kMaxJsonDepth)
                    fail(i, "arrays and objects nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
}

// Feeds the reader's events for AText to AHandler; text that is not exactly one JSON value
// raises EJSONParseException naming the position.
template <class THandler>
void ReadJsonEvents(std::string_view AText, THandler& AHandler) {
    CheckTextBeforeReading(AText);
    TJsonEventRelay<THandler> relay(AHandler);
    ordered_json::sax_parse(AText.begin(), AText.end(), &relay, nlohmann::json::input_format_t::json, /*strict=*/true);
    if (relay.Error()) throw EJSONParseException(*relay.Error());
}

// Builds the value of a text through nlohmann's document builder, but only what a shape takes:
// members no reader takes are not handed on, and the contents of an array or object read for
// its text alone are dropped, so that it is built empty. What it hands on is estimated and
// metered.
class TShapedBuilder {
public:
    using json = nlohmann::ordered_json;
    TShapedBuilder(json& AResult, const TJsonShape& AShape, TParsedSizeMeter& AMeter)
        : FBuilder(AResult, /*allow_exceptions=*/false), FRootShape(&AShape), FMeter(AMeter) {}

    bool null() {
        return Scalar(0, [&] { return FBuilder.null(); });
    }
    bool boolean(bool AValue) {
        return Scalar(0, [&] { return FBuilder.boolean(AValue); });
    }
    bool number_integer(json::number_integer_t AValue) {
        return Scalar(0, [&] { return FBuilder.number_integer(AValue); });
    }
    bool number_unsigned(json::number_unsigned_t AValue) {
        return Scalar(0, [&] { return FBuilder.number_unsigned(AValue); });
    }
    bool number_float(json::number_float_t AValue, const json::string_t& AText) {
        return Scalar(0, [&] { return FBuilder.number_float(AValue, AText); });
    }
    bool string(json::string_t& AValue) {
        return Scalar(HeapBytes(AValue.size()), [&] { return FBuilder.string(AValue); });
    }
    bool binary(json::binary_t& AValue) { return FBuilder.binary(AValue); }
    bool start_object(std::size_t) { return StartContainer(true); }
    bool start_array(std::size_t) { return StartContainer(false); }
    bool end_object() { return EndContainer(); }
    bool end_array() { return EndContainer(); }
    bool key(json::string_t& AValue) {
        TFrame& frame = FFrames.back();
        if (frame.Kind != TKind::Read) return true;
        FMember = TKind::Skipped;
        FMemberShape = nullptr;
        for (const TJsonMemberShape& member : frame.Shape->Members) {
            if (member.Key == AValue) {
                FMember = member.Shape ? TKind::Read : TKind::Text;
                FMemberShape = member.Shape;
                break;
            }
        }
        if (FMember == TKind::Skipped && frame.Shape->AnyMember) FMember = TKind::Text;
        if (FMember == TKind::Skipped) return true;
        FMeter.Add(kMemberBytes + HeapBytes(AValue.size()));
        return FBuilder.key(AValue);
    }
    bool parse_error(std::size_t APosition, const std::string& ALastToken, const nlohmann::detail::exception& AError) {
        return FBuilder.parse_error(APosition, ALastToken, AError);
    }

private:
    // Read: built with what its shape takes; Text: built empty; Skipped: not built at all.
    enum class TKind { Read, Text, Skipped };
    struct TFrame {
        TKind Kind;
        bool IsObject;
        const TJsonShape* Shape;
    };

    // Rough costs of what the builder makes: a value in its parent's array (which grows by
    // doubling), a member's key and value beside it, the heap block of an array or object.
    static constexpr uint64_t kValueBytes = 32;
    static constexpr uint64_t kMemberBytes = 64;
    static constexpr uint64_t kContainerBytes = 48;
    static uint64_t HeapBytes(std::size_t ASize) { return ASize > 15 ? ASize + 17 : 0; }

    // What becomes of the value that starts now, and its shape.
    TKind Slot(const TJsonShape*& AShape) const {
        AShape = nullptr;
        if (FFrames.empty()) {
            AShape = FRootShape;
            return TKind::Read;
        }
        const TFrame& frame = FFrames.back();
        if (frame.Kind != TKind::Read) return TKind::Skipped;
        if (frame.IsObject) {
            AShape = FMemberShape;
            return FMember;
        }
        AShape = frame.Shape->Elements;
        return AShape ? TKind::Read : TKind::Text;
    }

    template <class F>
    bool Scalar(uint64_t AHeapBytes, F AHandOn) {
        const TJsonShape* shape;
        if (Slot(shape) == TKind::Skipped) return true;
        FMeter.Add(kValueBytes + AHeapBytes);
        return AHandOn();
    }

    bool StartContainer(bool AIsObject) {
        const TJsonShape* shape;
        TKind kind = Slot(shape);
        // An array where an object is read, or the reverse, is the reader's EInvalidCast: only
        // its kind counts.
        if (kind == TKind::Read && AIsObject != (!shape->Members.empty() || shape->AnyMember)) kind = TKind::Text;
        FFrames.push_back({kind, AIsObject, shape});
        if (kind == TKind::Skipped) return true;
        FMeter.Add(kValueBytes + kContainerBytes);
        return AIsObject ? FBuilder.start_object(static_cast<std::size_t>(-1))
                         : FBuilder.start_array(static_cast<std::size_t>(-1));
    }

    bool EndContainer() {
        const TFrame frame = FFrames.back();
        FFrames.pop_back();
        if (frame.Kind == TKind::Skipped) return true;
        return frame.IsObject ? FBuilder.end_object() : FBuilder.end_array();
    }

    nlohmann::detail::json_sax_dom_parser<json> FBuilder;
    const TJsonShape* FRootShape;
    TParsedSizeMeter& FMeter;
    std::vector<TFrame> FFrames;
    TKind FMember = TKind::Skipped;  // of the member whose key came last
    const TJsonShape* FMemberShape = nullptr;
};

[[noreturn]] void RaiseInvalidCast() { throw EInvalidCast("Invalid class typecast"); }

}  // namespace

void AppendJsonString(std::string& AText, std::string_view AValue) {
    AText.push_back('"');
    std::size_t i = 0;
    const std::size_t size = AValue.size();
    while (i < size) {
        // Copy a run of characters that need no escape in one go.
        const std::size_t runStart = i;
        while (i < size && kEscapes[static_cast<unsigned char>(AValue[i])] == 0) ++i;
        AText.append(AValue.data() + runStart, i - runStart);
        if (i == size) break;

        const auto c = static_cast<unsigned char>(AValue[i]);
        const char escape = kEscapes[c];
        if (escape != '8') {
            if (escape == 'u') {
                AppendUnicodeEscape(AText, c);
            } else {
                AText.push_back('\\');
                AText.push_back(escape);
            }
            ++i;
            continue;
        }
        const char32_t codePoint = DecodeUtf8(AValue, i);
        if (codePoint >= 0x10000) {
            const char32_t offset = codePoint - 0x10000;
            AppendUnicodeEscape(AText, 0xD800 + (offset >> 10));
            AppendUnicodeEscape(AText, 0xDC00 + (offset & 0x3FF));
        } else {
            AppendUnicodeEscape(AText, codePoint);
        }
    }
    AText.push_back('"');
}

void AppendJsonText(std::string& AText, const ordered_json& AValue) {
    // Iterative, so that deeply nested input read from outside cannot exhaust
    // the stack.
    struct TLevel {
        ordered_json::const_iterator Next, End;
        bool IsObject;
        bool HasMembers;
    };
    std::vector<TLevel> levels;
    const ordered_json* value = &AValue;
    for (;;) {
        if (value != nullptr) {
            if (value->is_object() && !value->empty()) {
                AText.push_back('{');
                levels.push_back({value->cbegin(), value->cend(), true, false});
            } else if (value->is_array() && !value->empty()) {
                AText.push_back('[');
                levels.push_back({value->cbegin(), value->cend(), false, false});
            } else {
                AppendScalar(AText, *value);
            }
            value = nullptr;
        }
        if (levels.empty()) return;
        TLevel& level = levels.back();
        if (level.Next == level.End) {
            AText.push_back(level.IsObject ? '}' : ']');
            levels.pop_back();
            continue;
        }
        if (level.HasMembers) AText.push_back(',');
        level.HasMembers = true;
        if (level.IsObject) {
            AppendJsonString(AText, level.Next.key());
            AText.push_back(':');
        }
        value = &*level.Next;
        ++level.Next;
    }
}

std::string WriteJsonText(const ordered_json& AValue) {
    std::string text;
    text.reserve(256);
    AppendJsonText(text, AValue);
    return text;
}

std::string JsonValueText(const ordered_json& AValue) {
    std::string text;
    switch (AValue.type()) {
        case ordered_json::value_t::string: return AValue.get<std::string>();
        case ordered_json::value_t::boolean: return AValue.get<bool>() ? "true" : "false";
        case ordered_json::value_t::null: return "null";
        case ordered_json::value_t::number_integer: AppendNumber(text, AValue.get<int64_t>()); return text;
        case ordered_json::value_t::number_unsigned: AppendNumber(text, AValue.get<uint64_t>()); return text;
        case ordered_json::value_t::number_float: {
            const double value = AValue.get<double>();
            if (std::isfinite(value) && std::trunc(value) == value) {
                // A whole value in plain digits: 4.0 -> "4", 1E20 -> "100000000000000000000".
                if (value == 0) return "0";  // also -0.0
                char buffer[512];
                const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
                return std::string(buffer, result.ptr);
            }
            AppendNumber(text, value);
            return text;
        }
        default:  // objects and arrays have no text of their own
            return text;
    }
}

ordered_json ParseJsonText(std::string_view AText) {
    ordered_json result;
    nlohmann::detail::json_sax_dom_parser<ordered_json> builder(result, /*allow_exceptions=*/false);
    ReadJsonEvents(AText, builder);
    return result;
}

ordered_json ParseJsonText(std::string_view AText, const TJsonShape& AShape, const TParsedSizeCharge& ACharge) {
    ordered_json result;
    TParsedSizeMeter meter(&ACharge);
    TShapedBuilder builder(result, AShape, meter);
    ReadJsonEvents(AText, builder);
    meter.Flush();
    return result;
}

void TParsedSizeMeter::Flush() {
    if (FPending == 0) return;
    const uint64_t bytes = FPending;
    FTotal += bytes;
    FPending = 0;
    if (FCharge) (*FCharge)(bytes);
}

void CheckJsonText(std::string_view AText) {
    nlohmann::detail::json_sax_acceptor<ordered_json> acceptor;
    ReadJsonEvents(AText, acceptor);
}

ordered_json ParseJsonObjectText(std::string_view AText) {
    ordered_json value = ParseJsonText(AText);
    if (!value.is_object()) RaiseInvalidCast();
    return value;
}

ordered_json ParseJsonArrayText(std::string_view AText) {
    ordered_json value = ParseJsonText(AText);
    if (!value.is_array()) RaiseInvalidCast();
    return value;
}

const ordered_json& JsonAsObject(const ordered_json& AValue) {
    if (!AValue.is_object()) RaiseInvalidCast();
    return AValue;
}

const ordered_json& JsonAsArray(const ordered_json& AValue) {
    if (!AValue.is_array()) RaiseInvalidCast();
    return AValue;
}

const ordered_json* JsonMember(const ordered_json& AObject, std::string_view AKey) {
    if (!AObject.is_object()) return nullptr;
    const auto found = AObject.find(AKey);
    return found == AObject.end() ? nullptr : &*found;
}

std::optional<std::string> JsonMemberText(const ordered_json& AObject, std::string_view AKey) {
    const ordered_json* member = JsonMember(AObject, AKey);
    if (member == nullptr) return std::nullopt;
    return JsonValueText(*member);
}

bool TextToBoolean(std::string_view AText) { return plat::EqualsNoCase(AText, "TRUE"); }

void CheckListIndex(int AIndex, std::size_t ACount) {
    if (AIndex < 0 || static_cast<std::size_t>(AIndex) >= ACount)
        throw EArgumentOutOfRangeException("Argument out of range");
}
