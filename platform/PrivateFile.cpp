#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/FileReplace.h"

namespace plat {

namespace {

// Owns a file descriptor for the few lines that use one.
class FileHandle {
public:
    explicit FileHandle(int handle) : mHandle(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (mHandle >= 0) ::close(mHandle);
    }
    int Handle() const { return mHandle; }
    // close() reports late write errors, so the creator checks it.
    int Close() {
        const int result = ::close(mHandle);
        mHandle = -1;
        return result;
    }

private:
    int mHandle;
};

}  // namespace

int CreatePrivateFileOnce(const std::string& path, std::span<const unsigned char> bytes) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) return ec.value();
    }
    // mkstemp creates the file with O_EXCL and mode 0600: nobody else can open it before
    // the secret is in it.
    std::string temporary = path + ".XXXXXX";
    FileHandle file(::mkstemp(temporary.data()));
    const bool made = file.Handle() >= 0;
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    int result = 0;
    if (!made) {
        result = errno;
    } else if (WriteAll(file.Handle(), content) != content.size() || ::fsync(file.Handle()) != 0 || file.Close() != 0) {
        result = errno != 0 ? errno : EIO;
    } else if (::link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        // EEXIST: a concurrent start won the race; its file is the one.
        result = errno;
    }
    if (made) ::unlink(temporary.c_str());
    return result;
}

int ReadFileStart(const std::string& path, std::span<unsigned char> buffer, std::size_t& count) {
    count = 0;
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Handle() < 0) return errno;
    while (count < buffer.size()) {
        const ssize_t got = ::read(file.Handle(), buffer.data() + count, buffer.size() - count);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;
        count += static_cast<std::size_t>(got);
    }
    return 0;
}

}  // namespace plat
