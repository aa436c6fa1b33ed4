#pragma once
// Password cipher and the small crypto toolbox around it, on OpenSSL.
//
// The password pair (aesEncryptString / aesDecryptString) is what the system
// uses: AES-256-CBC with a zero IV and PKCS#7 padding, keyed by the SHA-256 of
// the 38-byte passphrase (core/Passphrase.h), as Base64 text broken by CR LF
// after every 76 characters. Both programs must hold the same passphrase file,
// or neither can read the passwords the other writes.

#include <cerrno>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <sstream>
#include <string>

// Non-zero results of the password pair besides the errno of a passphrase
// file that cannot be read or made (core/Passphrase.h):
//   CRYPT_BAD_DATA       cipher text with no whole 16-byte blocks, or whose
//                        padding does not check (made under another passphrase)
//   CRYPT_LIBRARY_FAILED an OpenSSL call failed (out of memory, no provider)
inline constexpr int32_t CRYPT_BAD_DATA = EBADMSG;
inline constexpr int32_t CRYPT_LIBRARY_FAILED = EPROTO;

class TCryptoAPI {
public:
    TCryptoAPI() = delete;

    // 0 and AOutput := the Base64 cipher text of AInput's UTF-8 bytes, or an
    // error code with AOutput untouched.
    static int32_t aesEncryptString(const std::string& AInput, std::string& AOutput);
    // 0 and AOutput := the password text, or an error code with AOutput
    // untouched. Characters outside the Base64 alphabet are skipped, so line
    // breaks that were dropped or turned into blanks do not matter.
    static int32_t aesDecryptString(const std::string& AInput, std::string& AOutput);
    // The password text of AInput, or empty text when it does not decrypt: how
    // a stored password is read back.
    static std::string aesDecryptedOrEmpty(const std::string& AInput);

    // Digests as upper-case hexadecimal text; False (and empty text) for a
    // missing or empty stream.
    static bool rsaMakeMD5Hash(std::istream* aData, std::string& aText);
    static bool rsaMakeSHAHash(std::istream* AData, std::string& AText);
    static bool rsaMakeSHA256Hash(std::istream* aData, std::string& aText);
    // The digest bytes into AResult, which is emptied first.
    static bool rsaMakeSHAHash(std::istream* AData, std::stringstream* AResult);
    static bool rsaMakeSHA256Hash(std::istream* AData, std::stringstream* AResult);

    // RC4 keyed by the MD5 digest (128 bits) of the whole key stream; the
    // source goes into the target at its current position. False for a missing
    // or empty key, a missing stream, or when OpenSSL's legacy provider (which
    // holds RC4) cannot be loaded; a failure while ciphering raises EOSError.
    static bool rsaCryptStream(std::istream* aKey, std::istream* aSourceStream, std::iostream* aTargetStream);
    static bool rsaDecryptStream(std::istream* aKey, std::istream* aSourceStream, std::iostream* aTargetStream);

    // A new 1024-bit RSA key pair (public exponent 65537) in the Windows
    // PRIVATEKEYBLOB and PUBLICKEYBLOB byte layouts (little-endian header
    // BLOBHEADER + RSAPUBKEY, then the numbers least significant byte first).
    static bool rsaMakeKeys(std::unique_ptr<std::stringstream>& aPrivate, std::unique_ptr<std::stringstream>& aPublic);

    // The whole stream as Base64 in the password text's line form, and back.
    static bool rsaKeyToBase64(std::istream* aKey, std::string& aText);
    static bool rsaBase64ToKey(const std::string& aText, std::unique_ptr<std::stringstream>& aKey);

    enum class THashKind { MD5, SHA1, SHA256 };

private:
    static bool HashStreamToHex(THashKind AKind, std::istream* AData, std::string& AText);
    static bool HashStreamToStream(THashKind AKind, std::istream* AData, std::stringstream* AResult);
    static bool CipherStream(bool AEncrypt, std::istream* aKey, std::istream* aSourceStream,
                             std::iostream* aTargetStream);
};

namespace detail {

// The password pair with an explicit passphrase, for callers (and tests) that
// hold one other than the process's.
int32_t AesEncryptString(std::span<const unsigned char> APassphrase, const std::string& AInput, std::string& AOutput);
int32_t AesDecryptString(std::span<const unsigned char> APassphrase, const std::string& AInput, std::string& AOutput);

// Base64 (RFC 4648, "+" "/" and "=" padding) with CR LF after every 76
// characters, a last full line included:
//   57 bytes -> 76 characters + "\r\n";  58 bytes -> 76 + "\r\n" + 4
std::string Base64Encode(std::span<const unsigned char> ABytes);
// Skips every character outside the alphabet ("=" too); the bits of an
// incomplete last group are dropped.
std::string Base64Decode(std::string_view AText);

}  // namespace detail
