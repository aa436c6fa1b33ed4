#pragma once
// The registry stand-in: two hives kept as registry-editor text exports.
//
//   HKEY_LOCAL_MACHINE -> <root>/Registry/HKEY_LOCAL_MACHINE.reg
//   HKEY_CURRENT_USER  -> <root>/Users/<user>/NTUSER.reg
//
// Paths are written with backslashes ("Software\Brevasko\WinPlinthar"); leading,
// trailing and doubled backslashes are ignored. Key and value names compare without
// regard to (ASCII) case and keep the case they were created with. The empty value
// name is the key's default value ("@" in the file).
//
// A process keeps each hive in memory and reads its file again only when another
// process changed it (the file's inode, size or times differ), so a read costs a stat
// and no parse. A call that changes something writes the whole hive back once,
// atomically (platform/FileReplace.h: a new file, then rename), while holding an exclusive flock on
// "<hive>.lock", so threads and processes may use the registry at the same time; the
// calls that take many values or keys change them all with that one write.
// A hive file that does not read (not the format, cut in a line, empty, a folder) is
// never taken for an empty hive: every call on it fails until it is repaired, and
// RegHiveError says which file and line. (No file at all is an empty hive.)
// A call that fails returns false / nullopt / empty and leaves errno (LastError())
// set: ENOENT for a missing key or value, EINVAL for a bad path or a hive that does not
// parse, otherwise the code of the failed file operation.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class RegHive { LocalMachine, CurrentUser };
enum class RegType { String, ExpandString, Dword };

struct RegValue {
    RegType Type = RegType::String;
    std::string Text;    // String and ExpandString (UTF-8, not expanded)
    uint32_t Dword = 0;  // Dword
};

// The file that holds a hive (for tests and tools).
std::string RegHiveFile(RegHive hive);

// True when the key exists (never creates it).
bool RegKeyExists(RegHive hive, std::string_view path);
// Creates the key and any missing parents; true when it exists afterwards.
bool RegCreateKey(RegHive hive, std::string_view path);
std::optional<RegValue> RegReadValue(RegHive hive, std::string_view path, std::string_view name);
bool RegValueExists(RegHive hive, std::string_view path, std::string_view name);
// Both writers create the key and its parents. A value of the same name (any case)
// is replaced, keeping the name's first spelling.
bool RegWriteString(RegHive hive, std::string_view path, std::string_view name, std::string_view value,
                    bool expand = false);
bool RegWriteDword(RegHive hive, std::string_view path, std::string_view name, uint32_t value);
// False (ENOENT) when the value or key is missing.
bool RegDeleteValue(RegHive hive, std::string_view path, std::string_view name);
// Deletes the key with all its subkeys; false (ENOENT) when missing, (EINVAL) for the hive's root.
bool RegDeleteKey(RegHive hive, std::string_view path);
// Names of the direct subkeys, sorted without regard to case; empty when the key is missing.
std::vector<std::string> RegSubKeyNames(RegHive hive, std::string_view path);
// Names of the key's values, in the order they were created.
std::vector<std::string> RegValueNames(RegHive hive, std::string_view path);

// Why the hive's file does not read, naming the file and the line but never quoting the
// file; empty when it reads. A hive or a lock file that is a symbolic link does not read
// either: the registry never opens its files through a link.
//   "The registry hive /r/Registry/HKEY_LOCAL_MACHINE.reg does not read at line 1:
//    another text stands where the header \"Windows Registry Editor Version 5.00\" belongs"
//   "The registry hive /r/Registry/HKEY_LOCAL_MACHINE.reg does not read: It is a symbolic
//    link, and links are not followed"
std::string RegHiveError(RegHive hive);

// One value of a group written together.
struct RegValueWrite {
    std::string Path;
    std::string Name;
    RegValue Value;
};
// Writes every value (creating keys and parents) with one write of the hive: all of
// them or, when a path or name is bad (EINVAL) or the write fails, none.
bool RegWriteValues(RegHive hive, std::span<const RegValueWrite> writes);
// Deletes every key with its subkeys with one write of the hive. False (ENOENT) when
// any was missing, the others deleted all the same; `missing` gets the paths of those.
bool RegDeleteKeys(RegHive hive, std::span<const std::string> paths, std::vector<std::string>* missing = nullptr);
// The first direct subkey of `path` (in RegSubKeyNames order) that has a direct subkey
// named `child`, as spelled in the hive; nullopt (ENOENT) when there is none.
//   RegFindSubKeyWith(.., "...\\Eventlog", "Sim") -> "System" for ...\Eventlog\System\Sim
std::optional<std::string> RegFindSubKeyWith(RegHive hive, std::string_view path, std::string_view child);

}  // namespace plat
