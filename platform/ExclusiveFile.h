#pragma once
// A file opened unshared: an exclusive, non-blocking flock is held for as long as it is
// open, so any other open of it (another process, or another ExclusiveFile in this one,
// since flock belongs to the open file) fails with EWOULDBLOCK until it is closed.
//
// Calls that fail return false / nullopt / -1 and leave the reason in errno (LastError()).
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

class ExclusiveFile {
public:
    ExclusiveFile() = default;
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;
    ExclusiveFile(ExclusiveFile&& other) noexcept;
    ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;

    // Opens path for reading and appending (creating it when create is true) and takes the
    // lock. Closes whatever this object held before. The name is never followed: a symbolic
    // link there fails with ELOOP (a dangling one too, which is not created through), and
    // anything but a regular file with EINVAL. With create, the file is given `mode`, whatever
    // the umask, also when it was there with another (when this process may change it).
    bool Open(const std::string& path, bool create, mode_t mode = 0644);
    bool IsOpen() const { return mFd >= 0; }
    const std::string& Path() const { return mPath; }

    // The whole content, read from the start.
    std::optional<std::string> ReadAll() const;
    // Appends all bytes at the end of the file.
    bool Append(std::string_view bytes);
    // Current size in bytes, -1 on failure.
    int64_t Size() const;
    // Flushes the content to the disk (fdatasync).
    bool Sync();
    // Releases the lock and closes; harmless when not open.
    void Close();

private:
    int mFd = -1;
    std::string mPath;
};

}  // namespace plat
