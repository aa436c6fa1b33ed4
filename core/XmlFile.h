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
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "core/Exceptions.h"

// A document that is not well-formed XML. The message names the file (when it
// was read from one, by its full path), the line and the column (from 1, in
// characters) of the fault, and what it is:
//   XML parse error in "/home/op/list.xml" at line 3, column 12: Start-end tags mismatch
//   XML parse error at line 1, column 5: Extra content at the end of the document
class EXmlParseError : public Exception {
public:
    EXmlParseError(const std::string& ADescription, std::ptrdiff_t AOffset, int ALine, int AColumn,
                   const std::string& AFileName = {});
    const std::string& Description() const { return FDescription; }
    // The byte offset of the fault in the document's text as UTF-8.
    std::ptrdiff_t Offset() const { return FOffset; }
    int Line() const { return FLine; }
    int Column() const { return FColumn; }

private:
    std::string FDescription;
    std::ptrdiff_t FOffset;
    int FLine;
    int FColumn;
};

// Empties ADocument and gives it the declaration (version "1.0", encoding
// "utf-8") and a root element of the name ARootName, which it returns.
pugi::xml_node NewXmlDocument(pugi::xml_document& ADocument, const char* ARootName);

// Reads the whole stream, from its beginning, into ADocument, in one read; the
// encoding is taken from the document itself (a byte-order mark, UTF-16 or
// UTF-32, or the declared encoding). Raises EXmlParseError when it is not
// well-formed (a document without any element is not); ADocument is then left
// empty. Entities are neither fetched nor expanded: a document whose DOCTYPE
// declares entities or attribute lists is refused, as is a reference to any
// entity but the five predefined ones. Comments and processing instructions are
// checked and left out of ADocument.
void LoadXmlFromStream(pugi::xml_document& ADocument, std::istream& AStream);

// Writes ADocument in UTF-8 from the beginning of AStream; bytes of the stream
// beyond the written document stay as they were. Raises EFileStreamError
// "Stream write error" when the stream fails.
void SaveXmlToStream(const pugi::xml_document& ADocument, std::ostream& AStream);

// Reads a file. One that cannot be opened raises EFileStreamError
// "Cannot open file "<full path>". <system error text>"; one that is not
// well-formed EXmlParseError naming it.
void LoadXmlFromFile(pugi::xml_document& ADocument, const std::string& AFileName);

// Saves ADocument as AFileName in one rename: the document goes to a new file
// beside the old one, which then takes its place with mode 0600 (its owner's
// alone, whatever the umask). A write that fails half way (a full disk) leaves the old file
// as it was and removes the unfinished one. The folder must exist; every
// failure names AFileName and its cause:
//   Cannot create file "/data/keep.xml". No space left on device
void ReplaceXmlFile(const pugi::xml_document& ADocument, const std::string& AFileName);
// The same for the document ABuild makes. A value it refuses (AddXmlAttribute)
// raises EFileStreamError naming the file and the cause, and nothing is written:
//   Cannot create file "/data/keep.xml". Message 3 (class "Login"): LogMessage is 10000006 bytes long as saved; ...
void ReplaceXmlFile(const std::function<void(pugi::xml_document&)>& ABuild, const std::string& AFileName);
// The same for a text of any kind, written as its bytes are.
void ReplaceFileText(const std::string& AText, const std::string& AFileName);

// The longest attribute value a document may carry, in bytes as it is saved,
// escaped ("&quot;" is six). The reader applies the same limit to each value it
// reads, measured as the value would be saved, so that whatever loads can be
// saved again: a value of 10,000,000 characters "x" loads and saves, one of
// 2,000,000 '"' does neither.
constexpr std::size_t MaxXmlAttributeLength = 10'000'000;

// The length of AValue as an attribute value of a saved document: '&' "&amp;",
// '<' "&lt;", '"' "&quot;", controls "&#09;"; every other byte itself.
std::size_t XmlEscapedLength(std::string_view AValue);

// Appends an attribute, also when AValue is empty, so that every field of a
// record is written. A value that no file could carry back is refused before
// anything is written, so that every document saved loads again:
//   "A\0B"           => Exception "LogMessage holds U+0000, which an XML file cannot carry"
//   "\xEF\xBF\xBE"   => the same for U+FFFE (U+FFFF likewise); bytes that are not UTF-8 too
//   10,000,001 bytes => Exception "CertFile is 10000001 bytes long as saved; an XML value may hold 10000000"
// Control characters below U+0020 are no such value: they travel as character
// references, which the loaders take.
void AddXmlAttribute(pugi::xml_node ANode, const char* AName, std::string_view AValue);
void AddXmlAttribute(pugi::xml_node ANode, const char* AName, int64_t AValue);

// For a value a file keeps in another form, as the passwords are kept encrypted, and
// that reads back as UTF-8 text: bytes that are not UTF-8 would read back as U+FFFD,
// so they are refused before anything is written, as AddXmlAttribute refuses them:
//   "\xED\xA0\x80" => Exception "Password holds byte 0xED, which is not UTF-8"
void CheckUtf8Value(const char* AName, std::string_view AValue);

// The text of an attribute, or nothing when the element lacks it.
std::optional<std::string> XmlAttributeText(pugi::xml_node ANode, const char* AName);
