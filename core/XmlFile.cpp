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
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Format.h"
#include "core/XmlSyntax.h"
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
// while the values are decoded: a declaration out of its place or of the wrong form, two
// DOCTYPEs or a malformed one (core/XmlSyntax.h), a second root element or text beside the
// root, a name that is no XML name, an attribute given twice (also under two prefixes of
// one namespace), a raw '<' in an attribute value, a reference to an entity that is not
// predefined, a namespace prefix that is not bound or bound wrongly, a comment holding
// "--", a character XML does not allow, bytes that are not UTF-8. A declared 8-bit
// encoding (pugixml knows Latin-1 only) and UTF-16 and UTF-32 are turned into UTF-8
// before the read. Entities are never fetched or expanded, and no attribute default is
// supplied: a DOCTYPE that declares either is refused. The descriptions are mostly those
// of the common XML checkers ("Attribute x redefined").

// pugixml reads documents of several root elements and document-level text when asked
// to, so that they can be named rather than silently dropped. Comments and processing
// instructions are read to be checked, then taken out of the document, whose readers
// take every child of an element for a record.
constexpr unsigned kReadOptions = (pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype |
                                   pugi::parse_fragment | pugi::parse_comments | pugi::parse_pi) &
                                  ~(pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute);

using xmlsyntax::RaiseFault;
using xmlsyntax::TXmlFault;

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// The forms of Unicode by the names a document may declare. UTF-8 is read as it is;
// UTF-16 and UTF-32 are told by the first bytes, which the declared name must agree
// with; any other name of the family (UTF-7, UTF-EBCDIC) is refused, as its bytes need
// not keep the markup's ASCII as ASCII.
enum class TUnicodeForm { NotUnicode, Utf8, Utf16, Utf32, Unread };

TUnicodeForm UnicodeFormOf(std::string_view AName) {
    static constexpr std::string_view kUtf16[] = {"UTF-16",  "UTF-16LE", "UTF-16BE",       "UCS-2",
                                                  "UCS-2LE", "UCS-2BE",  "ISO-10646-UCS-2"};
    static constexpr std::string_view kUtf32[] = {"UTF-32",  "UTF-32LE", "UTF-32BE",       "UCS-4",
                                                  "UCS-4LE", "UCS-4BE",  "ISO-10646-UCS-4"};
    const auto named = [&](const auto& ANames) {
        return std::any_of(std::begin(ANames), std::end(ANames),
                           [&](std::string_view AKnown) { return plat::EqualsNoCase(AName, AKnown); });
    };
    if (plat::EqualsNoCase(AName, "UTF-8") || plat::EqualsNoCase(AName, "UTF8")) return TUnicodeForm::Utf8;
    if (named(kUtf16)) return TUnicodeForm::Utf16;
    if (named(kUtf32)) return TUnicodeForm::Utf32;
    if (plat::StartsWithNoCase(AName, "UTF") || plat::StartsWithNoCase(AName, "UCS") ||
        plat::StartsWithNoCase(AName, "ISO-10646"))
        return TUnicodeForm::Unread;
    return TUnicodeForm::NotUnicode;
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

// Turns AText from AEncoding into UTF-8 without a byte-order mark. A byte that does not
// decode is reported where it stands: the text is cut there, so that the fault's line
// and column count what decoded before it. ADeclaration is the declaration as it was read
// in ASCII, which the decoded text must begin with: a set that does not keep ASCII as it
// is (EBCDIC) cannot have written it.
void DecodeDocument(std::string& AText, const std::string& AEncoding, std::size_t ANameOffset,
                    std::string_view ADeclaration) {
    plat::TDecodedText decoded = plat::DecodeToUtf8(AText, AEncoding);
    if (decoded.Outcome == plat::TDecodedText::TOutcome::UnknownEncoding)
        RaiseFault("Unsupported encoding " + AEncoding, ANameOffset);
    if (!decoded.Text.starts_with(ADeclaration))
        RaiseFault("Unsupported encoding " + AEncoding + ": the declaration does not read as written", ANameOffset);
    AText = std::move(decoded.Text);
    if (AText.starts_with(kUtf8Bom)) AText.erase(0, kUtf8Bom.size());
    if (decoded.Outcome == plat::TDecodedText::TOutcome::Malformed)
        RaiseFault("Input is not proper " + AEncoding, AText.size());
}

// Turns the document into UTF-8 without a byte-order mark, checks its declaration and its
// characters, and tells whether it has a declaration. An encoding is taken from the first
// bytes (a byte-order mark, UTF-16 or UTF-32) or else from the declaration; a declared
// name that the bytes belie, or that is not converted, is refused by its name.
bool DocumentInUtf8(std::string& AText) {
    if (const char* wide = WideEncodingOf(AText)) {
        DecodeDocument(AText, wide, 0, {});
        const std::optional<xmlsyntax::TXmlDeclaration> declaration = xmlsyntax::ReadDeclaration(AText);
        const TUnicodeForm form =
            std::string_view(wide).starts_with("UTF-16") ? TUnicodeForm::Utf16 : TUnicodeForm::Utf32;
        if (declaration && !declaration->Encoding.empty() && UnicodeFormOf(declaration->Encoding) != form)
            RaiseFault("Document labelled " + std::string(declaration->Encoding) + " but written in " + wide,
                       declaration->EncodingOffset);
        CheckCharacters(AText, false);
        return declaration.has_value();
    }
    const bool marked = AText.starts_with(kUtf8Bom);
    if (marked) AText.erase(0, kUtf8Bom.size());
    const std::optional<xmlsyntax::TXmlDeclaration> declaration = xmlsyntax::ReadDeclaration(AText);
    const std::string encoding = declaration ? std::string(declaration->Encoding) : std::string();
    const TUnicodeForm form = UnicodeFormOf(encoding);
    if (encoding.empty() || form == TUnicodeForm::Utf8) {
        CheckCharacters(AText, true);
        return declaration.has_value();
    }
    const std::size_t nameOffset = declaration->EncodingOffset;
    if (form == TUnicodeForm::Unread) RaiseFault("Unsupported encoding " + encoding, nameOffset);
    if (marked) RaiseFault("Document labelled " + encoding + " but marked as UTF-8 by its byte-order mark", nameOffset);
    if (form != TUnicodeForm::NotUnicode)
        RaiseFault("Document labelled " + encoding + " but not written in it", nameOffset);
    const std::string written = AText.substr(0, AText.find("?>") + 2);
    DecodeDocument(AText, encoding, nameOffset, written);
    CheckCharacters(AText, false);
    return true;
}

bool IsNameByte(char AChar) {
    const auto c = static_cast<unsigned char>(AChar);
    return std::isalnum(c) || c == '_' || c == ':' || c == '.' || c == '-' || c >= 0x80;
}

// Reads the document pugixml has built over its buffer: checks what pugixml does not and
// decodes each value (references, line ends, blanks in attribute values) as XML reads it.
// The namespace prefixes in scope are kept as a stack for each prefix, so that a name is
// looked up at once, however deep it stands.
class TDocumentReader {
public:
    // AText is the document's UTF-8 text as it was before pugixml read it in place into
    // ABuffer; ADeclared tells whether it opens with a declaration.
    TDocumentReader(pugi::xml_document& ADocument, std::string_view AText, const char* ABuffer, bool ADeclared)
        : FDocument(ADocument), FText(AText), FBuffer(ABuffer), FDeclared(ADeclared) {}

    void Read() {
        bool rootSeen = false, doctypeSeen = false;
        std::vector<pugi::xml_node> asides;  // comments and processing instructions, taken out when read
        for (pugi::xml_node node = FDocument.first_child(); node;) {
            if (node.parent() == FDocument) ReadTopLevel(node, rootSeen, doctypeSeen);
            switch (node.type()) {
                case pugi::node_element: ReadElement(node); break;
                case pugi::node_pcdata: ReadText(node); break;
                case pugi::node_cdata: ReadCData(node); break;
                case pugi::node_comment:
                    ReadComment(node);
                    asides.push_back(node);
                    break;
                case pugi::node_pi:
                    ReadProcessingInstruction(node);
                    asides.push_back(node);
                    break;
                default: break;
            }
            // The next node in document order, leaving the node and each ancestor it ends.
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            for (;;) {
                if (node.type() == pugi::node_element) LeaveElement();
                if (node.next_sibling()) {
                    node = node.next_sibling();
                    break;
                }
                node = node.parent();
                if (node == FDocument) {
                    node = pugi::xml_node();
                    break;
                }
            }
        }
        if (!rootSeen) RaiseFault("No document element found", FText.size());
        for (const pugi::xml_node aside : asides) aside.parent().remove_child(aside);
    }

private:
    std::size_t OffsetOf(const char* AText) const { return static_cast<std::size_t>(AText - FBuffer); }

    void ReadTopLevel(pugi::xml_node ANode, bool& ARootSeen, bool& ADoctypeSeen) {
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
                if (ADoctypeSeen) RaiseFault("A document has one DOCTYPE only", OffsetOf(ANode.value()));
                ADoctypeSeen = true;
                xmlsyntax::CheckDoctype(FText, OffsetOf(ANode.value()),
                                        OffsetOf(ANode.value()) + std::strlen(ANode.value()));
                break;
            case pugi::node_declaration:
                // pugixml takes "<?XML ...?>" for a declaration too.
                if (xmlsyntax::IsReservedTarget(ANode.name()) && std::string_view(ANode.name()) != "xml")
                    ReservedTarget(ANode);
                if (!FDeclared || OffsetOf(ANode.name()) != 2)
                    RaiseFault("XML declaration allowed only at the start of the document", OffsetOf(ANode.name()) - 2);
                break;
            default: break;
        }
    }

    [[noreturn]] void ReservedTarget(pugi::xml_node ANode) {
        RaiseFault("Processing instruction target " + std::string(ANode.name()) + " is reserved",
                   OffsetOf(ANode.name()));
    }

    void ReadComment(pugi::xml_node ANode) {
        const std::string_view text = ANode.value();
        std::size_t hyphens = text.find("--");
        // "<!-- a --->" ends in a third hyphen.
        if (hyphens == std::string_view::npos && text.ends_with('-')) hyphens = text.size() - 1;
        if (hyphens != std::string_view::npos)
            RaiseFault("Double hyphen within comment", OffsetOf(ANode.value()) + hyphens);
    }

    void ReadProcessingInstruction(pugi::xml_node ANode) {
        if (!xmlsyntax::IsName(ANode.name()))
            RaiseFault("Processing instruction target " + std::string(ANode.name()) + " is not an XML name",
                       OffsetOf(ANode.name()));
        if (xmlsyntax::IsReservedTarget(ANode.name())) ReservedTarget(ANode);
    }

    // A name of the document that XML 1.0 and its namespaces allow: an XML name with at
    // most one colon, between a prefix and a local name. pugixml reads a name of ASCII
    // only as XML does (letters, digits, '_', ':', '.' and '-', and no digit, '.' or '-'
    // first), so only a name holding other characters is looked at whole.
    void CheckName(const char* AWhat, std::string_view AName, std::size_t AOffset) {
        if (plat::AsciiRunLength(AName) != AName.size() && !xmlsyntax::IsName(AName))
            RaiseFault(std::string(AWhat) + " name \"" + std::string(AName) + "\" is not an XML name", AOffset);
        const std::size_t colon = AName.find(':');
        if (colon != std::string_view::npos && (colon == 0 || AName.find(':', colon + 1) != std::string_view::npos ||
                                                !xmlsyntax::IsName(AName.substr(colon + 1))))
            RaiseFault(std::string(AWhat) + " name \"" + std::string(AName) +
                           "\" is not a qualified name: a colon may only join a prefix to a local name",
                       AOffset);
    }

    void ReadElement(pugi::xml_node AElement) {
        CheckName("Element", AElement.name(), OffsetOf(AElement.name()));
        FScopes.push_back(FBoundPrefixes.size());
        FSeenNames.clear();
        bool prefixed = false;
        for (pugi::xml_attribute attribute : AElement.attributes()) {
            const std::string_view name = attribute.name();
            CheckName("Attribute", name, OffsetOf(attribute.name()));
            const char* value = attribute.value();
            const std::size_t rawLength = std::strlen(value);
            // Past the closing quote, where the checkers stand when they see it.
            if (!FSeenNames.insert(name).second)
                RaiseFault("Attribute " + std::string(name) + " redefined", OffsetOf(value) + rawLength + 1);
            if (Decode(value, true)) attribute.set_value(FDecoded.data(), FDecoded.size());
            const std::string_view read = FDecoded.empty() && !FChanged ? std::string_view(value, rawLength) : FDecoded;
            const std::size_t written = XmlEscapedLength(read);
            if (written > MaxXmlAttributeLength)
                RaiseFault(std::string(name) + " is " + std::to_string(written) +
                               " bytes long as saved; an XML value may hold " + std::to_string(MaxXmlAttributeLength),
                           OffsetOf(value));
            if (name.starts_with("xmlns:"))
                Bind(name.substr(6), attribute);
            else if (name == "xmlns")
                CheckDefaultNamespace(attribute);
            else
                prefixed = prefixed || name.find(':') != std::string_view::npos;
        }
        CheckElementPrefix(AElement);
        if (prefixed) CheckAttributePrefixes(AElement);
    }

    // xmlns:p="u" binds p to u for the element and what it holds.
    void Bind(std::string_view APrefix, pugi::xml_attribute AAttribute) {
        const std::string_view name = AAttribute.value();
        const std::string prefix(APrefix);
        const std::size_t at = OffsetOf(AAttribute.name());
        if (APrefix == "xmlns") RaiseFault("The prefix xmlns is bound by XML itself and cannot be declared", at);
        if (name.empty()) RaiseFault("xmlns:" + prefix + " is empty: a namespace prefix cannot be undeclared", at);
        if (APrefix == "xml") {
            if (name != kXmlNamespace)
                RaiseFault("The prefix xml can be bound to " + std::string(kXmlNamespace) + " only", at);
            return;
        }
        if (name == kXmlNamespace || name == kXmlnsNamespace)
            RaiseFault("The namespace " + std::string(name) + " is reserved and cannot be bound to " + prefix, at);
        FBindings[APrefix].push_back(name);
        FBoundPrefixes.push_back(APrefix);
    }

    void CheckDefaultNamespace(pugi::xml_attribute AAttribute) {
        const std::string_view name = AAttribute.value();
        if (name == kXmlNamespace || name == kXmlnsNamespace)
            RaiseFault("The namespace " + std::string(name) + " is reserved and cannot be the default",
                       OffsetOf(AAttribute.name()));
    }

    // Takes back what the element being left bound.
    void LeaveElement() {
        const std::size_t kept = FScopes.back();
        FScopes.pop_back();
        while (FBoundPrefixes.size() > kept) {
            FBindings.find(FBoundPrefixes.back())->second.pop_back();
            FBoundPrefixes.pop_back();
        }
    }

    // The namespace a prefix stands for where the reader is; nothing when it is not bound.
    std::optional<std::string_view> NamespaceOf(std::string_view APrefix) const {
        if (APrefix == "xml") return kXmlNamespace;
        const auto bound = FBindings.find(APrefix);
        if (bound == FBindings.end() || bound->second.empty()) return std::nullopt;
        return bound->second.back();
    }

    // "x:a" needs xmlns:x on the element or one of its ancestors (xml: needs none).
    void CheckElementPrefix(pugi::xml_node AElement) {
        const std::string_view name = AElement.name();
        const std::size_t colon = name.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view prefix = name.substr(0, colon);
        if (prefix == "xmlns")
            RaiseFault("Element name " + std::string(name) + " uses the reserved prefix xmlns",
                       OffsetOf(AElement.name()));
        if (!NamespaceOf(prefix))
            RaiseFault("Namespace prefix " + std::string(prefix) + " on " + std::string(name.substr(colon + 1)) +
                           " is not defined",
                       OffsetOf(AElement.name()) + name.size());
    }

    // Each prefixed attribute's prefix is bound, and no two name one attribute: p:x and q:x
    // are the same when p and q are bound to one namespace.
    void CheckAttributePrefixes(pugi::xml_node AElement) {
        FExpandedNames.clear();
        for (const pugi::xml_attribute attribute : AElement.attributes()) {
            const std::string_view name = attribute.name();
            const std::size_t colon = name.find(':');
            if (colon == std::string_view::npos || name.starts_with("xmlns:")) continue;
            const std::string_view prefix = name.substr(0, colon), local = name.substr(colon + 1);
            const std::optional<std::string_view> space = NamespaceOf(prefix);
            if (!space)
                RaiseFault("Namespace prefix " + std::string(prefix) + " for " + std::string(local) + " on " +
                               AElement.name() + " is not defined",
                           OffsetOf(attribute.value()));
            std::string expanded(local);
            expanded.push_back('\0');  // no name or namespace holds one
            expanded.append(*space);
            const auto [other, fresh] = FExpandedNames.emplace(std::move(expanded), name);
            if (!fresh)
                RaiseFault("Attribute " + std::string(name) + " redefined: " + std::string(other->second) +
                               " names it too, both prefixes standing for " + std::string(*space),
                           OffsetOf(attribute.value()) + std::strlen(attribute.value()) + 1);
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

    // Appends what the reference at AAt ("&amp;", "&#233;", "&#x1;") stands for and returns
    // the position past it. No entity but the five predefined ones is known: a document that
    // declares any is refused with its DOCTYPE.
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
            // Controls but NUL are allowed: the model's texts may hold them, and they are
            // saved as references ("a\x01b" => "a&#01;b"). NUL would end the value.
            if (value == 0 || value >= 0x110000 || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE ||
                value == 0xFFFF)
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
        RaiseFault("Entity '" + std::string(entity) + "' not defined", OffsetOf(at));
    }

    pugi::xml_document& FDocument;
    std::string_view FText;
    const char* FBuffer;
    bool FDeclared;
    std::unordered_set<std::string_view> FSeenNames;
    // The namespaces bound to each prefix, innermost last; the prefixes in the order they
    // were bound, and where each open element's own begin.
    std::unordered_map<std::string_view, std::vector<std::string_view>> FBindings;
    std::vector<std::string_view> FBoundPrefixes;
    std::vector<std::size_t> FScopes;
    std::unordered_map<std::string, std::string_view> FExpandedNames;
    std::string FDecoded;
    bool FChanged = false;
};

// pugixml's fault, in its words but where it takes any "<?xml" (in any case) for a
// declaration: there the reason is named.
[[noreturn]] void RaiseParseFault(std::string_view AText, const pugi::xml_parse_result& AResult) {
    const auto offset = static_cast<std::size_t>(AResult.offset);
    if (AResult.status == pugi::status_bad_pi || AResult.status == pugi::status_bad_attribute) {
        const std::size_t open = AText.substr(0, offset + 1).rfind("<?");
        if (open != std::string_view::npos && AText.substr(open, offset - open).find('>') == std::string_view::npos) {
            std::size_t end = open + 2;
            while (end < AText.size() && IsNameByte(AText[end])) ++end;
            const std::string_view target = AText.substr(open + 2, end - open - 2);
            if (target == "xml") RaiseFault("XML declaration allowed only at the start of the document", open);
            if (xmlsyntax::IsReservedTarget(target))
                RaiseFault("Processing instruction target " + std::string(target) + " is reserved", open + 2);
        }
    }
    RaiseFault(AResult.description(), offset);
}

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
        const bool declared = DocumentInUtf8(text);
        // pugixml reads in place from a buffer the document owns, so that the values it
        // leaves undecoded point into the text as it was.
        const std::size_t size = text.size();
        auto* buffer = static_cast<char*>(pugi::get_memory_allocation_function()(size + 1));
        if (buffer == nullptr) throw std::bad_alloc();
        std::memcpy(buffer, text.data(), size);
        buffer[size] = '\0';
        const pugi::xml_parse_result result =
            ADocument.load_buffer_inplace_own(buffer, size, kReadOptions, pugi::encoding_utf8);
        if (!result) RaiseParseFault(text, result);
        TDocumentReader(ADocument, text, buffer, declared).Read();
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

void CheckUtf8Value(const char* AName, std::string_view AValue) {
    for (std::size_t i = 0; i < AValue.size();) {
        const std::size_t length = plat::Utf8SequenceLength(AValue, i);
        if (length == 0)
            throw Exception(Format("%s holds byte 0x%.2X, which is not UTF-8", std::string(AName),
                                   static_cast<unsigned>(static_cast<unsigned char>(AValue[i]))));
        i += length;
    }
}

std::optional<std::string> XmlAttributeText(pugi::xml_node ANode, const char* AName) {
    const pugi::xml_attribute attribute = ANode.attribute(AName);
    if (!attribute) return std::nullopt;
    return std::string(attribute.value());
}
