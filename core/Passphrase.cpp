/*
 * Gets the 38-byte cipher key for the process: AesPassphrase keeps the first successful result
 * under a mutex and gets it through LoadAesPassphrase. LoadAesPassphrase reads the file and, only
 * when the read gives ENOENT, creates the file and reads it again. Each local copy of the key is
 * wiped with OPENSSL_cleanse once it has been used.
 */
#include "core/Passphrase.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "core/Utilities.h"
#include "platform/PrivateFile.h"

namespace {

// Makes AFileName with fresh random bytes unless another process made it
// first. Returns 0 when a passphrase file exists afterwards.
int32_t CreatePassphraseFile(const std::string& AFileName) {
    TAesPassphrase bytes;
    // RAND_bytes gives 1 only on success; any other result becomes EIO.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return EIO;
    const int32_t result = plat::CreatePrivateFileOnce(AFileName, bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return result;
}

int32_t ReadPassphraseFile(const std::string& AFileName, TAesPassphrase& APassphrase) {
    // One byte more than needed tells a longer file from a good one.
    unsigned char buffer[AesPassphraseLength + 1];
    std::size_t count = 0;
    int32_t result = plat::ReadFileStart(AFileName, buffer, count);
    if (result == 0) {
        result = PASSPHRASE_BAD_LENGTH;
        // Only a count of exactly 38 passes; a 39-byte read from a longer file, or a shorter file,
        // gives PASSPHRASE_BAD_LENGTH.
        if (count == AesPassphraseLength) {
            std::copy(buffer, buffer + AesPassphraseLength, APassphrase.begin());
            result = 0;
        }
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
    // Reads the file back rather than keeping the bytes just made, because another process may
    // have created its file first.
    return ReadPassphraseFile(AFileName, APassphrase);
}

int32_t AesPassphrase(TAesPassphrase& APassphrase) {
    static std::mutex lock;
    static std::optional<TAesPassphrase> loaded;
    std::lock_guard guard(lock);
    if (!loaded) {
        TAesPassphrase bytes;
        int32_t result = LoadAesPassphrase(AesPassphraseFile(), bytes);
        // Returns before loaded is set, so the next call tries the file again.
        if (result != 0) return result;
        loaded = bytes;
        OPENSSL_cleanse(bytes.data(), bytes.size());
    }
    APassphrase = *loaded;
    return 0;
}
