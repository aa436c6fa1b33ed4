/*
 * Checks the parts of XML syntax that pugixml passes unchecked: names against the XML 1.0
 * character classes, the XML declaration's version, encoding and standalone values, and the
 * DOCTYPE declaration, which TDoctypeReader walks piece by piece. The DOCTYPE walk refuses entity
 * declarations, attribute lists and parameter entity references. Names are decoded from UTF-8 by
 * CodePointAt, which NameRunLength and IsName share. TDoctypeReader moves a single cursor, FAt,
 * through a view cut at the DOCTYPE's end, so every step starts where the previous one stopped and
 * nothing reads past the closing '>'. Every fault leaves through RaiseFault as a TXmlFault
 * carrying its byte offset.
 */
#include "core/XmlSyntax.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/TextBytes.h"

namespace xmlsyntax {

namespace {

// The four characters of XML's S production; form feeds, vertical tabs and other Unicode spaces
// are not blanks here.
constexpr bool IsBlank(char AChar) { return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r'; }

constexpr bool IsAsciiLetter(char AChar) { return (AChar >= 'a' && AChar <= 'z') || (AChar >= 'A' && AChar <= 'Z'); }
constexpr bool IsAsciiDigit(char AChar) { return AChar >= '0' && AChar <= '9'; }

// These are the NameStartChar ranges of XML 1.0 fifth edition; the gaps at 0xD7 and 0xF7 are why
// "a\xC3\x97" fails IsName.
constexpr bool IsNameStartCodePoint(char32_t A) {
    if (A < 0x80) return IsAsciiLetter(static_cast<char>(A)) || A == '_' || A == ':';
    return (A >= 0xC0 && A <= 0xD6) || (A >= 0xD8 && A <= 0xF6) || (A >= 0xF8 && A <= 0x2FF) ||
           (A >= 0x370 && A <= 0x37D) || (A >= 0x37F && A <= 0x1FFF) || (A >= 0x200C && A <= 0x200D) ||
           (A >= 0x2070 && A <= 0x218F) || (A >= 0x2C00 && A <= 0x2FEF) || (A >= 0x3001 && A <= 0xD7FF) ||
           (A >= 0xF900 && A <= 0xFDCF) || (A >= 0xFDF0 && A <= 0xFFFD) || (A >= 0x10000 && A <= 0xEFFFF);
}

// NameChar adds digits, '-', '.', U+00B7, the combining marks U+0300–U+036F and U+203F–U+2040 to
// the start characters.
constexpr bool IsNameCodePoint(char32_t A) {
    if (A < 0x80) return IsNameStartCodePoint(A) || IsAsciiDigit(static_cast<char>(A)) || A == '-' || A == '.';
    return IsNameStartCodePoint(A) || A == 0xB7 || (A >= 0x300 && A <= 0x36F) || (A >= 0x203F && A <= 0x2040);
}

// The code point of the UTF-8 sequence at AText[AIndex] and its length; length 0 for bytes
// that are no UTF-8.
char32_t CodePointAt(std::string_view AText, std::size_t AIndex, std::size_t& ALength) {
    // The lead byte keeps its low 7 - ALength bits, and each continuation byte adds six: C3 A9 has
    // length 2, 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    ALength = plat::Utf8SequenceLength(AText, AIndex);
    if (ALength == 0) return 0;
    const auto lead = static_cast<unsigned char>(AText[AIndex]);
    char32_t code = ALength == 1 ? lead : lead & (0x7F >> ALength);
    for (std::size_t i = 1; i < ALength; ++i)
        code = (code << 6) | (static_cast<unsigned char>(AText[AIndex + i]) & 0x3F);
    return code;
}

// The length in bytes of the run of name characters at AText[AIndex].
std::size_t NameRunLength(std::string_view AText, std::size_t AIndex) {
    // Uses IsNameCodePoint even for the first character, so a run may begin with a digit ("1a"
    // gives 2); callers that need a real name check it with IsName.
    std::size_t at = AIndex;
    while (at < AText.size()) {
        std::size_t length;
        const char32_t code = CodePointAt(AText, at, length);
        if (length == 0 || !IsNameCodePoint(code)) break;
        at += length;
    }
    return at - AIndex;
}

// Reads the document type declaration, from its name to its closing '>'.
class TDoctypeReader {
public:
    // The view ends just before AEnd, so the closing '>' lies outside it; Read must consume every
    // byte before it, and reaching FText.size() means reaching the '>'.
    TDoctypeReader(std::string_view ADocument, std::size_t AStart, std::size_t AEnd)
        : FText(ADocument.substr(0, AEnd)), FAt(AStart) {}

    // doctypedecl ::= '<!DOCTYPE' S Name (S ExternalID)? S? ('[' intSubset ']' S?)? '>'
    void Read() {
        // The text starts at the name, so the blank required after the keyword is sought backward
        // from AStart; if no blank precedes it, the name followed "<!DOCTYPE" directly.
        std::size_t lead = FAt;
        while (lead > 0 && IsBlank(FText[lead - 1])) --lead;
        if (lead == FAt) RaiseFault("Space required after '<!DOCTYPE'", FAt);
        ReadName("the DOCTYPE");
        // An external identifier counts only after a blank; "<!DOCTYPE RSYSTEM" reads RSYSTEM as
        // the name.
        if (SkipBlanks() > 0 && (LooksAt("SYSTEM") || LooksAt("PUBLIC"))) {
            ReadExternalId(true);
            SkipBlanks();
        }
        if (LooksAt("[")) {
            ++FAt;
            ReadInternalSubset();
            // ReadInternalSubset returns only with FAt on the ']', so this step is always over
            // that bracket.
            ++FAt;  // the ']'
            SkipBlanks();
        }
        // Leftovers such as "<!DOCTYPE R junk>" fault here, at "junk".
        if (FAt < FText.size()) RaiseFault("DOCTYPE improperly terminated", FAt);
    }

private:
    bool LooksAt(std::string_view AWhat) const { return FText.substr(FAt).starts_with(AWhat); }

    std::size_t SkipBlanks() {
        const std::size_t from = FAt;
        while (FAt < FText.size() && IsBlank(FText[FAt])) ++FAt;
        return FAt - from;
    }

    void NeedBlank(const char* AAfter) {
        if (SkipBlanks() == 0) RaiseFault(std::string("Space required after ") + AAfter, FAt);
    }

    std::string_view ReadName(const char* AOf) {
        const std::size_t length = NameRunLength(FText, FAt);
        const std::string_view name = FText.substr(FAt, length);
        // The run passes only if its first character may start a name: for "1a" the run is two
        // bytes long, but the name is refused.
        if (!IsName(name)) RaiseFault(std::string("Name expected in ") + AOf, FAt);
        FAt += length;
        return name;
    }

    // A quoted literal; a public identifier holds only the characters XML allows it.
    void ReadLiteral(bool APublicId) {
        // Literals have no escapes; the next matching quote closes them, so "a'b" is legal inside
        // double quotes.
        if (FAt >= FText.size() || (FText[FAt] != '"' && FText[FAt] != '\''))
            RaiseFault(APublicId ? "Public identifier expected" : "System literal expected", FAt);
        const char quote = FText[FAt];
        const std::size_t close = FText.find(quote, FAt + 1);
        if (close == std::string_view::npos) RaiseFault("Unfinished literal in the DOCTYPE", FAt);
        if (APublicId) {
            // The PubidChar set: letters, digits and this punctuation; the space and the line ends
            // are part of it.
            static constexpr std::string_view kPunctuation = " \r\n-'()+,./:=?;!*#@$_%";
            for (std::size_t i = FAt + 1; i < close; ++i) {
                const char c = FText[i];
                if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && kPunctuation.find(c) == std::string_view::npos)
                    RaiseFault("Invalid character in a public identifier", i);
            }
        }
        FAt = close + 1;
    }

    // ExternalID ::= 'SYSTEM' S SystemLiteral | 'PUBLIC' S PubidLiteral S SystemLiteral
    // (a notation may give the public identifier alone).
    void ReadExternalId(bool ASystemNeeded) {
        const bool isPublic = LooksAt("PUBLIC");
        if (!isPublic && !LooksAt("SYSTEM")) RaiseFault("SYSTEM or PUBLIC expected", FAt);
        // Both keywords are six letters long.
        FAt += 6;
        NeedBlank(isPublic ? "PUBLIC" : "SYSTEM");
        ReadLiteral(isPublic);
        if (!isPublic) return;
        const std::size_t blanks = SkipBlanks();
        // Only a notation may end after the public literal, when '>' or the end follows; FAt stays
        // on the '>' for the caller's ExpectClose.
        if (!ASystemNeeded && (FAt >= FText.size() || FText[FAt] == '>')) return;
        if (blanks == 0) RaiseFault("Space required after the public identifier", FAt);
        ReadLiteral(false);
    }

    void ReadInternalSubset() {
        // Each pass consumes one declaration, comment or processing instruction and then skips
        // blanks; an unknown construct or text reaching the '>' without ']' faults, so the loop
        // ends only on ']' or by throwing.
        for (;;) {
            SkipBlanks();
            if (FAt >= FText.size()) RaiseFault("DOCTYPE improperly terminated: ']' expected", FAt);
            const std::size_t start = FAt;
            if (LooksAt("]")) return;
            // A "%name;" reference is faulted at its '%', after its name is read for the message.
            if (LooksAt("%")) {
                ++FAt;
                const std::string_view name = ReadName("a parameter entity reference");
                RaiseFault("Parameter entity %" + std::string(name) +
                               "; is referred to in the DOCTYPE; parameter entities are not read",
                           start);
            }
            if (LooksAt("<!--")) {
                ReadComment();
            } else if (LooksAt("<?")) {
                ReadProcessingInstruction();
            } else if (LooksAt("<!ENTITY")) {
                // Entity and attribute-list declarations are read only as far as their name, for
                // the message, and then refused whole.
                FAt += 8;
                NeedBlank("<!ENTITY");
                const bool parameter = LooksAt("%");
                if (parameter) {
                    ++FAt;
                    NeedBlank("%");
                }
                const std::string_view name = ReadName("an entity declaration");
                RaiseFault(std::string(parameter ? "Parameter entity " : "Entity ") + std::string(name) +
                               " is declared in the DOCTYPE; a document that declares entities is not read",
                           start);
            } else if (LooksAt("<!ATTLIST")) {
                FAt += 9;
                NeedBlank("<!ATTLIST");
                const std::string_view name = ReadName("an attribute-list declaration");
                RaiseFault("Attributes of " + std::string(name) +
                               " are declared in the DOCTYPE; a document that declares attribute lists is not read",
                           start);
            } else if (LooksAt("<!ELEMENT")) {
                ReadElementDeclaration();
            } else if (LooksAt("<!NOTATION")) {
                FAt += 10;
                NeedBlank("<!NOTATION");
                ReadName("a notation declaration");
                NeedBlank("the notation name");
                ReadExternalId(false);
                SkipBlanks();
                ExpectClose("notation");
            } else {
                RaiseFault("Malformed declaration in the DOCTYPE", start);
            }
        }
    }

    void ExpectClose(const char* AOf) {
        if (!LooksAt(">")) RaiseFault(std::string("'>' expected to close the ") + AOf + " declaration", FAt);
        ++FAt;
    }

    // The first "--" after "<!--" must begin "-->": "<!-- a -- b -->" faults at the first "--",
    // and "<!--->" has none and is unterminated.
    void ReadComment() {
        const std::size_t body = FAt + 4;
        const std::size_t close = FText.find("--", body);
        if (close == std::string_view::npos) RaiseFault("Comment not terminated", FAt);
        if (FText.substr(close).starts_with("-->")) {
            FAt = close + 3;
            return;
        }
        RaiseFault("Double hyphen within comment", close);
    }

    // The target must be a name other than "xml"; content after it needs a blank first unless "?>"
    // follows at once, as in "<?pi?>".
    void ReadProcessingInstruction() {
        FAt += 2;
        const std::size_t targetAt = FAt;
        const std::string_view target = ReadName("a processing instruction");
        if (IsReservedTarget(target))
            RaiseFault("Processing instruction target " + std::string(target) + " is reserved", targetAt);
        const std::size_t close = FText.find("?>", FAt);
        if (close == std::string_view::npos) RaiseFault("Processing instruction not terminated", targetAt);
        if (close != FAt && !IsBlank(FText[FAt]))
            RaiseFault("Space required after the processing instruction target", FAt);
        FAt = close + 2;
    }

    // elementdecl ::= '<!ELEMENT' S Name S contentspec S? '>', the content model read for
    // its characters and its parentheses only.
    void ReadElementDeclaration() {
        FAt += 9;
        NeedBlank("<!ELEMENT");
        ReadName("an element declaration");
        NeedBlank("the element name");
        // Checking ANY is enough to pick 3 over 5, since only the two keywords reach this line.
        if (LooksAt("EMPTY") || LooksAt("ANY")) {
            FAt += LooksAt("ANY") ? 3 : 5;
        } else {
            if (!LooksAt("(")) RaiseFault("Content model expected in the element declaration", FAt);
            // Parentheses are counted, not parsed: "(#PCDATA|b)*" goes to depth 1, passes #PCDATA,
            // '|' and b, drops to 0 at ')', and the '*' is taken below. The order of the tokens is
            // never checked.
            int depth = 0;
            do {
                if (FAt >= FText.size()) RaiseFault("Unfinished content model", FAt);
                const char c = FText[FAt];
                if (c == '(') {
                    ++depth;
                    ++FAt;
                } else if (c == ')') {
                    --depth;
                    ++FAt;
                } else if (c == '%') {
                    RaiseFault("Parameter entity reference in the DOCTYPE; parameter entities are not read", FAt);
                } else if (c == '|' || c == ',' || c == '?' || c == '*' || c == '+' || IsBlank(c)) {
                    ++FAt;
                } else if (LooksAt("#PCDATA")) {
                    FAt += 7;
                } else {
                    // Any other character must start a run of name characters; '#' outside
                    // "#PCDATA" gives length 0 and faults.
                    const std::size_t length = NameRunLength(FText, FAt);
                    if (length == 0) RaiseFault("Invalid character in a content model", FAt);
                    FAt += length;
                }
            } while (depth > 0);
            if (LooksAt("?") || LooksAt("*") || LooksAt("+")) ++FAt;
        }
        SkipBlanks();
        ExpectClose("element");
    }

    std::string_view FText;
    std::size_t FAt;
};

}  // namespace

// The description is moved into the thrown TXmlFault.
void RaiseFault(std::string ADescription, std::size_t AOffset) { throw TXmlFault{std::move(ADescription), AOffset}; }

bool IsName(std::string_view AName) {
    // Nearly every name is ASCII, read a byte at a time by a table; the rest a code point
    // at a time.
    constexpr unsigned char kStarts = 1, kStands = 2, kBeyondAscii = 4;
    // The table is computed at compile time; every byte 0x80 and above is marked only
    // kBeyondAscii, so non-ASCII text always takes the decoding path.
    static constexpr auto kKinds = [] {
        std::array<unsigned char, 256> kinds{};
        for (char32_t c = 0; c < 256; ++c)
            kinds[c] = c >= 0x80 ? kBeyondAscii
                                 : static_cast<unsigned char>((IsNameStartCodePoint(c) ? kStarts : 0) |
                                                              (IsNameCodePoint(c) ? kStands : 0));
        return kinds;
    }();
    for (std::size_t i = 0; i < AName.size();) {
        const unsigned char kind = kKinds[static_cast<unsigned char>(AName[i])];
        if (kind != kBeyondAscii) {
            // A byte with neither bit, such as a blank, stops the ASCII run below, and this test
            // then refuses it. '-' has kStands only, so it fails when it comes first.
            if ((kind & (i == 0 ? kStarts : kStands)) == 0) return false;
            ++i;
            // The run of ASCII name characters after the first.
            while (i < AName.size() && (kKinds[static_cast<unsigned char>(AName[i])] & kStands) != 0) ++i;
            continue;
        }
        std::size_t length;
        const char32_t code = CodePointAt(AName, i, length);
        // A first code point is checked against the start classes, a later one against the name
        // classes: in "caf\xC3\xA9" the table reads "caf", and U+00E9 passes here.
        if (length == 0 || !(i == 0 ? IsNameStartCodePoint(code) : IsNameCodePoint(code))) return false;
        i += length;
    }
    // The loop never runs for an empty name, which is therefore refused here.
    return !AName.empty();
}

bool IsReservedTarget(std::string_view APITarget) { return plat::EqualsNoCase(APITarget, "xml"); }

std::optional<TXmlDeclaration> ReadDeclaration(std::string_view AText) {
    // "<?xml-stylesheet" and "<?xmlfoo" open processing instructions.
    if (!AText.starts_with("<?xml") ||
        (AText.size() > 5 && (NameRunLength(AText, 5) > 0 || static_cast<unsigned char>(AText[5]) >= 0x80)))
        return std::nullopt;
    std::size_t at = 5;
    // Without "?>" the view is the whole text, which the final check refuses. Values therefore
    // cannot contain "?>".
    const std::string_view end = AText.substr(0, AText.find("?>"));
    const auto skipBlanks = [&] {
        const std::size_t from = at;
        while (at < end.size() && IsBlank(end[at])) ++at;
        return at - from;
    };
    const auto looksAt = [&](std::string_view AWhat) { return end.substr(at).starts_with(AWhat); };
    // Eq ::= S? '=' S?, then a quoted value, returned with its offset.
    const auto readValue = [&](const char* AName, std::size_t& AValueAt) {
        // The caller has matched the keyword with looksAt, so the keyword is skipped by its length
        // alone.
        at += std::char_traits<char>::length(AName);
        skipBlanks();
        if (!looksAt("=")) RaiseFault(std::string("'=' expected after ") + AName + " in the XML declaration", at);
        ++at;
        skipBlanks();
        if (at >= end.size() || (end[at] != '"' && end[at] != '\''))
            RaiseFault(std::string("Quoted ") + AName + " expected in the XML declaration", at);
        const std::size_t close = end.find(end[at], at + 1);
        if (close == std::string_view::npos)
            RaiseFault(std::string("Unfinished ") + AName + " in the XML declaration", at);
        AValueAt = at + 1;
        at = close + 1;
        return end.substr(AValueAt, close - AValueAt);
    };

    std::size_t blanks = skipBlanks();
    if (blanks == 0 || !looksAt("version")) RaiseFault("Malformed XML declaration: version expected", at);
    std::size_t valueAt;
    const std::string_view version = readValue("version", valueAt);
    // At least one digit must follow "1.": "1.0" and "1.10" pass, while "1." and "2.0" fault.
    if (version.size() < 3 || !version.starts_with("1.") ||
        version.substr(2).find_first_not_of("0123456789") != std::string_view::npos)
        RaiseFault("Unsupported XML version " + std::string(version), valueAt);

    TXmlDeclaration declaration;
    blanks = skipBlanks();
    if (blanks > 0 && looksAt("encoding")) {
        // Encoding views AText, so it is valid only while the caller's text lives.
        declaration.Encoding = readValue("encoding", declaration.EncodingOffset);
        const std::string_view name = declaration.Encoding;
        // "KOI8-R" passes; "8bit" and an empty name fail on their first character.
        const bool named = !name.empty() && IsAsciiLetter(name[0]) && std::all_of(name.begin(), name.end(), [](char c) {
            return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '.' || c == '_' || c == '-';
        });
        if (!named) RaiseFault("Invalid XML encoding name " + std::string(name), declaration.EncodingOffset);
        blanks = skipBlanks();
    }
    if (blanks > 0 && looksAt("standalone")) {
        const std::string_view standalone = readValue("standalone", valueAt);
        if (standalone != "yes" && standalone != "no")
            RaiseFault("standalone accepts only 'yes' or 'no', not " + std::string(standalone), valueAt);
        skipBlanks();
    }
    // This check also enforces the order: in "standalone='no' encoding='x'", standalone is skipped
    // because encoding is looked for first, and the text left over faults.
    if (at != end.size() || end.size() == AText.size()) RaiseFault("Malformed XML declaration: '?>' expected", at);
    return declaration;
}

void CheckDoctype(std::string_view ADocument, std::size_t AStart, std::size_t AEnd) {
    // The temporary reader either throws at the first fault or returns with the whole declaration
    // checked.
    TDoctypeReader(ADocument, AStart, AEnd).Read();
}

}  // namespace xmlsyntax
