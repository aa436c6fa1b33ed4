#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/FileFacts.h"
#include "platform/FileReplace.h"
#include "platform/MachineRoot.h"
#include "platform/RegistryHive.h"
#include "platform/SysError.h"

namespace plat {

namespace {

using detail::RegistryHive;
using detail::RegKeyNode;

const char* RootName(RegHive hive) {
    return hive == RegHive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// One lock per hive inside the process, over its copy of the hive; the flock on the
// lock file orders the changes of processes.
std::mutex& HiveMutex(RegHive hive) {
    static std::mutex machine, user;
    return hive == RegHive::LocalMachine ? machine : user;
}

std::string Folder(const std::string& file) { return file.substr(0, file.rfind('/')); }

// mkdir -p
bool MakeFolders(const std::string& folder) {
    if (folder.empty()) return true;
    struct stat facts {};
    if (stat(folder.c_str(), &facts) == 0) {
        if (S_ISDIR(facts.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    return mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

// Holds the process's hive mutex and the flock of "<hive>.lock" for one change.
class HiveLock {
public:
    HiveLock(RegHive hive, const std::string& hiveFile) : mGuard(HiveMutex(hive)) {
        const std::string lockFile = hiveFile + ".lock";
        if (!MakeFolders(Folder(hiveFile))) return;
        // Never through a link: a dangling one would have this process create its target.
        mFd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (mFd < 0) return;
        while (flock(mFd, LOCK_EX) != 0) {
            if (errno != EINTR) return;
        }
        mOk = true;
    }
    ~HiveLock() {
        if (mFd >= 0) {
            int error = errno;
            close(mFd);
            errno = error;
        }
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;
    bool Ok() const { return mOk; }

private:
    std::lock_guard<std::mutex> mGuard;
    int mFd = -1;
    bool mOk = false;
};

// What tells one content of a hive file from another. Every change replaces the file
// (a new inode), so another process's change shows in the inode, the size or the times.
struct HiveFileFacts {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
    int64_t ModifiedNs = -1;
    int64_t ChangedNs = -1;

    HiveFileFacts() = default;
    explicit HiveFileFacts(const struct stat& s)
        : Device(s.st_dev),
          Inode(s.st_ino),
          Size(s.st_size),
          ModifiedNs(int64_t{s.st_mtim.tv_sec} * 1000000000 + s.st_mtim.tv_nsec),
          ChangedNs(int64_t{s.st_ctim.tv_sec} * 1000000000 + s.st_ctim.tv_nsec) {}
    bool operator==(const HiveFileFacts&) const = default;
};

// A process's copy of one hive, so that a read costs a stat and a lookup, not a parse.
// It is read again only when the file differs from the one it was read from.
struct CachedHive {
    std::string File;      // the hive file the copy is of
    bool Current = false;  // false: read the file again before the next use
    bool Exists = false;
    HiveFileFacts Facts;
    std::unique_ptr<RegistryHive> Hive;
    std::string Error;  // why the file does not read; empty when it does
    int ErrorCode = 0;
};

CachedHive& Cache(RegHive hive) {
    static CachedHive machine, user;
    return hive == RegHive::LocalMachine ? machine : user;
}

void SetUnreadable(CachedHive& cache, int error, const std::string& why) {
    cache.ErrorCode = error;
    cache.Error = "The registry hive " + cache.File + " does not read" + why;
}

// Starts the copy afresh: an empty hive of `file`.
void Reset(CachedHive& cache, RegHive which, const std::string& file) {
    cache.File = file;
    cache.Current = false;
    cache.Exists = false;
    cache.Facts = HiveFileFacts();
    cache.Hive = std::make_unique<RegistryHive>(RootName(which));
    cache.Error.clear();
    cache.ErrorCode = 0;
}

void ReadInto(CachedHive& cache, int fd, const struct stat& facts) {
    std::string text;
    text.reserve(static_cast<size_t>(facts.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return SetUnreadable(cache, errno, ": " + SysErrorMessage(errno));
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    std::string why;
    if (!cache.Hive->Parse(text, &why)) SetUnreadable(cache, EINVAL, " at " + why);
}

// Brings the copy up to the file; false (errno set) when the file does not read, which
// is never taken for an empty hive. No file at all is an empty hive.
bool Refresh(CachedHive& cache, RegHive which, const std::string& file) {
    struct stat facts {};
    const bool known = cache.File == file && cache.Current;
    // lstat: a link at the hive's name is refused below, a dangling one too, never taken
    // for a missing hive.
    if (lstat(file.c_str(), &facts) != 0) {
        const int error = errno;
        if (!(known && !cache.Exists && cache.Error.empty())) {
            Reset(cache, which, file);
            if (error != ENOENT) SetUnreadable(cache, error, ": " + SysErrorMessage(error));
            cache.Current = error == ENOENT;
        }
    } else if (!(known && cache.Exists && cache.Facts == HiveFileFacts(facts))) {
        Reset(cache, which, file);
        // O_NONBLOCK: a FIFO planted there must not hold the open until someone writes to it.
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            SetUnreadable(cache, error, ": " + OpenFailureText(file, error));
        } else {
            // The facts of the content read, which a replacement after the stat does not change.
            fstat(fd, &facts);
            if (S_ISREG(facts.st_mode) || S_ISDIR(facts.st_mode))
                ReadInto(cache, fd, facts);  // a folder reads as EISDIR
            else
                SetUnreadable(cache, EINVAL, ": it is not a regular file");
            close(fd);
        }
        cache.Exists = true;
        cache.Facts = HiveFileFacts(facts);
        // A file that does not read is known as such until it changes.
        cache.Current = true;
    }
    if (!cache.Error.empty()) {
        errno = cache.ErrorCode;
        return false;
    }
    return true;
}

// Runs read(hive) on the current content of the hive. Readers take no file lock: a hive
// is only ever replaced whole, by rename.
template <class Read>
bool ReadHive(RegHive which, Read&& read) {
    const std::string file = RegHiveFile(which);
    std::lock_guard guard(HiveMutex(which));
    CachedHive& cache = Cache(which);
    if (!Refresh(cache, which, file)) return false;
    return read(*cache.Hive);
}

// Runs change(hive, changed) on the current content and writes the hive back, once,
// when change succeeded and set changed. The change is made on the process's copy; when
// the write fails, the copy is read from the file again before its next use.
template <class Change>
bool ChangeHive(RegHive which, Change&& change) {
    const std::string file = RegHiveFile(which);
    HiveLock lock(which, file);
    if (!lock.Ok()) return false;
    CachedHive& cache = Cache(which);
    if (!Refresh(cache, which, file)) return false;
    bool changed = false;
    if (!change(*cache.Hive, changed)) return false;
    if (!changed) return true;
    // Like the registry it stands in for, the machine hive is readable by every user
    // and a user's own hive by that user alone.
    const mode_t mode = which == RegHive::LocalMachine ? 0644 : kOwnerOnlyFileMode;
    struct stat facts {};
    int error = ReplaceFileContent(file, cache.Hive->Serialize(), mode);
    if (error == 0 && lstat(file.c_str(), &facts) != 0) error = errno;
    if (error != 0) {
        cache.Current = false;
        errno = error;
        return false;
    }
    cache.Exists = true;
    cache.Facts = HiveFileFacts(facts);
    return true;
}

bool SplitChecked(std::string_view path, std::vector<std::string>& parts) {
    parts = detail::SplitKeyPath(path);
    for (const std::string& part : parts) {
        if (!detail::IsValidKeyName(part)) {
            errno = EINVAL;
            return false;
        }
    }
    return true;
}

bool FailWith(int error) {
    errno = error;
    return false;
}

bool WriteValue(RegHive which, std::string_view path, std::string_view name, RegValue value) {
    std::vector<std::string> parts;
    if (!SplitChecked(path, parts)) return false;
    if (!detail::IsValidValueName(name)) return FailWith(EINVAL);
    return ChangeHive(which, [&](RegistryHive& hive, bool& changed) {
        bool created = false;
        RegKeyNode* key = hive.Create(parts, created);
        RegValue* existing = key->FindValue(name);
        changed = created || !existing || existing->Type != value.Type || existing->Text != value.Text ||
                  existing->Dword != value.Dword;
        key->SetValue(name, std::move(value));
        return true;
    });
}

}  // namespace

std::string RegHiveFile(RegHive hive) {
    if (hive == RegHive::LocalMachine) return MachineRoot() + "/Registry/HKEY_LOCAL_MACHINE.reg";
    return MachineRoot() + "/Users/" + UserName() + "/NTUSER.reg";
}

bool RegKeyExists(RegHive which, std::string_view path) {
    std::vector<std::string> parts;
    if (!SplitChecked(path, parts)) return false;
    return ReadHive(which, [&](RegistryHive& hive) { return hive.Find(parts) ? true : FailWith(ENOENT); });
}

bool RegCreateKey(RegHive which, std::string_view path) {
    std::vector<std::string> parts;
    if (!SplitChecked(path, parts)) return false;
    return ChangeHive(which, [&](RegistryHive& hive, bool& changed) {
        hive.Create(parts, changed);
        return true;
    });
}

std::optional<RegValue> RegReadValue(RegHive which, std::string_view path, std::string_view name) {
    std::vector<std::string> parts;
    if (!SplitChecked(path, parts)) return std::nullopt;
    std::optional<RegValue> found;
    ReadHive(which, [&](RegistryHive& hive) {
        RegKeyNode* key = hive.Find(parts);
        RegValue* value = key ? key->FindValue(name) : nullptr;
        if (!value) return FailWith(ENOENT);
        found = *value;
        return true;
    });
    return found;
}

bool RegValueExists(RegHive which, std::string_view path, std::string_view name) {
    return RegReadValue(which, path, name).has_value();
}

bool RegWriteString(RegHive which, std::string_view path, std::string_view name, std::string_view value, bool expand) {
    return WriteValue(which, path, name,
                      RegValue{expand ? RegType::ExpandString : RegType::String, std::string(value), 0});
}

bool RegWriteDword(RegHive which, std::string_view path, std::string_view name, uint32_t value) {
    return WriteValue(which, path, name, RegValue{RegType::Dword, {}, value});
}

bool RegDeleteValue(RegHive which, std::string_view path, std::string_view name) {
    std::vector<std::string> parts;
    if (!SplitChecked(path, parts)) return false;
    return ChangeHive(which, [&](RegistryHive& hive, bool& changed) {
        RegKeyNode* key = hive.Find(parts);
        changed = key && key->DeleteValue(name);
        return changed ? true : FailWith(ENOENT);
    });
}

bool RegDeleteKey(RegHive which, std::string_view path) {
    std::vector<std::string> parts;
    if (!SplitChecked(path, parts)) return false;
    if (parts.empty()) return FailWith(EINVAL);
    return ChangeHive(which, [&](RegistryHive& hive, bool& changed) {
        changed = hive.Delete(parts);
        return changed ? true : FailWith(ENOENT);
    });
}

std::string RegHiveError(RegHive which) {
    std::string error;
    ReadHive(which, [](RegistryHive&) { return true; });
    const std::string file = RegHiveFile(which);
    std::lock_guard guard(HiveMutex(which));
    const CachedHive& cache = Cache(which);
    if (cache.File == file) error = cache.Error;
    // Every change opens the lock, which a link there refuses (ELOOP): said before a change fails.
    if (const std::string lock = file + ".lock"; error.empty() && IsSymbolicLink(lock))
        error = "The registry lock " + lock + " does not open: " + OpenFailureText(lock, ELOOP);
    return error;
}

bool RegWriteValues(RegHive which, std::span<const RegValueWrite> writes) {
    std::vector<std::vector<std::string>> paths(writes.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        if (!SplitChecked(writes[i].Path, paths[i])) return false;
        if (!detail::IsValidValueName(writes[i].Name)) return FailWith(EINVAL);
    }
    return ChangeHive(which, [&](RegistryHive& hive, bool& changed) {
        for (size_t i = 0; i < writes.size(); ++i) {
            bool created = false;
            RegKeyNode* key = hive.Create(paths[i], created);
            const RegValue& value = writes[i].Value;
            RegValue* existing = key->FindValue(writes[i].Name);
            changed = changed || created || !existing || existing->Type != value.Type || existing->Text != value.Text ||
                      existing->Dword != value.Dword;
            key->SetValue(writes[i].Name, value);
        }
        return true;
    });
}

bool RegDeleteKeys(RegHive which, std::span<const std::string> paths, std::vector<std::string>* missing) {
    std::vector<std::vector<std::string>> split(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!SplitChecked(paths[i], split[i])) return false;
        if (split[i].empty()) return FailWith(EINVAL);
    }
    if (missing) missing->clear();
    bool all = true;
    const bool written = ChangeHive(which, [&](RegistryHive& hive, bool& changed) {
        for (size_t i = 0; i < paths.size(); ++i) {
            if (hive.Delete(split[i])) {
                changed = true;
            } else {
                all = false;
                if (missing) missing->push_back(paths[i]);
            }
        }
        return true;
    });
    if (!written) return false;
    return all ? true : FailWith(ENOENT);
}

std::optional<std::string> RegFindSubKeyWith(RegHive which, std::string_view path, std::string_view child) {
    std::vector<std::string> parts;
    if (!SplitChecked(path, parts)) return std::nullopt;
    // A name no key can have is found nowhere, but a hive that does not read still says so.
    const std::string folded = detail::FoldCase(child);
    std::optional<std::string> found;
    ReadHive(which, [&](RegistryHive& hive) {
        RegKeyNode* key = hive.Find(parts);
        if (key) {
            for (const auto& [name, sub] : key->Children) {
                if (sub->Children.count(folded)) {
                    found = sub->Name;
                    return true;
                }
            }
        }
        return FailWith(ENOENT);
    });
    return found;
}

namespace {

// The names ANames takes from the key at path (its subkeys', its values'); none, with ENOENT,
// when there is no such key.
template <class F>
std::vector<std::string> NamesOfKey(RegHive which, std::string_view path, F ANames) {
    std::vector<std::string> parts, names;
    if (!SplitChecked(path, parts)) return names;
    ReadHive(which, [&](RegistryHive& hive) {
        RegKeyNode* key = hive.Find(parts);
        if (!key) return FailWith(ENOENT);
        ANames(*key, names);
        return true;
    });
    return names;
}

}  // namespace

std::vector<std::string> RegSubKeyNames(RegHive which, std::string_view path) {
    return NamesOfKey(which, path, [](const RegKeyNode& AKey, std::vector<std::string>& ANames) {
        for (const auto& [folded, child] : AKey.Children) ANames.push_back(child->Name);
    });
}

std::vector<std::string> RegValueNames(RegHive which, std::string_view path) {
    return NamesOfKey(which, path, [](const RegKeyNode& AKey, std::vector<std::string>& ANames) {
        for (const auto& [name, value] : AKey.Values) ANames.push_back(name);
    });
}

}  // namespace plat
