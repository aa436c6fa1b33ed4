/*
 * Reads a store file once and hands each line that ends in '\n', with a trailing CR cut off, to a
 * visitor. The two public functions share that walk and differ only in whether they copy the lines
 * or count them.
 */
#include "support/StoreLines.h"

#include <functional>
#include <string_view>

#include "support/FileText.h"

namespace testsupport {

namespace {

// Calls AVisit with each complete, non-empty line of the file, in order.
void ForEachCompleteLine(const std::string& APath, const std::function<void(std::string_view)>& AVisit) {
    const std::string text = FileText(APath);
    size_t start = 0;
    // The loop ends when no '\n' follows start, so a tail without its line end is never visited:
    // for "a\nb" only "a" is.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        std::string_view line(text.data() + start, end - start);
        // The CR is cut before the emptiness test, so a bare "\r\n" line counts as empty and is
        // skipped.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) AVisit(line);
        start = end + 1;
    }
}

}  // namespace

std::vector<std::string> CompleteLines(const std::string& APath) {
    std::vector<std::string> lines;
    ForEachCompleteLine(APath, [&](std::string_view ALine) { lines.emplace_back(ALine); });
    return lines;
}

size_t CompleteLineCount(const std::string& APath) {
    size_t count = 0;
    ForEachCompleteLine(APath, [&](std::string_view) { ++count; });
    return count;
}

}  // namespace testsupport
