#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/MachineRoot.h"
#include "platform/RegistryHive.h"

namespace plat {

namespace {

using detail::RegistryHive;
using detail::RegKeyNode;

const char* RootName(RegHive hive) {
  return hive == RegHive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// One lock per hive inside the process; the flock on the lock file orders processes.
// (Threads alone would be ordered by the flock as well, since every operation opens
// the lock file anew, but the mutex keeps them from queueing in the kernel.)
std::mutex& HiveMutex(RegHive hive) {
  static std::mutex machine, user;
  return hive == RegHive::LocalMachine ? machine : user;
}

std::string Folder(const std::string& file) { return file.substr(0, file.rfind('/')); }

// mkdir -p
bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return true;
  struct stat facts{};
  if (stat(folder.c_str(), &facts) == 0) {
    if (S_ISDIR(facts.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
  return mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

// Reads the whole file; a missing file reads as empty.
bool ReadFile(const std::string& path, std::string& content) {
  content.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = errno;
      close(fd);
      errno = error;
      return n == 0;
    }
    content.append(buffer, static_cast<size_t>(n));
  }
}

// Writes content to path.tmp, flushes it and renames it over path, so that a reader
// (or a crash) sees either the old hive or the new one, never a part. The folder is
// not synced: a crash may lose the last change, never the hive.
bool ReplaceFile(const std::string& path, const std::string& content, mode_t mode) {
  std::string temp = path + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return false;
  const char* data = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : EIO;
      close(fd);
      unlink(temp.c_str());
      errno = error;
      return false;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (fdatasync(fd) != 0 || close(fd) != 0) {
    int error = errno;
    unlink(temp.c_str());
    errno = error;
    return false;
  }
  return rename(temp.c_str(), path.c_str()) == 0;
}

// Holds the process's hive mutex and the flock of "<hive>.lock" for one operation.
class HiveLock {
public:
  HiveLock(RegHive hive, const std::string& hiveFile, bool forWriting) : mGuard(HiveMutex(hive)) {
    const std::string lockFile = hiveFile + ".lock";
    if (!forWriting) {
      // Readers create nothing, and need no lock for a whole hive: a hive is only ever
      // replaced by rename. The shared lock just lets a reader wait out a writer that
      // is about to replace it. No lock file (nothing written yet) or none we may
      // open (another user's hive): read unlocked.
      mFd = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
      if (mFd >= 0) {
        while (flock(mFd, LOCK_SH) != 0 && errno == EINTR) {
        }
      }
      mOk = true;
      return;
    }
    if (!MakeFolders(Folder(hiveFile))) return;
    mFd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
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

bool LoadHive(const std::string& file, RegistryHive& hive) {
  std::string text;
  if (!ReadFile(file, text)) return false;
  if (!hive.Parse(text)) {
    errno = EINVAL;  // not a hive we can read; refuse rather than overwrite it
    return false;
  }
  return true;
}

// Runs read(hive) on the current content of the hive.
template <class Read>
bool ReadHive(RegHive which, Read&& read) {
  const std::string file = RegHiveFile(which);
  HiveLock lock(which, file, false);
  if (!lock.Ok()) return false;
  RegistryHive hive(RootName(which));
  if (!LoadHive(file, hive)) return false;
  return read(hive);
}

// Runs change(hive, changed) on the current content and writes the hive back when
// change succeeded and set changed.
template <class Change>
bool ChangeHive(RegHive which, Change&& change) {
  const std::string file = RegHiveFile(which);
  HiveLock lock(which, file, true);
  if (!lock.Ok()) return false;
  RegistryHive hive(RootName(which));
  if (!LoadHive(file, hive)) return false;
  bool changed = false;
  if (!change(hive, changed)) return false;
  // Like the registry it stands in for, the machine hive is readable by every user
  // and a user's own hive by that user alone.
  const mode_t mode = which == RegHive::LocalMachine ? 0644 : 0600;
  return !changed || ReplaceFile(file, hive.Serialize(), mode);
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

bool RegWriteString(RegHive which, std::string_view path, std::string_view name, std::string_view value,
                    bool expand) {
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

std::vector<std::string> RegSubKeyNames(RegHive which, std::string_view path) {
  std::vector<std::string> parts, names;
  if (!SplitChecked(path, parts)) return names;
  ReadHive(which, [&](RegistryHive& hive) {
    RegKeyNode* key = hive.Find(parts);
    if (!key) return FailWith(ENOENT);
    for (const auto& [folded, child] : key->Children) names.push_back(child->Name);
    return true;
  });
  return names;
}

std::vector<std::string> RegValueNames(RegHive which, std::string_view path) {
  std::vector<std::string> parts, names;
  if (!SplitChecked(path, parts)) return names;
  ReadHive(which, [&](RegistryHive& hive) {
    RegKeyNode* key = hive.Find(parts);
    if (!key) return FailWith(ENOENT);
    for (const auto& [name, value] : key->Values) names.push_back(name);
    return true;
  });
  return names;
}

}  // namespace plat
