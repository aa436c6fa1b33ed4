/*
 * Reads and writes one registry hive as the text of a registry-editor export: a header line, then
 * "[path]" key lines, each followed by its value lines. Parse splits the text into trimmed lines
 * and joins hex lists continued over lines. It builds a separate tree and moves it into mRoot only
 * when every line is accepted, so a failed parse leaves the previous tree untouched. Serialize
 * writes the header and walks the tree depth-first in each node's Children order. Children are
 * keyed by the folded name while each node keeps its own spelling; values are a list searched
 * without regard to case.
 */
#include "platform/RegistryHive.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "platform/CodePage.h"
#include "platform/TextBytes.h"

namespace plat::detail {

namespace {

constexpr std::string_view Header = "Windows Registry Editor Version 5.00";
// Once the output column reaches this after a comma, AppendHexLines continues on a new line
// indented by two blanks.
constexpr size_t WrapColumn = 76;

// Dropping '\r' here makes CRLF files read like LF files; TrimLeft has no need to.
std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// Only backslash and quote are escaped. CR, LF and NUL pass through unchanged, which is why
// AppendValue writes strings holding them as hex(1).
std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Reads a quoted string at the start of s (escapes \\ and \"), advancing s past it.
bool Unquote(std::string_view& s, std::string& out) {
    if (s.empty() || s.front() != '"') return false;
    out.clear();
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\\' && i + 1 < s.size()) {
            out += s[++i];
        } else if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

// "41,00,42,00" -> bytes; an empty list is no bytes.
bool ParseHexBytes(std::string_view list, std::string& bytes) {
    bytes.clear();
    list = TrimRight(TrimLeft(list));
    if (list.empty()) return true;
    for (;;) {
        size_t comma = list.find(',');
        std::string_view item = TrimRight(TrimLeft(list.substr(0, comma)));
        if (item.size() != 2 || HexDigitValue(item[0]) < 0 || HexDigitValue(item[1]) < 0) return false;
        bytes += static_cast<char>(HexDigitValue(item[0]) * 16 + HexDigitValue(item[1]));
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

// UTF-16LE bytes, with or without the terminating NUL, -> UTF-8.
bool DecodeUtf16Bytes(const std::string& bytes, std::string& text) {
    // An odd count cannot be UTF-16 units. Only one trailing NUL unit is dropped, so "41,00,00,00"
    // decodes to "A".
    if (bytes.size() % 2 != 0) return false;
    std::u16string units = Utf16Units(bytes, false);
    if (!units.empty() && units.back() == u'\0') units.pop_back();
    text = Utf16ToUtf8(units);
    return true;
}

// `prefix` is what stands before the bytes on the first line ("\"Path\"=hex(2):"); long
// lists wrap after a comma with "\" and go on indented by two blanks, as the editor does.
void AppendHexLines(std::string& out, std::string_view prefix, std::string_view text) {
    // The text is written as UTF-16 with a terminating NUL, each unit low byte first. For example,
    // "A" becomes "41,00,00,00".
    std::u16string units = Utf8ToUtf16(text);
    units += u'\0';
    out += prefix;
    size_t column = prefix.size();
    char item[4];
    for (size_t i = 0; i < units.size(); ++i) {
        for (int half = 0; half < 2; ++half) {
            bool last = i + 1 == units.size() && half == 1;
            // half 0 is the low byte and half 1 the high byte, which gives little-endian order.
            std::snprintf(item, sizeof item, "%02x", static_cast<unsigned>((units[i] >> (8 * half)) & 0xFF));
            out += item;
            column += 2;
            // The final byte gets no comma and never triggers a wrap.
            if (last) break;
            out += ',';
            ++column;
            if (column >= WrapColumn) {
                out += "\\\n  ";
                // The continuation line starts after the two indent blanks.
                column = 2;
            }
        }
    }
    out += '\n';
}

void AppendValue(std::string& out, const std::string& name, const RegValue& value) {
    std::string prefix = (name.empty() ? std::string("@") : Quote(name)) + "=";
    switch (value.Type) {
        case RegType::Dword: {
            char digits[16];
            // Eight lowercase hex digits, for example 255 -> "dword:000000ff".
            std::snprintf(digits, sizeof digits, "%08x", value.Dword);
            out += prefix + "dword:" + digits + "\n";
            break;
        }
        case RegType::ExpandString: AppendHexLines(out, prefix + "hex(2):", value.Text); break;
        case RegType::String:
            // The length of 3 keeps the NUL in the set. A quoted string holding a line break would
            // be split by Parse, so such text goes out as hex(1) instead.
            if (value.Text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
                AppendHexLines(out, prefix + "hex(1):", value.Text);
            else
                out += prefix + Quote(value.Text) + "\n";
            break;
    }
}

void AppendKey(std::string& out, const std::string& path, const RegKeyNode& key, bool isRoot) {
    // The root gets a "[...]" line only when it holds values, whereas every other key gets one, so
    // empty keys survive a write and a read.
    if (!isRoot || !key.Values.empty()) {
        out += "[" + path + "]\n";
        for (const auto& [name, value] : key.Values) AppendValue(out, name, value);
        out += "\n";
    }
    for (const auto& [folded, child] : key.Children) AppendKey(out, path + "\\" + child->Name, *child, false);
}

// Reads the data after "=" of a value line.
bool ParseData(std::string_view data, RegValue& value) {
    data = TrimRight(data);
    if (!data.empty() && data.front() == '"') {
        std::string text;
        // Only blanks may follow the closing quote.
        if (!Unquote(data, text) || !TrimRight(data).empty()) return false;
        value = RegValue{RegType::String, text, 0};
        return true;
    }
    if (StartsWithNoCase(data, "dword:")) {
        std::string_view digits = data.substr(6);
        // At most eight digits, so the number cannot overflow 32 bits. An empty digit list is
        // refused.
        if (digits.empty() || digits.size() > 8) return false;
        uint32_t number = 0;
        for (char c : digits) {
            if (HexDigitValue(c) < 0) return false;
            number = number * 16 + static_cast<uint32_t>(HexDigitValue(c));
        }
        value = RegValue{RegType::Dword, {}, number};
        return true;
    }
    RegType type;
    // Both prefixes are seven characters long, hence substr(7) below. The prefixes compare without
    // regard to case.
    if (StartsWithNoCase(data, "hex(2):"))
        type = RegType::ExpandString;
    else if (StartsWithNoCase(data, "hex(1):"))
        type = RegType::String;
    else
        return false;  // a type this registry does not keep
    std::string bytes, text;
    if (!ParseHexBytes(data.substr(7), bytes) || !DecodeUtf16Bytes(bytes, text)) return false;
    value = RegValue{type, text, 0};
    return true;
}

// A value named twice (in any case) keeps its first place and spelling and takes the
// data of its last line, as if the lines had been written one after the other.
void MergeRepeatedValues(RegKeyNode& key) {
    if (key.Values.size() > 1) {
        std::unordered_map<std::string, size_t> first;
        std::vector<std::pair<std::string, RegValue>> merged;
        for (auto& entry : key.Values) {
            auto [it, fresh] = first.emplace(FoldCase(entry.first), merged.size());
            if (fresh)
                merged.push_back(std::move(entry));
            else
                merged[it->second].second = std::move(entry.second);
        }
        key.Values = std::move(merged);
    }
    for (auto& [folded, child] : key.Children) MergeRepeatedValues(*child);
}

}  // namespace

// "\\A\\\\B\\" gives {"A","B"}. An empty or all-backslash path gives no parts, which stands for
// the hive's root.
std::vector<std::string> SplitKeyPath(std::string_view path) {
    std::vector<std::string> parts;
    while (!path.empty()) {
        size_t slash = path.find('\\');
        std::string_view part = path.substr(0, slash);
        if (!part.empty()) parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// The result is the key of every Children map and of the root-name check in Parse, so ASCII case
// alone never makes two keys distinct.
std::string FoldCase(std::string_view name) { return AsciiUpperCase(name); }

bool IsValidValueName(std::string_view name) { return std::none_of(name.begin(), name.end(), IsControlCharacter); }

bool IsValidKeyName(std::string_view name) {
    // A key name must be non-empty and free of backslashes, whereas a value name may be empty,
    // meaning the default value.
    return !name.empty() && name.find('\\') == std::string_view::npos && IsValidValueName(name);
}

RegValue* RegKeyNode::FindValue(std::string_view name) {
    for (auto& [existing, value] : Values)
        if (EqualsNoCase(existing, name)) return &value;
    return nullptr;
}

// Replacing an existing value keeps its first spelling and its place in the list.
void RegKeyNode::SetValue(std::string_view name, RegValue value) {
    if (RegValue* existing = FindValue(name))
        *existing = std::move(value);
    else
        Values.emplace_back(std::string(name), std::move(value));
}

bool RegKeyNode::DeleteValue(std::string_view name) {
    for (auto it = Values.begin(); it != Values.end(); ++it) {
        if (EqualsNoCase(it->first, name)) {
            Values.erase(it);
            return true;
        }
    }
    return false;
}

// The root node carries the hive's name, and Serialize uses it as the first part of every key
// path.
RegistryHive::RegistryHive(std::string rootName) : mRootName(std::move(rootName)) { mRoot.Name = mRootName; }

RegKeyNode* RegistryHive::Find(const std::vector<std::string>& path) {
    RegKeyNode* key = &mRoot;
    for (const std::string& part : path) {
        auto it = key->Children.find(FoldCase(part));
        if (it == key->Children.end()) return nullptr;
        key = it->second.get();
    }
    return key;
}

// created is true if any part along the path was made. Existing keys keep their first spelling,
// and operator[] inserts a null entry that is filled right away.
RegKeyNode* RegistryHive::Create(const std::vector<std::string>& path, bool& created) {
    created = false;
    RegKeyNode* key = &mRoot;
    for (const std::string& part : path) {
        auto& child = key->Children[FoldCase(part)];
        if (!child) {
            child = std::make_unique<RegKeyNode>();
            child->Name = part;
            created = true;
        }
        key = child.get();
    }
    return key;
}

bool RegistryHive::Delete(const std::vector<std::string>& path) {
    // An empty path would mean the root, which is never deleted. Erasing the map entry frees the
    // whole subtree.
    if (path.empty()) return false;
    std::vector<std::string> parentPath(path.begin(), path.end() - 1);
    RegKeyNode* parent = Find(parentPath);
    return parent && parent->Children.erase(FoldCase(path.back())) == 1;
}

std::string RegistryHive::Serialize() const {
    std::string out(Header);
    out += "\n\n";
    AppendKey(out, mRootName, mRoot, true);
    return out;
}

namespace {

bool Refuse(std::string* error, size_t lineIndex, const std::string& why) {
    if (error) *error = "line " + std::to_string(lineIndex + 1) + ": " + why;
    return false;
}

}  // namespace

bool RegistryHive::Parse(std::string_view text, std::string* error) {
    RegKeyNode parsed;
    parsed.Name = mRootName;
    // A UTF-8 byte order mark is skipped.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    std::vector<std::string_view> lines;
    bool lastLineEnded = true;
    while (!text.empty()) {
        size_t end = text.find('\n');
        lines.push_back(TrimRight(text.substr(0, end)));
        if (end == std::string_view::npos) {
            lastLineEnded = false;
            break;
        }
        text.remove_prefix(end + 1);
    }
    // Text that ends with '\n' adds no empty last line. A final unterminated line is refused only
    // when it holds more than blanks.
    if (!lastLineEnded && !lines.back().empty())
        return Refuse(error, lines.size() - 1, "it has no line break: the file ends in the middle of a line");

    bool sawHeader = false;
    RegKeyNode* key = nullptr;
    const std::string foldedRoot = FoldCase(mRootName);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // Blank lines and ';' comments are skipped anywhere, even before the header.
        if (line.empty() || line.front() == ';') continue;
        if (!sawHeader) {
            if (line != Header)
                return Refuse(error, i, "another text stands where the header \"" + std::string(Header) + "\" belongs");
            sawHeader = true;
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') return Refuse(error, i, "a key without its closing \"]\"");
            std::vector<std::string> path = SplitKeyPath(line.substr(1, line.size() - 2));
            // The first part must be the root name in any case. The keys along the path are
            // created even when they have no lines of their own, and a repeated "[...]" line
            // reopens the same key.
            if (path.empty() || FoldCase(path.front()) != foldedRoot)
                return Refuse(error, i, "a key outside " + mRootName);
            key = &parsed;
            for (size_t p = 1; p < path.size(); ++p) {
                auto& child = key->Children[FoldCase(path[p])];
                if (!child) {
                    child = std::make_unique<RegKeyNode>();
                    child->Name = path[p];
                }
                key = child.get();
            }
            continue;
        }
        if (!key) return Refuse(error, i, "a value before any key");
        const size_t first = i;
        std::string name;
        std::string_view rest = line;
        // "@" names the default value, whose name stays empty.
        if (rest.front() == '@') {
            rest.remove_prefix(1);
        } else if (!Unquote(rest, name)) {
            return Refuse(error, first, "neither a key nor a value");
        }
        rest = TrimLeft(rest);
        if (rest.empty() || rest.front() != '=') return Refuse(error, first, "a value name without \"=\"");
        rest = TrimLeft(rest.substr(1));
        // Hex lists may go on over lines ending in "\".
        std::string joined(rest);
        // Only hex data continues. TrimRight already removed trailing blanks, so a backslash here
        // is the last character. A backslash on the final line is kept and then fails in
        // ParseHexBytes.
        if (StartsWithNoCase(rest, "hex")) {
            while (!joined.empty() && joined.back() == '\\' && i + 1 < lines.size()) {
                joined.pop_back();
                joined += TrimLeft(lines[++i]);
            }
        }
        RegValue value;
        // Errors point at the line where the value began, not at its last continuation line.
        if (!ParseData(joined, value)) return Refuse(error, first, "a value of no type this registry keeps");
        // Appended as read; a name given twice is merged below, not searched for here,
        // so that reading a key of many values takes linear time.
        key->Values.emplace_back(std::move(name), std::move(value));
    }
    // Reached also when every line was blank or a comment.
    if (!sawHeader)
        return Refuse(error, 0,
                      std::string(lines.empty() ? "the file is empty" : "the file holds no header") +
                          "; a hive starts with \"" + std::string(Header) + "\"");
    MergeRepeatedValues(parsed);
    // The tree is replaced only after every line parsed, so a refusal above keeps the old content.
    mRoot = std::move(parsed);
    return true;
}

}  // namespace plat::detail
