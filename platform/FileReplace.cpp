#include "platform/FileReplace.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "platform/ThreadInfo.h"

namespace plat {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

int WriteBeside(const std::string& temporary, std::string_view bytes) {
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
    if (!file) return errno != 0 ? errno : EIO;
    // A full disk shows in the write, the flush or the sync; the reason is the one of the
    // first failure. Synced before the rename, so that the new name never stands for a file
    // whose bytes are not on the disk yet.
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
                         std::fflush(file.get()) == 0 && ::fsync(::fileno(file.get())) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(file.release()) == 0;
    if (!written) return writeError != 0 ? writeError : EIO;
    if (!closed) return errno != 0 ? errno : EIO;
    return 0;
}

}  // namespace

int ReplaceFileContent(const std::string& path, std::string_view bytes) {
    const std::string temporary = path + ".new-" + std::to_string(CurrentThreadId());
    std::error_code ignored;
    int result = WriteBeside(temporary, bytes);
    if (result == 0) {
        const auto existing = std::filesystem::status(path, ignored);
        if (std::filesystem::exists(existing)) std::filesystem::permissions(temporary, existing.permissions(), ignored);
        std::error_code error;
        std::filesystem::rename(temporary, path, error);
        result = error.value();
    }
    if (result != 0) std::filesystem::remove(temporary, ignored);
    return result;
}

}  // namespace plat
