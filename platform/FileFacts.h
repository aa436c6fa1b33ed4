#pragma once
// Size and times of a file, from statx.
#include <cstdint>
#include <optional>
#include <string>

namespace plat {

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

}  // namespace plat
