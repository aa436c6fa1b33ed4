#pragma once
// A file's bytes as they stand, for tests that look at what a program wrote:
//
//   testsupport::FileText(root / "EventLog/Application.jsonl")   // "" when the file is missing

#include <filesystem>
#include <string>

namespace testsupport {

// Every byte of the file at APath; empty when it cannot be opened.
std::string FileText(const std::filesystem::path& APath);

}  // namespace testsupport
