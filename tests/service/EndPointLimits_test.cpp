// The README's table of endpoint limits states the defaults of TEndPointLimits: each row names a
// member and its value, which are read here and compared, so that neither changes without the
// other.

#include "service/EndPointLimits.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/FileText.h"

namespace {

// The kind of measure a quantity is in. Equality compares it too, so a count of 64 never matches
// 64 bytes.
enum class TUnit { Count, Bytes, Milliseconds, BytesPerSecond };

struct TQuantity {
    uint64_t Value;
    TUnit Unit;
    bool operator==(const TQuantity&) const = default;
};

std::ostream& operator<<(std::ostream& AOut, const TQuantity& AQuantity) {
    // Indexed by the enumerator's position, so this array must follow TUnit's order. Count prints
    // no suffix.
    static const char* const units[] = {"", " bytes", " ms", " bytes/s"};
    return AOut << AQuantity.Value << units[static_cast<int>(AQuantity.Unit)];
}

// Strips spaces only; tabs and other whitespace stay.
std::string_view Trimmed(std::string_view AText) {
    while (!AText.empty() && AText.front() == ' ') AText.remove_prefix(1);
    while (!AText.empty() && AText.back() == ' ') AText.remove_suffix(1);
    return AText;
}

// The quantity a value cell begins with, the words after its unit left aside:
//   "8,192 bytes" => 8192 bytes; "10 s from the accept" => 10000 ms; "64 levels" => 64
std::optional<TQuantity> QuantityOf(std::string_view AText) {
    uint64_t value = 0;
    size_t i = 0;
    // Digits and commas are read together and the commas skipped, so "8,192" gives 8192. Reading
    // stops at the first other character.
    for (; i < AText.size() && (std::isdigit(static_cast<unsigned char>(AText[i])) || AText[i] == ','); ++i)
        if (AText[i] != ',') value = value * 10 + static_cast<uint64_t>(AText[i] - '0');
    // A cell not starting with a digit gives nullopt, which compares unequal to every expected
    // default.
    if (i == 0) return std::nullopt;
    const std::string_view rest = Trimmed(AText.substr(i));
    // The unit is the first word after the number: "10 s from the accept" gives "s". A bare number
    // gives an empty word, which the lookup below treats as a count.
    const std::string_view unit = rest.substr(0, rest.find(' '));
    // Each unit word maps to a factor and a kind: "4 KiB" becomes 4 × 1024 = 4096 bytes and "2
    // MiB" becomes 2097152 bytes.
    static const std::map<std::string_view, std::pair<uint64_t, TUnit>> units = {
        {"bytes", {1, TUnit::Bytes}},     {"KiB", {1024, TUnit::Bytes}},
        {"MiB", {1 << 20, TUnit::Bytes}}, {"KiB/s", {1024, TUnit::BytesPerSecond}},
        {"ms", {1, TUnit::Milliseconds}}, {"s", {1000, TUnit::Milliseconds}},
    };
    const auto found = units.find(unit);
    // An unknown word, such as "levels", leaves the number as a plain count.
    if (found == units.end()) return TQuantity{value, TUnit::Count};
    return TQuantity{value * found->second.first, found->second.second};
}

// The rows of the table headed "| limit | member | value | when reached |": member => value.
std::vector<std::pair<std::string, std::string>> LimitRows(const std::string& AReadme) {
    std::vector<std::pair<std::string, std::string>> rows;
    // The head is matched as a whole line with a newline before it, so the table cannot start on
    // the file's first line.
    size_t at = AReadme.find("\n| limit | member | value | when reached |\n");
    if (at == std::string::npos) return rows;
    // at points at the newline before the head. The first find gives the head's end and the second
    // the end of the |---| rule, so one past that is the first row.
    at = AReadme.find('\n', AReadme.find('\n', at + 1) + 1) + 1;  // past the head and its rule
    // The table runs while lines start with '|'; a blank line or prose ends it.
    while (at < AReadme.size() && AReadme[at] == '|') {
        const size_t end = AReadme.find('\n', at);
        const std::string_view line = std::string_view(AReadme).substr(at, end - at);
        std::vector<std::string_view> cells;
        // Cells are the texts between consecutive bars, starting after the leading one: "| a | `X`
        // | 5 | b |" gives four cells.
        for (size_t start = 1, bar; (bar = line.find('|', start)) != std::string_view::npos; start = bar + 1)
            cells.push_back(Trimmed(line.substr(start, bar - start)));
        // The member cell must be backquoted with at least one character inside. Any other row
        // gets a placeholder name holding the line, so the lookup fails and the message shows the
        // row.
        if (cells.size() == 4 && cells[1].size() > 2 && cells[1].front() == '`' && cells[1].back() == '`')
            rows.emplace_back(cells[1].substr(1, cells[1].size() - 2), cells[2]);
        else
            rows.emplace_back("<a row without a member: " + std::string(line) + ">", "");
        // A last line without a newline ends the loop instead of wrapping at to the start.
        at = end == std::string::npos ? AReadme.size() : end + 1;
    }
    return rows;
}

TEST(EndPointLimits, TheReadmeTableStatesEveryDefault) {
    const TEndPointLimits limits;
    const auto count = [](uint64_t AValue) { return TQuantity{AValue, TUnit::Count}; };
    const auto bytes = [](uint64_t AValue) { return TQuantity{AValue, TUnit::Bytes}; };
    // Seconds and other coarser durations convert implicitly to milliseconds, so "10 s" in the
    // README matches a 10-second member.
    const auto time = [](std::chrono::milliseconds AValue) {
        return TQuantity{static_cast<uint64_t>(AValue.count()), TUnit::Milliseconds};
    };
    // Keys must equal the README's member cells exactly; static members are read through the
    // class.
    const std::map<std::string, TQuantity> defaults = {
        {"MaxConnections", count(limits.MaxConnections)},
        {"MinBodyRate", TQuantity{limits.MinBodyRate, TUnit::BytesPerSecond}},
        {"BodyRateGrace", time(limits.BodyRateGrace)},
        {"BodyRateWindow", time(limits.BodyRateWindow)},
        {"MaxReadBuffer", bytes(limits.MaxReadBuffer)},
        {"MaxHeaderBytes", bytes(limits.MaxHeaderBytes)},
        {"FirstHeadTimeout", time(limits.FirstHeadTimeout)},
        {"IdleTimeout", time(limits.IdleTimeout)},
        {"MaxBodySize", bytes(limits.MaxBodySize)},
        {"MaxBodyBytesAtOnce", bytes(limits.MaxBodyBytesAtOnce)},
        {"BodyRoomWait", time(limits.BodyRoomWait)},
        {"LingerTime", time(limits.LingerTime)},
        {"LingerBytes", bytes(limits.LingerBytes)},
        {"MaxJsonDepth", count(TEndPointLimits::MaxJsonDepth)},
        {"MaxParsedBodyBytes", bytes(limits.MaxParsedBodyBytes)},
        {"MaxParsedBytesAtOnce", bytes(limits.MaxParsedBytesAtOnce)},
        {"MaxKeysPerMessage", count(limits.MaxKeysPerMessage)},
        {"MessageSetWait", time(limits.MessageSetWait)},
        {"MaxBatches", count(limits.MaxBatches)},
        {"DescriptorsPerBatch", count(limits.DescriptorsPerBatch)},
        {"ReservePerWriter", count(limits.ReservePerWriter)},
        {"ReserveForService", count(limits.ReserveForService)},
        {"MaxBatchNameBytes", bytes(limits.MaxBatchNameBytes)},
        {"FailedCredentialLines", count(static_cast<uint64_t>(limits.FailedCredentialLines))},
        {"FailedCredentialInterval", time(limits.FailedCredentialInterval)},
        {"FailedCredentialAddresses", count(limits.FailedCredentialAddresses)},
        {"MaxReasonLength", count(TEndPointLimits::MaxReasonLength)},
        {"MaxTlsFileBytes", bytes(TEndPointLimits::MaxTlsFileBytes)},
    };

    // The path is built by joining string literals, so the source-directory macro must expand to a
    // string literal.
    const auto rows = LimitRows(testsupport::FileText(PLINTHAR_SOURCE_DIR "/README.md"));
    // Without this stop, a missing table would only show up as one "not in the README" failure per
    // member.
    ASSERT_FALSE(rows.empty()) << "README.md holds no table of endpoint limits";
    std::set<std::string> stated;
    for (const auto& [member, value] : rows) {
        // Puts the row's member and value on every failure raised in this iteration.
        SCOPED_TRACE(member + " | " + value);
        const auto found = defaults.find(member);
        if (found == defaults.end()) {
            // An unknown member skips the value and duplicate checks for that row.
            ADD_FAILURE() << "the README names a limit this test does not know";
            continue;
        }
        EXPECT_EQ(QuantityOf(value), found->second);
        // insert gives false when the member was already seen in an earlier row.
        EXPECT_TRUE(stated.insert(member).second) << "stated twice";
    }
    // The set holds each name at most once, so this loop only catches members the README leaves
    // out; duplicates are reported above.
    for (const auto& [member, quantity] : defaults)
        EXPECT_EQ(stated.count(member), 1u) << member << " (" << quantity << ") is not in the README's table";
}

}  // namespace
