#include "platform/ExclusiveFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/FileReplace.h"

namespace plat {

ExclusiveFile::~ExclusiveFile() { Close(); }

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : mFd(std::exchange(other.mFd, -1)), mPath(std::move(other.mPath)) {}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
    if (this != &other) {
        Close();
        mFd = std::exchange(other.mFd, -1);
        mPath = std::move(other.mPath);
    }
    return *this;
}

bool ExclusiveFile::Open(const std::string& path, bool create, mode_t mode) {
    Close();
    const int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    const int fd = open(path.c_str(), flags, mode);
    if (fd < 0) return false;
    const auto fail = [fd](int AError) {
        close(fd);
        errno = AError;
        return false;
    };
    struct stat facts {};
    if (fstat(fd, &facts) != 0) return fail(errno);
    // A FIFO planted at the name would take the writes until it is full and then hold them.
    if (!S_ISREG(facts.st_mode)) return fail(EINVAL);
    // The umask narrowed a new file's mode, and a file of an older version may be wider.
    if (create && (facts.st_mode & 07777) != mode) fchmod(fd, mode);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno);  // EWOULDBLOCK when someone else holds it
    mFd = fd;
    mPath = path;
    return true;
}

std::optional<std::string> ExclusiveFile::ReadAll() const {
    if (mFd < 0) {
        errno = EBADF;
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        ssize_t n = pread(mFd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) return content;
        content.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
}

bool ExclusiveFile::Append(std::string_view bytes) {
    if (mFd < 0) {
        errno = EBADF;
        return false;
    }
    return WriteAll(mFd, bytes) == bytes.size();
}

int64_t ExclusiveFile::Size() const {
    if (mFd < 0) {
        errno = EBADF;
        return -1;
    }
    struct stat facts {};
    if (fstat(mFd, &facts) != 0) return -1;
    return static_cast<int64_t>(facts.st_size);
}

bool ExclusiveFile::Sync() {
    if (mFd < 0) {
        errno = EBADF;
        return false;
    }
    return fdatasync(mFd) == 0;
}

void ExclusiveFile::Close() {
    if (mFd < 0) return;
    int error = errno;  // closing must not disturb the code of an earlier failure
    close(mFd);         // releases the flock with the last reference to the open file
    mFd = -1;
    mPath.clear();
    errno = error;
}

}  // namespace plat
