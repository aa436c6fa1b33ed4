#pragma once
// Loading and saving the model's XML documents (message lists, the service
// and console configurations) with pugixml, and the attribute helpers their
// readers and writers share.
//
// A saved document is UTF-8 with its declaration and two blanks of
// indentation per level, attributes in the order they were set:
//   <?xml version="1.0" encoding="utf-8"?>
//   <EventLogMessages>
//     <EventLogMessage MsgClass="" MessageType="4" Category="0" MessageID="4096" LogMessage="" />
//   </EventLogMessages>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "core/Exceptions.h"

// A document that does not parse. The message carries the parser's
// description and the byte offset where it stopped, for example
//   XML parse error at offset 17: Start-end tags mismatch
class EXmlParseError : public Exception {
public:
  EXmlParseError(const std::string& ADescription, std::ptrdiff_t AOffset);
  std::ptrdiff_t Offset() const { return FOffset; }

private:
  std::ptrdiff_t FOffset;
};

// Empties ADocument and gives it the declaration (version "1.0", encoding
// "utf-8") and a root element of the name ARootName, which it returns.
pugi::xml_node NewXmlDocument(pugi::xml_document& ADocument, const char* ARootName);

// Reads the whole stream, from its beginning, into ADocument; the encoding is
// taken from the document itself. Raises EXmlParseError when it does not parse
// (a document without any element does not); ADocument is then left empty.
void LoadXmlFromStream(pugi::xml_document& ADocument, std::istream& AStream);

// Writes ADocument in UTF-8 from the beginning of AStream; bytes of the stream
// beyond the written document stay as they were. Raises EFileStreamError
// "Stream write error" when the stream fails.
void SaveXmlToStream(const pugi::xml_document& ADocument, std::ostream& AStream);

// Reads a file. One that cannot be opened raises EFileStreamError
// "Cannot open file "<full path>". <system error text>".
void LoadXmlFromFile(pugi::xml_document& ADocument, const std::string& AFileName);

// Saves ADocument as AFileName in one rename: the document goes to a file
// beside the old one, which then takes its place with the old file's
// permissions. A write that fails half way (a full disk) leaves the old file
// as it was and removes the unfinished one. The folder must exist; every
// failure names AFileName and its cause:
//   Cannot create file "/data/keep.xml". No space left on device
void ReplaceXmlFile(const pugi::xml_document& ADocument, const std::string& AFileName);
// The same for a text of any kind, written as its bytes are.
void ReplaceFileText(const std::string& AText, const std::string& AFileName);

// The longest attribute value a document may carry, in bytes. The reader's
// well-formedness check (libxml2) refuses values past 10,000,000 bytes as they
// stand in the file, and escaping may make a value six times longer ("&quot;").
constexpr std::size_t MaxXmlAttributeLength = 1'000'000;

// Appends an attribute, also when AValue is empty, so that every field of a
// record is written. A value that no file could carry back is refused before
// anything is written, so that every document saved loads again:
//   "A\0B"           => Exception "LogMessage holds U+0000, which an XML file cannot carry"
//   "\xEF\xBF\xBE"   => the same for U+FFFE (U+FFFF likewise); bytes that are not UTF-8 too
//   1,000,001 bytes  => Exception "CertFile is 1000001 bytes long; an XML value may hold 1000000"
// Control characters below U+0020 are no such value: they travel as character
// references, which the loaders take.
void AddXmlAttribute(pugi::xml_node ANode, const char* AName, std::string_view AValue);
void AddXmlAttribute(pugi::xml_node ANode, const char* AName, int64_t AValue);

// The text of an attribute, or nothing when the element lacks it.
std::optional<std::string> XmlAttributeText(pugi::xml_node ANode, const char* AName);
