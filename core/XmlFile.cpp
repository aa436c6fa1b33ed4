#include "core/XmlFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <unistd.h>

#include "core/Utf8.h"
#include "platform/SysError.h"
#include "platform/ThreadInfo.h"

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
  void write(const void* AData, std::size_t ASize) override {
    FText.append(static_cast<const char*>(AData), ASize);
  }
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
// pugixml builds the documents the model reads, and its errors are the ones users
// see for the faults it finds. It accepts some documents that are not well formed
// (two root elements, an attribute given twice, an undefined entity, a raw '<' in
// an attribute value) and knows no 8-bit encoding but Latin-1, so libxml2 checks
// every document pugixml accepted, and decodes those declared in another encoding.
// libxml2 runs without network access, without loading external DTDs and without
// substituting entities.

void ParseWithPugi(pugi::xml_document& ADocument, const std::string& AText, pugi::xml_encoding AEncoding) {
  const pugi::xml_parse_result result = ADocument.load_buffer(
      AText.data(), AText.size(), pugi::parse_default | pugi::parse_declaration, AEncoding);
  if (!result) {
    ADocument.reset();
    throw EXmlParseError(result.description(), result.offset);
  }
}

struct TXmlDocFree {
  void operator()(xmlDoc* ADoc) const { xmlFreeDoc(ADoc); }
};
struct TXmlParserFree {
  void operator()(xmlParserCtxt* AContext) const { xmlFreeParserCtxt(AContext); }
};

// The byte offset of libxml2's line and column (both counted from 1) in AText.
std::ptrdiff_t OffsetOf(const std::string& AText, int ALine, int AColumn) {
  std::size_t offset = 0;
  for (int line = 1; line < ALine && offset < AText.size(); ++line) {
    const std::size_t lineBreak = AText.find('\n', offset);
    if (lineBreak == std::string::npos) break;
    offset = lineBreak + 1;
  }
  return static_cast<std::ptrdiff_t>(std::min(AText.size(), offset + static_cast<std::size_t>(std::max(AColumn, 1) - 1)));
}

// The first error of a libxml2 parse: later ones follow from it ("Extra content
// at the end of the document" after a '<' in an attribute value).
struct TFirstXmlError {
  bool Seen = false;
  std::string Description;
  int Line = 0;
  int Column = 0;
};
thread_local TFirstXmlError* GFirstXmlError = nullptr;

void KeepFirstXmlError(void*, xmlError* AError) {
  if (GFirstXmlError == nullptr || GFirstXmlError->Seen || AError == nullptr || AError->level < XML_ERR_ERROR)
    return;
  GFirstXmlError->Seen = true;
  GFirstXmlError->Description = AError->message != nullptr ? AError->message : "Document is not well formed";
  // Its first line says it; the rest shows bytes ("Bytes: 0xE9 0x22 ...").
  GFirstXmlError->Description.erase(std::min(GFirstXmlError->Description.find('\n'),
                                             GFirstXmlError->Description.size()));
  GFirstXmlError->Line = AError->line;
  GFirstXmlError->Column = AError->int2;
}

// UTF-8, UTF-16 and UTF-32 (under any of their names) pugixml reads itself.
bool IsUnicodeEncoding(std::string_view AName) {
  const auto startsWith = [&](std::string_view APrefix) {
    return AName.size() >= APrefix.size() &&
           std::equal(APrefix.begin(), APrefix.end(), AName.begin(),
                      [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); });
  };
  return startsWith("UTF") || startsWith("UCS");
}

// AText converted from the 8-bit encoding AName to UTF-8.
std::string DecodeToUtf8(const std::string& AText, const char* AName) {
  xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler(AName);
  if (handler == nullptr) throw EXmlParseError(std::string("Unsupported encoding ") + AName, 0);
  std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> in(xmlBufferCreateSize(AText.size() + 1), &xmlBufferFree);
  std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> out(xmlBufferCreateSize(AText.size() * 3 + 1), &xmlBufferFree);
  const bool added = in && out && xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(AText.data()),
                                                static_cast<int>(AText.size())) == 0;
  const int written = added ? xmlCharEncInFunc(handler, out.get(), in.get()) : -1;
  xmlCharEncCloseFunc(handler);
  if (written < 0) throw EXmlParseError(std::string("Input is not proper ") + AName, 0);
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(out.get())),
                     static_cast<std::size_t>(xmlBufferLength(out.get())));
}

// pugixml writes control characters of the model's texts as character references
// ("a\x01b" => "a&#01;b") and reads them back; XML 1.0 forbids them and libxml2
// would refuse every file we saved with one. The copy that libxml2 checks has
// such references blanked out, byte for byte, so that offsets stay true.
std::string BlankControlCharacterReferences(std::string AText) {
  for (std::size_t at = AText.find("&#"); at != std::string::npos; at = AText.find("&#", at + 2)) {
    const bool hex = at + 2 < AText.size() && AText[at + 2] == 'x';
    const std::size_t digits = at + (hex ? 3 : 2);
    const std::size_t end = AText.find(';', digits);
    if (end == std::string::npos || end == digits || end - digits > 8) continue;
    unsigned long value = 0;
    const auto [last, error] = std::from_chars(AText.data() + digits, AText.data() + end, value, hex ? 16 : 10);
    const bool allowed = value == 0x09 || value == 0x0A || value == 0x0D || value >= 0x20;
    if (error != std::errc() || last != AText.data() + end || allowed) continue;
    std::fill(AText.begin() + static_cast<std::ptrdiff_t>(at), AText.begin() + static_cast<std::ptrdiff_t>(end) + 1,
              ' ');
  }
  return AText;
}

// The offset of the first byte of a UTF-8 document (no byte-order mark of UTF-16 or
// UTF-32, no NUL among its first bytes) that is not part of a well-formed sequence.
std::optional<std::size_t> FirstByteNotUtf8(std::string_view AText) {
  const std::string_view start = AText.substr(0, 4);
  if (start.find('\0') != std::string_view::npos || start.rfind("\xFF\xFE", 0) == 0 ||
      start.rfind("\xFE\xFF", 0) == 0)
    return std::nullopt;
  for (std::size_t i = 0; i < AText.size();) {
    const std::size_t length = Utf8SequenceLength(AText, i);
    if (length == 0) return i;
    i += length;
  }
  return std::nullopt;
}

// Raises EXmlParseError when AText is not a well-formed document. Returns the
// document in UTF-8 when it declares an 8-bit encoding, else nothing.
std::optional<std::string> CheckWellFormed(const std::string& AText) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
  if (AText.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw EXmlParseError("Document too large", 0);

  std::unique_ptr<xmlParserCtxt, TXmlParserFree> context(xmlNewParserCtxt());
  if (!context) throw std::bad_alloc();
  context->sax->serror = KeepFirstXmlError;
  TFirstXmlError firstError;
  GFirstXmlError = &firstError;
  const std::string checked = BlankControlCharacterReferences(AText);
  std::unique_ptr<xmlDoc, TXmlDocFree> doc(xmlCtxtReadMemory(context.get(), checked.data(),
                                                             static_cast<int>(checked.size()), nullptr, nullptr,
                                                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  GFirstXmlError = nullptr;
  if (!doc || !context->wellFormed || firstError.Seen) {
    if (!firstError.Seen) firstError.Description = "Document is not well formed";
    throw EXmlParseError(firstError.Description, OffsetOf(AText, firstError.Line, firstError.Column));
  }
  const char* encoding = reinterpret_cast<const char*>(doc->encoding);
  if (encoding != nullptr && !IsUnicodeEncoding(encoding)) return DecodeToUtf8(AText, encoding);
  // pugixml takes the bytes of a UTF-8 document as they are; libxml2 lets a byte that is
  // not UTF-8 pass under some declared names ("utf8-"), and such a text could never be
  // saved again.
  if (const std::optional<std::size_t> bad = FirstByteNotUtf8(AText))
    throw EXmlParseError("Input is not proper UTF-8", static_cast<std::ptrdiff_t>(*bad));
  return std::nullopt;
}

void LoadXmlFromText(pugi::xml_document& ADocument, const std::string& AText) {
  ParseWithPugi(ADocument, AText, pugi::encoding_auto);
  try {
    if (const std::optional<std::string> utf8 = CheckWellFormed(AText))
      ParseWithPugi(ADocument, *utf8, pugi::encoding_utf8);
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
    const std::size_t length = Utf8SequenceLength(AText, i);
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

EXmlParseError::EXmlParseError(const std::string& ADescription, std::ptrdiff_t AOffset)
    : Exception("XML parse error at offset " + std::to_string(AOffset) + ": " + ADescription), FOffset(AOffset) {}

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
  const std::string text{std::istreambuf_iterator<char>(AStream), std::istreambuf_iterator<char>()};
  LoadXmlFromText(ADocument, text);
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
  LoadXmlFromText(ADocument, text);
}

void ReplaceXmlFile(const pugi::xml_document& ADocument, const std::string& AFileName) {
  ReplaceFileText(DocumentText(ADocument), AFileName);
}

void ReplaceFileText(const std::string& AText, const std::string& AFileName) {
  const std::string temporary = AFileName + ".new-" + std::to_string(plat::CurrentThreadId());
  std::error_code ignored;
  try {
    errno = 0;
    TFileHandle file(std::fopen(temporary.c_str(), "wb"));
    if (!file) RaiseFileError("create", AFileName, errno);
    // A full disk shows in the write, the flush or the sync; the reason is the one of the
    // first failure. Synced before the rename, so that the new name never stands for a file
    // whose bytes are not on the disk yet.
    errno = 0;
    const bool written = std::fwrite(AText.data(), 1, AText.size(), file.get()) == AText.size() &&
                         std::fflush(file.get()) == 0 && ::fsync(::fileno(file.get())) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) RaiseFileError("create", AFileName, written ? errno : writeError);

    const auto existing = std::filesystem::status(AFileName, ignored);
    if (std::filesystem::exists(existing)) {
      std::filesystem::permissions(temporary, existing.permissions(), ignored);
    }
    std::error_code error;
    std::filesystem::rename(temporary, AFileName, error);
    if (error) RaiseFileError("create", AFileName, error.value());
  } catch (...) {
    std::filesystem::remove(temporary, ignored);
    throw;
  }
}

void AddXmlAttribute(pugi::xml_node ANode, const char* AName, std::string_view AValue) {
  if (AValue.size() > MaxXmlAttributeLength) {
    throw Exception(std::string(AName) + " is " + std::to_string(AValue.size()) + " bytes long; an XML value may hold " +
                    std::to_string(MaxXmlAttributeLength));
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
