#include "core/MessageSetReader.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "core/JsonText.h"
#include "core/Utilities.h"
#include "platform/TextBytes.h"

TMessageMember MessageMemberOf(std::string_view AKey) {
    for (std::size_t i = 0; i < std::size(kMessageScalarMemberKeys); ++i)
        if (AKey == kMessageScalarMemberKeys[i]) return static_cast<TMessageMember>(i);
    return AKey == "sendTo" ? TMessageMember::SendTo : TMessageMember::Other;
}

void ReadMessageMemberText(TEventLogMessage& AMessage, TMessageMember AMember, std::string_view AText) {
    switch (AMember) {
        case TMessageMember::MsgClass: AMessage.SetMsgClass(std::string(AText)); break;
        // Written unsigned, and read signed as well as peers send it: -1 and 4294967295 -> 4294967295.
        case TMessageMember::EventLogMessageType:
            AMessage.SetMessageType(TUtilities::StrToUInt32BitsDef(AText, TEventLogMessage::DefaultMessageType));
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

namespace {

bool IsDigit(char AChar) { return AChar >= '0' && AChar <= '9'; }

// Moves ANext past one well-formed UTF-8 sequence of two to four bytes, the sequences JSON
// text may hold beside ASCII; false for any other bytes.
bool SkipUtf8Sequence(const char*& ANext, const char* AEnd) {
    const std::size_t length =
        plat::Utf8SequenceLength(std::string_view(ANext, static_cast<std::size_t>(AEnd - ANext)), 0);
    if (length < 2) return false;
    ANext += length;
    return true;
}

// True when one of the eight bytes of AWord may not stand for itself in a string: '"', '\\',
// a control character or a byte of a UTF-8 sequence (a borrow may flag further bytes, but only
// in a word that holds one).
bool HoldsSpecialByte(uint64_t AWord) {
    using namespace plat::word;
    return (HoldsByte(AWord, '"') | HoldsByte(AWord, '\\') | HoldsByteBelow(AWord, 0x20) | HoldsHighByte(AWord)) != 0;
}

// Moves ANext past the characters of a string that stand for themselves; stops at the
// closing quote, a backslash, or a byte that may not stand in a string (then false). Plain
// ASCII, all of the system's own JSON, is passed over eight bytes at a time.
bool SkipPlainCharacters(const char*& ANext, const char* AEnd) {
    while (ANext < AEnd) {
        if constexpr (std::endian::native == std::endian::little) {
            ANext = plat::word::SkipUnflagged(ANext, AEnd, [](uint64_t AWord) { return HoldsSpecialByte(AWord); });
            if (ANext == AEnd) break;
        }
        const auto c = static_cast<unsigned char>(*ANext);
        if (c == '"' || c == '\\') return true;
        if (c < 0x20) return false;
        if (c < 0x80)
            ++ANext;
        else if (!SkipUtf8Sequence(ANext, AEnd))
            return false;
    }
    return false;
}

bool ReadHex4(const char*& ANext, const char* AEnd, uint32_t& AValue) {
    if (AEnd - ANext < 4) return false;
    AValue = 0;
    for (int i = 0; i < 4; ++i, ++ANext) {
        const int digit = plat::HexDigitValue(*ANext);
        if (digit < 0) return false;
        AValue = AValue * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

}  // namespace

TMessageSetReader::TOutcome TMessageSetReader::Read() {
    SkipBlanks();
    if (FNext == FEnd || *FNext != '[') {
        if (!SkipValue(0)) return TOutcome::NotRead;
        SkipBlanks();
        return FNext == FEnd ? TOutcome::NotAnArray : TOutcome::NotRead;
    }
    ++FNext;
    bool stopped = false;
    SkipBlanks();
    if (!Take(']')) {
        for (;;) {
            SkipBlanks();
            if (!stopped && FNext < FEnd && *FNext == '{') {
                bool added = false;
                if (!ReadMessage(added)) return FTooManyKeys ? TOutcome::TooManyKeys : TOutcome::NotRead;
                stopped = !added;
            } else {
                if (!SkipValue(1)) return TOutcome::NotRead;
                stopped = true;
            }
            SkipBlanks();
            if (Take(',')) continue;
            if (Take(']')) break;
            return TOutcome::NotRead;
        }
    }
    SkipBlanks();
    if (FNext != FEnd) return TOutcome::NotRead;
    FMeter.Flush();
    return stopped ? TOutcome::Stopped : TOutcome::Read;
}

bool TMessageSetReader::ReadMessage(bool& AAdded) {
    ++FNext;  // the '{'
    auto message = std::make_unique<TEventLogMessage>();
    // A "sendTo" that is no array fails the message once the object is read: the last
    // "sendTo" of the object decides.
    bool sendToIsNoArray = false;
    SkipBlanks();
    if (!Take('}')) {
        for (;;) {
            SkipBlanks();
            std::string_view key;
            if (!ReadKey(key)) return false;
            const TMessageMember member = MessageMemberOf(key);
            SkipBlanks();
            if (member == TMessageMember::SendTo) {
                sendToIsNoArray = FNext == FEnd || *FNext != '[';
                if (!sendToIsNoArray) {
                    if (!ReadSendTo(*message)) return false;
                } else {
                    message->SendTo().clear();
                    if (!SkipValue(2)) return false;
                }
            } else if (member == TMessageMember::Other) {
                if (!SkipValue(2)) return false;
            } else {
                std::string_view text;
                if (!ReadValueText(text, 2)) return false;
                ReadMessageMemberText(*message, member, text);
            }
            SkipBlanks();
            if (Take(',')) continue;
            if (Take('}')) break;
            return false;
        }
    }
    AAdded = !sendToIsNoArray;
    if (!AAdded) return true;
    if (FBounds && FBounds->SkipMessagesWithoutKeys && message->SendTo().empty()) {
        ++FSkipped;
        return true;
    }
    ChargeMessage(*message);
    FMessages.push_back(std::move(message));
    return true;
}

void TMessageSetReader::ChargeMessage(const TEventLogMessage& AMessage) {
    if (!FBounds) return;
    // The message, its texts and its keys, then a copy (without keys) for each further key, and
    // a writer's share in the map of the shares for each key.
    const auto heap = [](const std::string& AText) -> uint64_t { return AText.size() > 15 ? AText.size() + 17 : 0; };
    const uint64_t message = sizeof(TEventLogMessage) + 48 + heap(AMessage.MsgClass()) + heap(AMessage.LogMessage());
    uint64_t keys = 0;
    for (const std::string& key : AMessage.SendTo()) keys += sizeof(std::string) + 96 + heap(key);
    const std::size_t copies = AMessage.SendTo().empty() ? 1 : AMessage.SendTo().size();
    FMeter.Add(message * copies + keys);
}

bool TMessageSetReader::ReadSendTo(TEventLogMessage& AMessage) {
    ++FNext;  // the '['
    FKeys.clear();
    SkipBlanks();
    if (!Take(']')) {
        for (;;) {
            SkipBlanks();
            std::string_view text;
            if (!ReadValueText(text, 3)) return false;
            if (FBounds && FKeys.size() >= FBounds->MaxKeysPerMessage) {
                FTooManyKeys = true;
                return false;
            }
            FKeys.emplace_back(text);
            SkipBlanks();
            if (Take(',')) continue;
            if (Take(']')) break;
            return false;
        }
    }
    // Gathered first, so that the key list is made once at its size.
    std::vector<std::string>& sendTo = AMessage.SendTo();
    sendTo.clear();
    sendTo.reserve(FKeys.size());
    for (std::string& key : FKeys) sendTo.push_back(std::move(key));
    return true;
}

bool TMessageSetReader::ReadValueText(std::string_view& AText, std::size_t ADepth) {
    if (FNext == FEnd) return false;
    switch (*FNext) {
        case '"': return ReadString(AText);
        case 't': AText = "true"; return ReadLiteral(AText);
        case 'f': AText = "false"; return ReadLiteral(AText);
        case 'n': AText = "null"; return ReadLiteral(AText);
        case '{':
        case '[': AText = {}; return SkipValue(ADepth);
        default: return ReadNumberText(AText);
    }
}

bool TMessageSetReader::ReadString(std::string_view& AText) {
    const char* const start = ++FNext;  // past the opening quote
    const char* next = start;
    if (!SkipPlainCharacters(next, FEnd)) return false;
    if (*next == '"') {  // no escapes: the text is the string's own bytes
        AText = std::string_view(start, static_cast<std::size_t>(next - start));
        FNext = next + 1;
        return true;
    }
    FDecoded.assign(start, next);
    for (;;) {
        FNext = next;  // at a backslash
        if (!AppendEscape(FDecoded)) return false;
        next = FNext;
        const char* const run = next;
        if (!SkipPlainCharacters(next, FEnd)) return false;
        FDecoded.append(run, next);
        if (*next == '"') break;
    }
    AText = FDecoded;
    FNext = next + 1;
    return true;
}

bool TMessageSetReader::AppendEscape(std::string& AText) {
    ++FNext;  // the backslash
    if (FNext == FEnd) return false;
    const char c = *FNext++;
    switch (c) {
        case '"':
        case '\\':
        case '/': AText.push_back(c); return true;
        case 'b': AText.push_back('\b'); return true;
        case 'f': AText.push_back('\f'); return true;
        case 'n': AText.push_back('\n'); return true;
        case 'r': AText.push_back('\r'); return true;
        case 't': AText.push_back('\t'); return true;
        case 'u': break;
        default: return false;
    }
    uint32_t codeUnit;
    if (!ReadHex4(FNext, FEnd, codeUnit)) return false;
    if (codeUnit >= 0xDC00 && codeUnit <= 0xDFFF) return false;  // a low surrogate alone
    if (codeUnit >= 0xD800 && codeUnit <= 0xDBFF) {
        // "\uD83D\uDE00" -> U+1F600: a high surrogate needs its low one right after it.
        uint32_t low;
        if (FEnd - FNext < 2 || FNext[0] != '\\' || FNext[1] != 'u') return false;
        FNext += 2;
        if (!ReadHex4(FNext, FEnd, low) || low < 0xDC00 || low > 0xDFFF) return false;
        codeUnit = 0x10000 + ((codeUnit - 0xD800) << 10) + (low - 0xDC00);
    }
    plat::AppendUtf8(AText, codeUnit);
    return true;
}

bool TMessageSetReader::ReadNumberText(std::string_view& AText) {
    const char* const start = FNext;
    const char* next = FNext;
    const bool negative = *next == '-';
    if (negative) ++next;
    if (next == FEnd) return false;
    if (*next == '0') {
        ++next;
    } else if (IsDigit(*next)) {
        while (next < FEnd && IsDigit(*next)) ++next;
    } else {
        return false;
    }
    bool integer = true;
    if (next < FEnd && *next == '.') {
        integer = false;
        ++next;
        if (next == FEnd || !IsDigit(*next)) return false;
        while (next < FEnd && IsDigit(*next)) ++next;
    }
    if (next < FEnd && (*next == 'e' || *next == 'E')) {
        integer = false;
        ++next;
        if (next < FEnd && (*next == '+' || *next == '-')) ++next;
        if (next == FEnd || !IsDigit(*next)) return false;
        while (next < FEnd && IsDigit(*next)) ++next;
    }
    FNext = next;

    // An integer that fits 64 bits is its own text ("-0" is 0), the case of every message the
    // system writes. Any other number reads as the document reader reads it: 4.0 and 4E0 as 4.
    if (integer) {
        std::to_chars_result written{};
        bool fits;
        if (negative) {
            int64_t value;
            fits = std::from_chars(start, next, value).ec == std::errc{};
            if (fits) written = std::to_chars(FNumberText, FNumberText + sizeof FNumberText, value);
        } else {
            uint64_t value;
            fits = std::from_chars(start, next, value).ec == std::errc{};
            if (fits) written = std::to_chars(FNumberText, FNumberText + sizeof FNumberText, value);
        }
        if (fits) {
            AText = std::string_view(FNumberText, static_cast<std::size_t>(written.ptr - FNumberText));
            return true;
        }
    }
    // A number beyond the range of a double is an error to the document reader (1e400).
    const auto value = nlohmann::ordered_json::parse(start, next, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return false;
    FOtherNumberText = JsonValueText(value);
    AText = FOtherNumberText;
    return true;
}

bool TMessageSetReader::ReadLiteral(std::string_view ALiteral) {
    if (static_cast<std::size_t>(FEnd - FNext) < ALiteral.size() ||
        std::memcmp(FNext, ALiteral.data(), ALiteral.size()) != 0)
        return false;
    FNext += ALiteral.size();
    return true;
}

bool TMessageSetReader::ReadKey(std::string_view& AKey) {
    if (FNext == FEnd || *FNext != '"' || !ReadString(AKey)) return false;
    SkipBlanks();
    return Take(':');
}

bool TMessageSetReader::SkipValue(std::size_t ADepth) {
    // Iterative, so that deeply nested text cannot exhaust the stack; no deeper than the
    // document reader goes.
    FOpenContainers.clear();
    for (;;) {
        SkipBlanks();
        if (FNext == FEnd) return false;
        const char c = *FNext;
        if (c == '{' || c == '[') {
            ++FNext;
            SkipBlanks();
            if (ADepth + FOpenContainers.size() + 1 > kMaxJsonDepth) return false;
            if (!Take(c == '{' ? '}' : ']')) {
                FOpenContainers.push_back(c == '{');
                std::string_view key;
                if (c == '{' && !ReadKey(key)) return false;
                continue;  // with the container's first value
            }
        } else {
            std::string_view text;
            if (!ReadValueText(text, ADepth + FOpenContainers.size())) return false;
        }
        // A value has ended: close the containers that end with it, then go on with the next.
        for (;;) {
            if (FOpenContainers.empty()) return true;
            SkipBlanks();
            const bool inObject = FOpenContainers.back();
            if (Take(',')) {
                if (inObject) {
                    SkipBlanks();
                    std::string_view key;
                    if (!ReadKey(key)) return false;
                }
                break;
            }
            if (!Take(inObject ? '}' : ']')) return false;
            FOpenContainers.pop_back();
        }
    }
}

void TMessageSetReader::SkipBlanks() {
    while (FNext < FEnd && (*FNext == ' ' || *FNext == '\n' || *FNext == '\r' || *FNext == '\t')) ++FNext;
}

bool TMessageSetReader::Take(char AChar) {
    if (FNext == FEnd || *FNext != AChar) return false;
    ++FNext;
    return true;
}
