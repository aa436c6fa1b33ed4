#include "core/XmlFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>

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

void LoadXmlFromText(pugi::xml_document& ADocument, const std::string& AText) {
  const pugi::xml_parse_result result =
      ADocument.load_buffer(AText.data(), AText.size(), pugi::parse_default | pugi::parse_declaration,
                            pugi::encoding_auto);
  if (!result) {
    ADocument.reset();
    throw EXmlParseError(result.description(), result.offset);
  }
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

void SaveXmlToFile(const pugi::xml_document& ADocument, const std::string& AFileName) {
  errno = 0;
  TFileHandle file(std::fopen(AFileName.c_str(), "wb"));
  if (!file) RaiseFileError("create", AFileName, errno);
  const std::string text = DocumentText(ADocument);
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) RaiseWriteError();
  // Closing flushes; a full disk often shows only here.
  if (std::fclose(file.release()) != 0) RaiseWriteError();
}

void ReplaceXmlFile(const pugi::xml_document& ADocument, const std::string& AFileName) {
  const std::string temporary = AFileName + ".new-" + std::to_string(plat::CurrentThreadId());
  std::error_code ignored;
  try {
    errno = 0;
    TFileHandle file(std::fopen(temporary.c_str(), "wb"));
    if (!file) RaiseFileError("create", AFileName, errno);
    const std::string text = DocumentText(ADocument);
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) RaiseWriteError();
    if (std::fclose(file.release()) != 0) RaiseWriteError();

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
