#include "core/Passphrase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "core/Utilities.h"

namespace {

// Owns a file descriptor for the few lines that use one.
class TFileHandle {
public:
  explicit TFileHandle(int AHandle) : FHandle(AHandle) {}
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  ~TFileHandle() {
    if (FHandle >= 0) ::close(FHandle);
  }
  int Handle() const { return FHandle; }
  // close() reports late write errors, so the creator checks it.
  int Close() {
    int result = ::close(FHandle);
    FHandle = -1;
    return result;
  }

private:
  int FHandle;
};

bool WriteAll(int AHandle, const unsigned char* AData, std::size_t ACount) {
  while (ACount > 0) {
    ssize_t written = ::write(AHandle, AData, ACount);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    AData += written;
    ACount -= static_cast<std::size_t>(written);
  }
  return true;
}

// Makes AFileName with fresh random bytes unless another process made it
// first. Returns 0 when a passphrase file exists afterwards.
int32_t CreatePassphraseFile(const std::string& AFileName) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::path(AFileName).parent_path();
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return ec.value();
  }

  TAesPassphrase bytes;
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return EIO;

  // mkstemp creates the file with O_EXCL and mode 0600: nobody else can open
  // it before the secret is in it.
  std::string temporary = AFileName + ".XXXXXX";
  TFileHandle file(::mkstemp(temporary.data()));
  const bool made = file.Handle() >= 0;
  int32_t result = 0;
  if (!made) {
    result = errno;
  } else if (!WriteAll(file.Handle(), bytes.data(), bytes.size()) || ::fsync(file.Handle()) != 0 ||
             file.Close() != 0) {
    result = errno != 0 ? errno : EIO;
  } else if (::link(temporary.c_str(), AFileName.c_str()) != 0 && errno != EEXIST) {
    // EEXIST: a concurrent start won the race; its passphrase is the one.
    result = errno;
  }
  if (made) ::unlink(temporary.c_str());
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return result;
}

int32_t ReadPassphraseFile(const std::string& AFileName, TAesPassphrase& APassphrase) {
  TFileHandle file(::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Handle() < 0) return errno;

  // One byte more than needed tells a longer file from a good one.
  unsigned char buffer[AesPassphraseLength + 1];
  std::size_t count = 0;
  while (count < sizeof buffer) {
    ssize_t got = ::read(file.Handle(), buffer + count, sizeof buffer - count);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    count += static_cast<std::size_t>(got);
  }
  int32_t result = PASSPHRASE_BAD_LENGTH;
  if (count == AesPassphraseLength) {
    std::copy(buffer, buffer + AesPassphraseLength, APassphrase.begin());
    result = 0;
  }
  OPENSSL_cleanse(buffer, sizeof buffer);
  return result;
}

}  // namespace

std::string AesPassphraseFile() {
  const char* setting = std::getenv("PLINTHAR_PASSPHRASE_FILE");
  if (setting != nullptr && *setting != '\0') return setting;
  return TUtilities::CommonAppDataDir() + "/Brevasko/Plinthar/passphrase";
}

int32_t LoadAesPassphrase(const std::string& AFileName, TAesPassphrase& APassphrase) {
  if (AFileName.empty()) return ENOENT;
  int32_t result = ReadPassphraseFile(AFileName, APassphrase);
  if (result != ENOENT) return result;
  result = CreatePassphraseFile(AFileName);
  if (result != 0) return result;
  return ReadPassphraseFile(AFileName, APassphrase);
}

int32_t AesPassphrase(TAesPassphrase& APassphrase) {
  static std::mutex lock;
  static std::optional<TAesPassphrase> loaded;
  std::lock_guard guard(lock);
  if (!loaded) {
    TAesPassphrase bytes;
    int32_t result = LoadAesPassphrase(AesPassphraseFile(), bytes);
    if (result != 0) return result;
    loaded = bytes;
    OPENSSL_cleanse(bytes.data(), bytes.size());
  }
  APassphrase = *loaded;
  return 0;
}
