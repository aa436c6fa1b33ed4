#pragma once
// The password cipher's one key material: 38 bytes that the service and the
// console must share. They live in a file rather than in the code, so every
// installation has its own; operators copy that file to every machine whose
// console talks to the service.

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t AesPassphraseLength = 38;
using TAesPassphrase = std::array<unsigned char, AesPassphraseLength>;

// Result of a passphrase file that exists but does not hold exactly
// AesPassphraseLength bytes. Other failures give the errno of the
// failing file operation (ENOENT, EACCES, ...).
inline constexpr int32_t PASSPHRASE_BAD_LENGTH = EINVAL;

// The file that holds the passphrase: PLINTHAR_PASSPHRASE_FILE when set and
// not empty, else "<common application data>/Brevasko/Plinthar/passphrase".
std::string AesPassphraseFile();

// Reads the passphrase from AFileName into APassphrase. A missing file is made
// first, with AesPassphraseLength random bytes and mode 0600 (its folder too):
// the bytes go to a private temporary file that is then linked to the name, so
// when several processes start at once exactly one passphrase wins and nobody
// ever reads a half-written file. Returns 0 or an error code (above); on
// failure APassphrase is left as it was.
int32_t LoadAesPassphrase(const std::string& AFileName, TAesPassphrase& APassphrase);

// The process's passphrase, read from AesPassphraseFile() on the first call
// that succeeds and kept for the rest of the process; safe from any thread.
// A failed read is not kept, so a later call tries the file again.
int32_t AesPassphrase(TAesPassphrase& APassphrase);
