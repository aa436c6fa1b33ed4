#include "core/XmlFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>
#include <unordered_set>
#include <vector>

#include "core/Format.h"
#include "platform/FileFacts.h"
#include "platform/FileReplace.h"
#include "platform/SysError.h"
#include "platform/TextBytes.h"
#include "platform/TextEncoding.h"

namespace {

// Files are named in errors by their full path, as the user would look for them.
std::string FullPath(const std::string& AFileName) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(AFileName, error);
    return error ? AFileName : full.lexically_normal().string();
}

struct TFileCloser {
    void operator()(std::FILE* AFile) const { std::fclose(AFile); }
};
using TFileHandle = std::unique_ptr<std::FILE, TFileCloser>;

// "Cannot open file "/data/list.xml". No such file or directory"
[[noreturn]] void RaiseFileError(const char* AVerb, const std::string& AFileName, int AErrorCode) {
    throw EFileStreamError(std::string("Cannot ") + AVerb + " file \"" + FullPath(AFileName) + "\". " +
                           plat::SysErrorMessage(AErrorCode));
}

[[noreturn]] void RaiseWriteError() { throw EFileStreamError("Stream write error"); }

class TStringWriter : public pugi::xml_writer {
public:
    void write(const void* AData, std::size_t ASize) override { FText.append(static_cast<const char*>(AData), ASize); }
    const std::string& Text() const { return FText; }

private:
    std::string FText;
};

std::string DocumentText(const pugi::xml_document& ADocument) {
    TStringWriter writer;
    ADocument.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    return writer.Text();
}

// ---- loading ------------------------------------------------------------------
//
// Each document is read once, by pugixml, in place and with its own decoding of
// references and line ends turned off, so that every value still stands in the buffer as
// it stands in the file. pugixml finds the faults of the document's structure (its errors
// are the ones users see for those); what it lets through that XML forbids is found here,
// while the values are decoded: a second root element or text beside the root, an
// attribute given twice, a raw '<' in an attribute value, a reference to an entity that
// is not defined, an undefined namespace prefix, a character XML does not allow, bytes
// that are not UTF-8. A declared 8-bit encoding (pugixml knows Latin-1 only) and UTF-16
// and UTF-32 are turned into UTF-8 before the read. Entities are never fetched or
// expanded: one declared in the document's own DTD is kept as its reference ("&e;").
// The descriptions are those of the common XML checkers ("Attribute x redefined").

// pugixml reads documents of several root elements and document-level text when asked
// to, so that they can be named rather than silently dropped.
constexpr unsigned kReadOptions =
    (pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_fragment) &
    ~(pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute);

// A fault found while the document is read: its description and the byte offset in the
// document's UTF-8 text.
struct TXmlFault {
    std::string Description;
    std::size_t Offset;
};

[[noreturn]] void RaiseFault(std::string ADescription, std::size_t AOffset) {
    throw TXmlFault{std::move(ADescription), AOffset};
}

// UTF-8, UTF-16 and UTF-32 (under any of their names) need no 8-bit decoding.
bool IsUnicodeEncoding(std::string_view AName) {
    return plat::StartsWithNoCase(AName, "UTF") || plat::StartsWithNoCase(AName, "UCS");
}

// The encoding named in the declaration of an ASCII-compatible document:
//   <?xml version="1.0" encoding="windows-1252"?>  -> windows-1252
std::optional<std::string> DeclaredEncoding(std::string_view AText) {
    if (!AText.starts_with("<?xml")) return std::nullopt;
    const std::string_view declaration = AText.substr(0, AText.find("?>"));
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos) return std::nullopt;
    std::size_t at = key + 8;
    const auto skipBlanks = [&] {
        while (at < declaration.size() && std::isspace(static_cast<unsigned char>(declaration[at]))) ++at;
    };
    skipBlanks();
    if (at >= declaration.size() || declaration[at] != '=') return std::nullopt;
    ++at;
    skipBlanks();
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return std::nullopt;
    const std::size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(declaration.substr(at + 1, close - at - 1));
}

// The name of the Unicode form that the first bytes show (a byte-order mark, or "<" as
// UTF-16 or UTF-32 puts it), as pugixml guesses it; nothing for UTF-8 and 8-bit text.
const char* WideEncodingOf(std::string_view AText) {
    const auto at = [&](std::size_t i) { return i < AText.size() ? static_cast<unsigned char>(AText[i]) : 0x100u; };
    if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) return "UTF-32BE";
    if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) return "UTF-32LE";
    if (at(0) == 0xFE && at(1) == 0xFF) return "UTF-16BE";
    if (at(0) == 0xFF && at(1) == 0xFE) return "UTF-16LE";
    if (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) == '<') return "UTF-32BE";
    if (at(0) == '<' && at(1) == 0 && at(2) == 0 && at(3) == 0) return "UTF-32LE";
    if (at(0) == 0 && at(1) == '<') return "UTF-16BE";
    if (at(0) == '<' && at(1) == 0) return "UTF-16LE";
    return nullptr;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Raises the fault of the first character of a UTF-8 document that XML does not allow:
// bytes that are no UTF-8, NUL and the other controls but tab, line feed and carriage
// return, U+FFFE and U+FFFF. (Controls the model's texts hold travel as references.)
void CheckCharacters(std::string_view AText, bool AUtf8Declared) {
    for (std::size_t i = 0; i < AText.size();) {
        const auto c = static_cast<unsigned char>(AText[i]);
        if (c >= 0x20 && c < 0x80) {
            ++i;
            continue;
        }
        if (c < 0x20) {
            if (c != '\t' && c != '\n' && c != '\r') RaiseFault(Format("Char 0x%X out of allowed range", c), i);
            ++i;
            continue;
        }
        const std::size_t length = plat::Utf8SequenceLength(AText, i);
        if (length == 0)
            RaiseFault(AUtf8Declared ? "Input is not proper UTF-8, indicate encoding !" : "Input is not proper UTF-8",
                       i);
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
        if (length == 3 && c == 0xEF && static_cast<unsigned char>(AText[i + 1]) == 0xBF &&
            static_cast<unsigned char>(AText[i + 2]) >= 0xBE)
            RaiseFault(Format("Char 0x%X out of allowed range", 0xFFC0 | (AText[i + 2] & 0x3F)), i);
        i += length;
    }
}

// Turns the document into UTF-8 without a byte-order mark and checks its characters.
void DocumentInUtf8(std::string& AText) {
    if (const char* wide = WideEncodingOf(AText)) {
        plat::TDecodedText decoded = plat::DecodeToUtf8(AText, wide);
        if (decoded.Outcome != plat::TDecodedText::TOutcome::Decoded)
            RaiseFault(std::string("Input is not proper ") + wide, 0);
        AText = std::move(decoded.Text);
        if (AText.starts_with(kUtf8Bom)) AText.erase(0, kUtf8Bom.size());
        CheckCharacters(AText, false);
        return;
    }
    if (AText.starts_with(kUtf8Bom)) {
        AText.erase(0, kUtf8Bom.size());
        CheckCharacters(AText, true);
        return;
    }
    const std::optional<std::string> encoding = DeclaredEncoding(AText);
    if (encoding && !IsUnicodeEncoding(*encoding)) {
        plat::TDecodedText decoded = plat::DecodeToUtf8(AText, *encoding);
        if (decoded.Outcome == plat::TDecodedText::TOutcome::UnknownEncoding)
            RaiseFault("Unsupported encoding " + *encoding, 0);
        if (decoded.Outcome == plat::TDecodedText::TOutcome::Malformed)
            RaiseFault("Input is not proper " + *encoding, 0);
        AText = std::move(decoded.Text);
        CheckCharacters(AText, false);
        return;
    }
    // A name the checkers take loosely ("utf8-") still gives no text that is not UTF-8.
    const bool utf8Named = !encoding || plat::EqualsNoCase(*encoding, "UTF-8") || plat::EqualsNoCase(*encoding, "UTF8");
    CheckCharacters(AText, utf8Named);
}

bool IsNameByte(char AChar) {
    const auto c = static_cast<unsigned char>(AChar);
    return std::isalnum(c) || c == '_' || c == ':' || c == '.' || c == '-' || c >= 0x80;
}

// The names of the general entities the document's own DTD declares:
//   <!DOCTYPE R [<!ENTITY e "x"> <!ENTITY % p "y">]>  -> {"e"}
std::vector<std::string> DeclaredEntities(const pugi::xml_document& ADocument) {
    std::vector<std::string> names;
    for (const pugi::xml_node node : ADocument.children()) {
        if (node.type() != pugi::node_doctype) continue;
        const std::string_view dtd = node.value();
        for (std::size_t at = dtd.find("<!ENTITY"); at != std::string_view::npos; at = dtd.find("<!ENTITY", at + 1)) {
            std::size_t name = at + 8;
            while (name < dtd.size() && std::isspace(static_cast<unsigned char>(dtd[name]))) ++name;
            if (name < dtd.size() && dtd[name] == '%') continue;  // a parameter entity
            std::size_t end = name;
            while (end < dtd.size() && IsNameByte(dtd[end])) ++end;
            if (end > name) names.emplace_back(dtd.substr(name, end - name));
        }
    }
    return names;
}

// Reads the document pugixml has built over its buffer: checks what pugixml does not and
// decodes each value (references, line ends, blanks in attribute values) as XML reads it.
class TDocumentReader {
public:
    TDocumentReader(pugi::xml_document& ADocument, const char* ABuffer, std::size_t ASize)
        : FDocument(ADocument), FBuffer(ABuffer), FSize(ASize), FEntities(DeclaredEntities(ADocument)) {}

    void Read() {
        bool rootSeen = false;
        for (pugi::xml_node node = FDocument.first_child(); node;) {
            if (node.parent() == FDocument) ReadTopLevel(node, rootSeen);
            if (node.type() == pugi::node_element)
                ReadElement(node);
            else if (node.type() == pugi::node_pcdata)
                ReadText(node);
            else if (node.type() == pugi::node_cdata)
                ReadCData(node);
            // The next node in document order.
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            while (node && !node.next_sibling()) node = node.parent();
            if (node) node = node.next_sibling();
        }
        if (!rootSeen) RaiseFault("No document element found", FSize);
    }

private:
    std::size_t OffsetOf(const char* AText) const { return static_cast<std::size_t>(AText - FBuffer); }

    void ReadTopLevel(pugi::xml_node ANode, bool& ARootSeen) {
        switch (ANode.type()) {
            case pugi::node_element:
                if (ARootSeen) RaiseFault("Extra content at the end of the document", OffsetOf(ANode.name()) - 1);
                ARootSeen = true;
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
            case pugi::node_doctype:
                if (ARootSeen) RaiseFault("Extra content at the end of the document", OffsetOf(ANode.value()));
                if (ANode.type() != pugi::node_doctype)
                    RaiseFault("Start tag expected, '<' not found", OffsetOf(ANode.value()));
                break;
            case pugi::node_declaration:
                if (ANode != FDocument.first_child())
                    RaiseFault("XML declaration allowed only at the start of the document", OffsetOf(ANode.name()) - 2);
                break;
            default: break;
        }
    }

    void ReadElement(pugi::xml_node AElement) {
        CheckPrefix(AElement, AElement.name(), nullptr);
        FSeenNames.clear();
        for (pugi::xml_attribute attribute : AElement.attributes()) {
            const std::string_view name = attribute.name();
            const char* value = attribute.value();
            const std::size_t rawLength = std::strlen(value);
            // Past the closing quote, where the checkers stand when they see it.
            if (!FSeenNames.insert(name).second)
                RaiseFault("Attribute " + std::string(name) + " redefined", OffsetOf(value) + rawLength + 1);
            CheckPrefix(AElement, attribute.name(), &attribute);
            if (Decode(value, true)) attribute.set_value(FDecoded.data(), FDecoded.size());
            const std::string_view read = FDecoded.empty() && !FChanged ? std::string_view(value, rawLength) : FDecoded;
            const std::size_t written = XmlEscapedLength(read);
            if (written > MaxXmlAttributeLength)
                RaiseFault(std::string(name) + " is " + std::to_string(written) +
                               " bytes long as saved; an XML value may hold " + std::to_string(MaxXmlAttributeLength),
                           OffsetOf(value));
        }
    }

    void ReadText(pugi::xml_node ANode) {
        if (Decode(ANode.value(), false)) ANode.set_value(FDecoded.data(), FDecoded.size());
    }

    // Only line ends are decoded in a CDATA section.
    void ReadCData(pugi::xml_node ANode) {
        const std::string_view text = ANode.value();
        if (text.find('\r') == std::string_view::npos) return;
        std::string decoded;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\r')
                decoded.push_back(text[i]);
            else if (i + 1 >= text.size() || text[i + 1] != '\n')
                decoded.push_back('\n');
        }
        ANode.set_value(decoded.data(), decoded.size());
    }

    // "x:a" needs xmlns:x on the element or one of its ancestors (xml: and xmlns: need none).
    void CheckPrefix(pugi::xml_node AElement, std::string_view AName, const pugi::xml_attribute* AAttribute) {
        const std::size_t colon = AName.find(':');
        if (colon == std::string_view::npos) return;
        const std::string prefix(AName.substr(0, colon));
        if (prefix == "xml" || prefix == "xmlns") return;
        const std::string declaration = "xmlns:" + prefix;
        for (pugi::xml_node scope = AElement; scope && scope.type() == pugi::node_element; scope = scope.parent())
            if (scope.attribute(declaration.c_str())) return;
        if (AAttribute == nullptr)
            RaiseFault("Namespace prefix " + prefix + " on " + std::string(AName.substr(colon + 1)) + " is not defined",
                       OffsetOf(AElement.name()) + AName.size());
        RaiseFault("Namespace prefix " + prefix + " for " + std::string(AName.substr(colon + 1)) + " on " +
                       AElement.name() + " is not defined",
                   OffsetOf(AAttribute->value()));
    }

    // Decodes the raw value AValue into FDecoded; false (FDecoded empty) when it reads as it
    // stands. Attribute values have their blanks made spaces; text may not hold "]]>".
    bool Decode(const char* AValue, bool AAttribute) {
        FDecoded.clear();
        FChanged = false;
        const char* from = AValue;  // start of the run not yet copied
        const auto flush = [&](const char* AUpTo) {
            if (!FChanged) FDecoded.reserve(std::strlen(AValue));
            FChanged = true;
            FDecoded.append(from, AUpTo);
        };
        for (const char* at = AValue; *at != '\0';) {
            const char c = *at;
            if (c == '<' && AAttribute) RaiseFault("Unescaped '<' not allowed in attributes values", OffsetOf(at));
            if (c == '>' && !AAttribute && at - AValue >= 2 && at[-1] == ']' && at[-2] == ']')
                RaiseFault("Sequence ']]>' not allowed in content", OffsetOf(at - 2));
            if (c == '\r' || (AAttribute && (c == '\n' || c == '\t'))) {
                flush(at);
                FDecoded.push_back(AAttribute ? ' ' : '\n');
                at += c == '\r' && at[1] == '\n' ? 2 : 1;
                from = at;
                continue;
            }
            if (c != '&') {
                ++at;
                continue;
            }
            flush(at);
            at = AppendReference(at);
            from = at;
        }
        if (FChanged) FDecoded.append(from);
        return FChanged;
    }

    // Appends what the reference at AAt ("&amp;", "&#233;", "&#x1;", "&e;") stands for and
    // returns the position past it.
    const char* AppendReference(const char* AAt) {
        const char* at = AAt + 1;
        if (*at == '#') {
            const bool hex = at[1] == 'x';
            at += hex ? 2 : 1;
            uint32_t value = 0;
            const char* digits = at;
            for (;; ++at) {
                const int digit = plat::HexDigitValue(*at);
                if (digit < 0 || digit >= (hex ? 16 : 10)) break;
                value = std::min<uint32_t>(value * (hex ? 16 : 10) + static_cast<uint32_t>(digit), 0x110000);
            }
            if (at == digits || *at != ';')
                RaiseFault(
                    hex ? "xmlParseCharRef: invalid hexadecimal value" : "xmlParseCharRef: invalid decimal value",
                    OffsetOf(at));
            ++at;
            // Controls are allowed: the model's texts may hold them, and they are saved as
            // references ("a\x01b" => "a&#01;b").
            if (value >= 0x110000 || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF)
                RaiseFault(Format("xmlParseCharRef: invalid xmlChar value %u", value), OffsetOf(at));
            plat::AppendUtf8(FDecoded, value);
            return at;
        }
        const char* name = at;
        while (IsNameByte(*at)) ++at;
        const std::string_view entity(name, static_cast<std::size_t>(at - name));
        if (entity.empty() || std::isdigit(static_cast<unsigned char>(entity[0])) || entity[0] == '-' ||
            entity[0] == '.')
            RaiseFault("xmlParseEntityRef: no name", OffsetOf(name));
        if (*at != ';') RaiseFault("EntityRef: expecting ';'", OffsetOf(at));
        ++at;
        static constexpr std::pair<std::string_view, char> kPredefined[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
        for (const auto& [predefined, character] : kPredefined) {
            if (entity == predefined) {
                FDecoded.push_back(character);
                return at;
            }
        }
        if (std::find(FEntities.begin(), FEntities.end(), entity) == FEntities.end())
            RaiseFault("Entity '" + std::string(entity) + "' not defined", OffsetOf(at));
        FDecoded.append(AAt, at);  // kept as its reference, never expanded
        return at;
    }

    pugi::xml_document& FDocument;
    const char* FBuffer;
    std::size_t FSize;
    std::vector<std::string> FEntities;
    std::unordered_set<std::string_view> FSeenNames;
    std::string FDecoded;
    bool FChanged = false;
};

// Line and column (from 1; the column in characters) of the byte AOffset of AText.
void LineAndColumn(std::string_view AText, std::size_t AOffset, int& ALine, int& AColumn) {
    AOffset = std::min(AOffset, AText.size());
    const std::string_view before = AText.substr(0, AOffset);
    ALine = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    const std::string_view line = before.substr(lineStart);
    AColumn = 1 + static_cast<int>(std::count_if(
                      line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Reads AText into ADocument; a fault raises EXmlParseError naming AFileName (when
// given), the line and the column, and leaves ADocument empty.
void LoadXmlFromText(pugi::xml_document& ADocument, std::string AText, const std::string& AFileName) {
    ADocument.reset();
    std::string& text = AText;
    try {
        DocumentInUtf8(text);
        // pugixml reads in place from a buffer the document owns, so that the values it
        // leaves undecoded point into the text as it was.
        const std::size_t size = text.size();
        auto* buffer = static_cast<char*>(pugi::get_memory_allocation_function()(size + 1));
        if (buffer == nullptr) throw std::bad_alloc();
        std::memcpy(buffer, text.data(), size);
        buffer[size] = '\0';
        const pugi::xml_parse_result result =
            ADocument.load_buffer_inplace_own(buffer, size, kReadOptions, pugi::encoding_utf8);
        if (!result) RaiseFault(result.description(), static_cast<std::size_t>(result.offset));
        TDocumentReader(ADocument, buffer, size).Read();
    } catch (const TXmlFault& fault) {
        ADocument.reset();
        int line, column;
        LineAndColumn(text, fault.Offset, line, column);
        throw EXmlParseError(fault.Description, static_cast<std::ptrdiff_t>(fault.Offset), line, column,
                             AFileName.empty() ? AFileName : FullPath(AFileName));
    } catch (...) {
        ADocument.reset();
        throw;
    }
}

// ---- saving -------------------------------------------------------------------

// "U+0000" for the first character of AText that no saved document carries back:
// NUL (pugixml keeps texts NUL-terminated, so "A\0B" would be saved as "A"), and
// U+FFFE and U+FFFF, which XML 1.0 forbids and the well-formedness check refuses. A
// byte that does not belong to a UTF-8 sequence (surrogates and overlong forms
// included) gives "byte 0xC0". Nothing when every character travels.
std::optional<std::string> FirstUncarriedCharacter(std::string_view AText) {
    const auto hex = [](unsigned long AValue, int ADigits) {
        char text[16];
        std::snprintf(text, sizeof text, "%0*lX", ADigits, AValue);
        return std::string(text);
    };
    for (std::size_t i = 0; i < AText.size();) {
        const auto lead = static_cast<unsigned char>(AText[i]);
        if (lead == 0) return "U+0000";
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = plat::Utf8SequenceLength(AText, i);
        if (length == 0) return "byte 0x" + hex(lead, 2);
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
        if (length == 3 && lead == 0xEF && static_cast<unsigned char>(AText[i + 1]) == 0xBF &&
            static_cast<unsigned char>(AText[i + 2]) >= 0xBE) {
            return "U+" + hex(0xFFC0 | (static_cast<unsigned char>(AText[i + 2]) & 0x3F), 4);
        }
        i += length;
    }
    return std::nullopt;
}

}  // namespace

EXmlParseError::EXmlParseError(const std::string& ADescription, std::ptrdiff_t AOffset, int ALine, int AColumn,
                               const std::string& AFileName)
    : Exception("XML parse error" + (AFileName.empty() ? std::string() : " in \"" + AFileName + "\"") + " at line " +
                std::to_string(ALine) + ", column " + std::to_string(AColumn) + ": " + ADescription),
      FDescription(ADescription),
      FOffset(AOffset),
      FLine(ALine),
      FColumn(AColumn) {}

std::size_t XmlEscapedLength(std::string_view AValue) {
    std::size_t length = AValue.size();
    for (const char c : AValue) {
        switch (c) {
            case '&': length += 4; break;  // &amp;
            case '<': length += 3; break;  // &lt;
            case '"': length += 5; break;  // &quot;
            default:
                if (static_cast<unsigned char>(c) < 0x20) length += 4;  // &#09;
                break;
        }
    }
    return length;
}

pugi::xml_node NewXmlDocument(pugi::xml_document& ADocument, const char* ARootName) {
    ADocument.reset();
    pugi::xml_node declaration = ADocument.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("utf-8");
    return ADocument.append_child(ARootName);
}

void LoadXmlFromStream(pugi::xml_document& ADocument, std::istream& AStream) {
    AStream.clear();
    AStream.seekg(0);
    std::string text{std::istreambuf_iterator<char>(AStream), std::istreambuf_iterator<char>()};
    LoadXmlFromText(ADocument, std::move(text), {});
}

void SaveXmlToStream(const pugi::xml_document& ADocument, std::ostream& AStream) {
    const std::string text = DocumentText(ADocument);
    AStream.clear();
    AStream.seekp(0);
    AStream.write(text.data(), static_cast<std::streamsize>(text.size()));
    AStream.flush();
    if (!AStream) RaiseWriteError();
}

void LoadXmlFromFile(pugi::xml_document& ADocument, const std::string& AFileName) {
    errno = 0;
    TFileHandle file(std::fopen(AFileName.c_str(), "rb"));
    if (!file) RaiseFileError("open", AFileName, errno);
    std::string text;
    char buffer[65536];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, count);
    // A folder opens but cannot be read: "Cannot open file "/data". Is a directory".
    if (std::ferror(file.get())) RaiseFileError("open", AFileName, errno);
    LoadXmlFromText(ADocument, std::move(text), AFileName);
}

void ReplaceXmlFile(const pugi::xml_document& ADocument, const std::string& AFileName) {
    ReplaceFileText(DocumentText(ADocument), AFileName);
}

void ReplaceXmlFile(const std::function<void(pugi::xml_document&)>& ABuild, const std::string& AFileName) {
    pugi::xml_document document;
    try {
        ABuild(document);
    } catch (const EFileStreamError&) {
        throw;
    } catch (const Exception& error) {
        throw EFileStreamError("Cannot create file \"" + FullPath(AFileName) + "\". " + error.what());
    }
    ReplaceXmlFile(document, AFileName);
}

void ReplaceFileText(const std::string& AText, const std::string& AFileName) {
    // Owner-only whatever the umask: a configuration holds a user name and its password.
    if (const int error = plat::ReplaceFileContent(AFileName, AText, plat::kOwnerOnlyFileMode))
        RaiseFileError("create", AFileName, error);
}

void AddXmlAttribute(pugi::xml_node ANode, const char* AName, std::string_view AValue) {
    if (const std::size_t written = XmlEscapedLength(AValue); written > MaxXmlAttributeLength) {
        throw Exception(std::string(AName) + " is " + std::to_string(written) +
                        " bytes long as saved; an XML value may hold " + std::to_string(MaxXmlAttributeLength));
    }
    if (const std::optional<std::string> character = FirstUncarriedCharacter(AValue)) {
        throw Exception(std::string(AName) + " holds " + *character + ", which an XML file cannot carry");
    }
    ANode.append_attribute(AName).set_value(AValue.data(), AValue.size());
}

void AddXmlAttribute(pugi::xml_node ANode, const char* AName, int64_t AValue) {
    ANode.append_attribute(AName).set_value(static_cast<long long>(AValue));
}

std::optional<std::string> XmlAttributeText(pugi::xml_node ANode, const char* AName) {
    const pugi::xml_attribute attribute = ANode.attribute(AName);
    if (!attribute) return std::nullopt;
    return std::string(attribute.value());
}
