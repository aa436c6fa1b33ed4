#include "platform/FileFacts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/SysError.h"

namespace plat {

namespace {
int64_t Milliseconds(const statx_timestamp& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000 + static_cast<int64_t>(t.tv_nsec / 1'000'000);
}
}  // namespace

std::optional<FileAttributes> GetFileAttributes(const std::string& path) {
    struct statx facts {};
    const unsigned mask = STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME;
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, mask, &facts) != 0) return std::nullopt;
    FileAttributes attributes;
    attributes.Size = static_cast<int64_t>(facts.stx_size);
    attributes.LastWriteTimeMs = Milliseconds(facts.stx_mtime);
    // Not every file system records when a file was born (tmpfs before Linux 5.x,
    // overlay on some kernels, NFS...). The change time is then the closest we have:
    // for a file written once and left alone it is the time it was made.
    attributes.HasBirthTime = (facts.stx_mask & STATX_BTIME) != 0;
    attributes.CreationTimeMs = attributes.HasBirthTime ? Milliseconds(facts.stx_btime) : Milliseconds(facts.stx_ctime);
    return attributes;
}

bool IsSymbolicLink(const std::string& path) {
    struct stat facts {};
    return lstat(path.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode);
}

std::string OpenFailureText(const std::string& path, int AError) {
    // O_NOFOLLOW refuses a link with ELOOP, which the system words as a loop of links.
    if (AError == ELOOP && IsSymbolicLink(path)) return "It is a symbolic link, and links are not followed";
    return SysErrorMessage(AError);
}

}  // namespace plat
