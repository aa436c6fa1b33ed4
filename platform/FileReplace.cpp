#include "platform/FileReplace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace plat {

std::size_t WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool SyncFolderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::filesystem::path folder = parent.empty() ? std::filesystem::path(".") : parent;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

int ReplaceFileContent(const std::string& path, std::string_view bytes, mode_t mode) {
    // mkostemp creates the name with O_CREAT | O_EXCL: a link or a file planted at a name it
    // picks makes it pick another, so the bytes only ever go into a file made here. Its mode
    // is 0600 until fchmod gives it the one asked for, which the umask does not change.
    std::string temporary = path + ".new-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int error = 0;
    // Synced before the rename, so that the name never stands for a file whose bytes are
    // not on the disk yet.
    errno = 0;
    if (::fchmod(fd, mode) != 0 || WriteAll(fd, bytes) != bytes.size() || ::fsync(fd) != 0)
        error = errno != 0 ? errno : EIO;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename is in the folder's entries; a crash after this keeps the new content. A
    // folder that does not sync is reported although the name holds the new content.
    return SyncFolderOf(path) ? 0 : errno;
}

}  // namespace plat
