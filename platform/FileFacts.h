#pragma once
// Size and times of a file, from statx, and whether a name is a symbolic link.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

// The mode of files that hold what only their owner may read (configuration, logs).
inline constexpr mode_t kOwnerOnlyFileMode = 0600;

struct FileAttributes {
    int64_t Size = 0;
    // Birth time (STATX_BTIME) in unix milliseconds UTC. On a file system that keeps no
    // birth time this is the change time (ctime) instead and HasBirthTime is false.
    int64_t CreationTimeMs = 0;
    int64_t LastWriteTimeMs = 0;  // mtime
    bool HasBirthTime = false;
};

// nullopt when the file cannot be examined (errno tells why).
std::optional<FileAttributes> GetFileAttributes(const std::string& path);

// Whether the name itself is a symbolic link (lstat), dangling or not.
bool IsSymbolicLink(const std::string& path);

// Why path did not open with AError, for a message: the system's text, or, when the name is
// a symbolic link that an open without following refused,
//   "It is a symbolic link, and links are not followed"
std::string OpenFailureText(const std::string& path, int AError);

}  // namespace plat
