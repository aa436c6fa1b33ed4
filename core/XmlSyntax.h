#pragma once
// The pieces of XML syntax that pugixml reads without checking them, for the document
// reader of core/XmlFile.cpp: names, the XML declaration and the document type
// declaration. Texts are UTF-8 (or, for the declaration, any encoding that keeps ASCII);
// a fault raises TXmlFault with its description and its byte offset in the document.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace xmlsyntax {

struct TXmlFault {
    std::string Description;
    std::size_t Offset;
};

[[noreturn]] void RaiseFault(std::string ADescription, std::size_t AOffset);

// Whether AName is an XML name (the rules of XML 1.0, fifth edition):
//   "a", "_x.1", "caf\xC3\xA9", "p:a", ":"  are       "", "1a", "-a", "a\xC3\x97" (a×b)  are not
bool IsName(std::string_view AName);

// The XML declaration that opens AText: "<?xml" and a blank. A document that begins
// otherwise ("<R>", "<?xml-stylesheet href='a'?>", " <?xml ...") has none. The
// declaration is checked whole: version "1." and digits first, then an encoding name
// ([A-Za-z][A-Za-z0-9._-]*) and standalone "yes" or "no", each optional and in that
// order, separated by blanks, and "?>":
//   <?xml version="1.0" encoding="KOI8-R"?>  => {Encoding "KOI8-R", at 30}
//   <?xml version="2.0"?>                    => TXmlFault "Unsupported XML version 2.0"
//   <?xml?>                                  => TXmlFault (no version)
struct TXmlDeclaration {
    std::string_view Encoding;  // empty when none is declared
    std::size_t EncodingOffset = 0;
};
std::optional<TXmlDeclaration> ReadDeclaration(std::string_view AText);

// Checks the document type declaration of ADocument whose text, as pugixml keeps it, runs
// from AStart (the name) to AEnd (the closing '>'): the root's name, the external
// identifier, and the internal subset's comments, processing instructions and element
// and notation declarations. Entities are not read, neither declared ones nor parameter
// entity references, and no attribute default is supplied, so a subset that declares
// an entity or an attribute list, or refers to a parameter entity, is refused:
//   <!DOCTYPE R [<!ENTITY co "ACME">]>  => TXmlFault "Entity co is declared in the DOCTYPE; ..."
void CheckDoctype(std::string_view ADocument, std::size_t AStart, std::size_t AEnd);

// Whether APITarget is reserved: "xml" in any case.
bool IsReservedTarget(std::string_view APITarget);

}  // namespace xmlsyntax
