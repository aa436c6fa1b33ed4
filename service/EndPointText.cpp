/*
 * Reads and writes the text parts of HTTP requests and answers: query items, the charset of a
 * Content-Type, Basic credentials, Transfer-Encoding lists, request targets and reason phrases.
 * TakeBodyText relies on ContentTypeCharset to choose how body bytes become UTF-8; the other
 * functions stand alone. Bad input comes back as nullopt, an enum value, a skipped parameter or,
 * for a charset the endpoint does not read, an EStatusError with status 415.
 */
#include "service/EndPointText.h"

#include <algorithm>
#include <cstdint>

#include "core/BlankText.h"
#include "core/Format.h"
#include "platform/CodePage.h"
#include "platform/TextBytes.h"
#include "service/EndPointError.h"

namespace endpoint {

namespace {

// '+' becomes a space before any escape is looked at, so "%2B" still yields a '+'.
std::string DecodeQueryItem(std::string_view AItem) {
    std::string out;
    out.reserve(AItem.size());
    for (size_t i = 0; i < AItem.size(); ++i) {
        const char c = AItem[i];
        if (c == '+') {
            out += ' ';
        } else if (const int escaped = plat::PercentEscapeValue(AItem, i); escaped >= 0) {
            out += static_cast<char>(escaped);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view AText) {
    size_t i = 0;
    while (i < AText.size()) {
        const auto c = static_cast<unsigned char>(AText[i]);
        // The lead byte gives the sequence length: 0xC3 >> 5 == 6 gives 2, 0xE2 >> 4 == 14 gives
        // 3, 0xF0 >> 3 == 30 gives 4; a stray continuation byte (0x80 to 0xBF) or 0xF8 and above
        // gives 0 and fails.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > AText.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(AText[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

// Trims only spaces and tabs, the optional whitespace of HTTP fields.
std::string_view TrimOptionalWhitespace(std::string_view AText) {
    while (!AText.empty() && (AText.front() == ' ' || AText.front() == '\t')) AText.remove_prefix(1);
    while (!AText.empty() && (AText.back() == ' ' || AText.back() == '\t')) AText.remove_suffix(1);
    return AText;
}

// RFC 9110, 5.6.2: the characters of a token.
bool IsTokenChar(char AChar) {
    if ((AChar >= 'a' && AChar <= 'z') || (AChar >= 'A' && AChar <= 'Z') || (AChar >= '0' && AChar <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(AChar) != std::string_view::npos;
}

bool IsOptionalWhitespace(char AChar) { return AChar == ' ' || AChar == '\t'; }

}  // namespace

std::string ContentTypeCharset(std::string_view AContentType) {
    // RFC 9110, 5.6.6: parameters = *( OWS ";" OWS [ name "=" ( token / quoted-string ) ] ),
    // with quoted-pair escapes inside the quotes. A parameter that breaks the rule is skipped
    // up to the next ';' outside quotes.
    size_t i = AContentType.find_first_of(";\"");
    const size_t size = AContentType.size();
    std::string charset;
    bool found = false;
    while (i < size) {
        // At a ';', or at a quote before any ';' (a media type that breaks the rule): skip to a ';'.
        if (AContentType[i] != ';') {
            bool quoted = false;
            for (; i < size && (quoted || AContentType[i] != ';'); ++i) {
                // Inside quotes a backslash takes the next character with it, so an escaped quote
                // does not end the quoted part.
                if (AContentType[i] == '\\' && quoted && i + 1 < size)
                    ++i;
                else if (AContentType[i] == '"')
                    quoted = !quoted;
            }
            continue;
        }
        ++i;
        while (i < size && IsOptionalWhitespace(AContentType[i])) ++i;
        const size_t nameStart = i;
        while (i < size && IsTokenChar(AContentType[i])) ++i;
        const std::string_view name = AContentType.substr(nameStart, i - nameStart);
        // i stays on the offending character, so the next turn skips to the following ';', or
        // starts a new parameter at once when that character is itself a ';', as in ";;".
        if (name.empty() || i >= size || AContentType[i] != '=') continue;  // empty or broken: skipped
        ++i;
        std::string value;
        if (i < size && AContentType[i] == '"') {
            bool closed = false;
            for (++i; i < size; ++i) {
                const char c = AContentType[i];
                if (c == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                // A backslash escape keeps the next character literally, so "\"" adds one quote to
                // the value.
                if (c == '\\' && i + 1 < size) ++i;
                value.push_back(AContentType[i]);
            }
            // An unclosed quote leaves nothing readable after it: "text/plain; charset=\"utf-8"
            // gives an empty result, while a charset found earlier is kept.
            if (!closed) break;
        } else {
            const size_t valueStart = i;
            while (i < size && IsTokenChar(AContentType[i])) ++i;
            value.assign(AContentType.substr(valueStart, i - valueStart));
        }
        while (i < size && IsOptionalWhitespace(AContentType[i])) ++i;
        // "charset=utf-8 x" stops at 'x', so that parameter is skipped and the next turn looks for
        // a later ';'.
        if (i < size && AContentType[i] != ';') continue;  // more after the value: broken, skipped
        // The first charset named counts.
        if (!found && plat::EqualsNoCase(name, "charset")) {
            charset = plat::AsciiLowerCase(value);
            found = true;
        }
    }
    return charset;
}

namespace {

// Compared against lower case only, as ContentTypeCharset lowers the value.
bool IsUtf8Charset(std::string_view ACharset) { return ACharset == "utf-8" || ACharset == "utf8"; }

// The names (IANA's, and those clients use) of what is read in Windows-1252: ISO-8859-1 as
// every browser reads it, and ASCII, which both contain.
bool IsWindows1252Charset(std::string_view ACharset) {
    for (const char* name : {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1",
                             "latin-1", "l1", "us-ascii", "ascii"})
        if (ACharset == name) return true;
    return false;
}

}  // namespace

std::string TakeBodyText(std::string&& ABytes, std::string_view AContentType) {
    const std::string charset = ContentTypeCharset(AContentType);
    // The byte-order mark wins over any charset the field names, even one that would otherwise be
    // refused with 415.
    if (ABytes.starts_with("\xEF\xBB\xBF")) {
        ABytes.erase(0, 3);
        return plat::TakeUtf8(std::move(ABytes));
    }
    if (IsUtf8Charset(charset)) return plat::TakeUtf8(std::move(ABytes));
    if (IsWindows1252Charset(charset)) return plat::TakeAnsiAsUtf8(std::move(ABytes));
    // For example "utf-16" or "shift_jis" comes here.
    if (!charset.empty()) throw EStatusError(415, Format("A body in %s is not read; send it in utf-8", charset));
    // Without a charset, well-formed UTF-8 is moved out untouched and anything else is read as
    // Windows-1252.
    if (plat::IsUtf8(ABytes)) return std::move(ABytes);
    return plat::TakeAnsiAsUtf8(std::move(ABytes));
}

std::string ReasonPhrase(std::string_view AText, size_t AMaxLength) {
    // A Latin-1 character is one byte and never more than four in UTF-8: converting this much
    // is enough, and the cut falls before a character, never inside one.
    size_t end = std::min(AText.size(), 4 * AMaxLength);
    while (end > 0 && end < AText.size() && (static_cast<unsigned char>(AText[end]) & 0xC0) == 0x80) --end;
    std::string reason = plat::Utf8ToLatin1(BlankControls(AText.substr(0, end)));
    // After conversion each character is one byte, so cutting the size cuts the characters.
    if (reason.size() > AMaxLength) reason.resize(AMaxLength);
    return reason;
}

std::string OriginFormOf(std::string_view ATarget) {
    const size_t schemeEnd = ATarget.find("://");
    if (schemeEnd == std::string_view::npos) return std::string(ATarget);
    const std::string scheme = plat::AsciiLowerCase(ATarget.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") return std::string(ATarget);
    const std::string_view rest = ATarget.substr(schemeEnd + 3);
    const size_t pathStart = rest.find_first_of("/?");
    if (pathStart == std::string_view::npos) return "/";
    // A query right after the authority gets the root path in front of it.
    if (rest[pathStart] == '?') return "/" + std::string(rest.substr(pathStart));
    return std::string(rest.substr(pathStart));
}

std::vector<std::string> SplitQuery(std::string_view AQuery) {
    std::vector<std::string> items;
    while (!AQuery.empty()) {
        // Splitting on the raw '&' before decoding keeps an encoded "%26" inside its item.
        const size_t amp = AQuery.find('&');
        const std::string_view item = AQuery.substr(0, amp);
        if (!item.empty()) items.push_back(DecodeQueryItem(item));
        if (amp == std::string_view::npos) break;
        AQuery.remove_prefix(amp + 1);
    }
    return items;
}

std::optional<TCredentials> ParseBasicAuth(std::string_view AHeader) {
    const size_t space = AHeader.find(' ');
    // The scheme is compared without regard to case; the credentials start after the first space.
    if (space == std::string_view::npos || !plat::EqualsNoCase(AHeader.substr(0, space), "BASIC")) return std::nullopt;
    std::string_view token = AHeader.substr(space + 1);
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    auto decoded = plat::DecodeBase64(token);
    if (!decoded) return std::nullopt;
    // Bytes that are not UTF-8 are read in the system's ANSI code page.
    if (!IsValidUtf8(*decoded)) decoded = plat::AnsiToUtf8(*decoded);
    const size_t colon = decoded->find(':');
    // Without a colon the whole text is the user name and the password is empty.
    if (colon == std::string::npos) return TCredentials{*decoded, ""};
    // Split at the first colon, so a password may hold colons: "u:p:q" gives {"u", "p:q"}.
    return TCredentials{decoded->substr(0, colon), decoded->substr(colon + 1)};
}

TTransferCoding CheckTransferCoding(std::string_view AFieldValues) {
    std::vector<std::string> codings;
    while (true) {
        const size_t comma = AFieldValues.find(',');
        std::string_view element = AFieldValues.substr(0, comma);
        // "Chunked;foo=1 , " gives just {"chunked"}: the parameter is cut, blanks trimmed, case
        // lowered and the empty element after the comma dropped, so the result is Accepted.
        element = TrimOptionalWhitespace(element.substr(0, element.find(';')));  // parameters do not matter here
        if (!element.empty()) codings.push_back(plat::AsciiLowerCase(element));
        if (comma == std::string_view::npos) break;
        AFieldValues.remove_prefix(comma + 1);
    }
    // Only chunked alone is decoded. Chunked must come last and only once, or the end of the
    // body cannot be found; any other coding would hand the handler bytes still encoded.
    if (codings.empty() || codings.back() != "chunked") return TTransferCoding::Malformed;
    if (std::count(codings.begin(), codings.end(), "chunked") > 1) return TTransferCoding::Malformed;
    return codings.size() == 1 ? TTransferCoding::Accepted : TTransferCoding::Unsupported;
}

}  // namespace endpoint
