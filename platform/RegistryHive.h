#pragma once
// One registry hive in memory, and its text form: the registry editor's export.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Brevasko]
//
//   [HKEY_CURRENT_USER\Software\Brevasko\WinPlinthar]
//   "Left"=dword:0000000a
//   "Title"="say \"hi\" in C:\\temp"
//   "Path"=hex(2):25,00,54,00,4d,00,50,00,25,00,00,00
//   @="the default value"
//
// Keys are written depth first, children sorted without regard to case; every key has
// its section even without values (the hive's root only when it has values). Values
// keep the order they were created in. A string holding CR, LF or NUL is written as
// hex(1), which the editor uses for such strings, so every value stays on its lines.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Registry.h"

namespace plat::detail {

// "Software\\Brevasko\\" -> {"Software", "Brevasko"}; empty pieces are dropped.
std::vector<std::string> SplitKeyPath(std::string_view path);
// The form names compare in: ASCII letters upper-cased, as the registry compares them.
std::string FoldCase(std::string_view name);
// Names that the text form can hold: no control characters (and no "\" in key names).
bool IsValidKeyName(std::string_view name);
bool IsValidValueName(std::string_view name);

struct RegKeyNode {
    std::string Name;  // spelled as created
    std::vector<std::pair<std::string, RegValue>> Values;
    std::map<std::string, std::unique_ptr<RegKeyNode>> Children;  // by FoldCase(name)

    RegValue* FindValue(std::string_view name);
    void SetValue(std::string_view name, RegValue value);
    bool DeleteValue(std::string_view name);
};

class RegistryHive {
public:
    explicit RegistryHive(std::string rootName);  // "HKEY_LOCAL_MACHINE"

    // Replaces the content with the hive in text; false (content unchanged) when the
    // text is not a hive of this root, with `error` (when given) saying where and why, never
    // quoting the text (a link or a mistake may have made a secret file the hive):
    //   "line 1: another text stands where the header \"Windows Registry Editor Version 5.00\" belongs"
    // A text without the header (an empty one too) is no hive, and neither is one whose
    // last line has no line break: every hive this registry writes ends in one, so such a
    // file was cut in the middle of a line.
    bool Parse(std::string_view text, std::string* error = nullptr);
    std::string Serialize() const;

    RegKeyNode& Root() { return mRoot; }
    // nullptr when any key of the path is missing.
    RegKeyNode* Find(const std::vector<std::string>& path);
    // Creates what is missing; `created` tells whether anything was.
    RegKeyNode* Create(const std::vector<std::string>& path, bool& created);
    // Deletes the key with its subkeys; false when missing or for the root.
    bool Delete(const std::vector<std::string>& path);

private:
    std::string mRootName;
    RegKeyNode mRoot;
};

}  // namespace plat::detail
