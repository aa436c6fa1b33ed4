/*
 * Encrypts and decrypts passwords with AES-256-CBC, hashes whole streams, ciphers streams with RC4
 * and makes RSA key pairs as Windows key blobs, all on OpenSSL. For passwords, a passphrase of
 * exactly AesPassphraseLength bytes is read from AesPassphrase and hashed with SHA-256 into the
 * key. The cipher text travels as Base64 with a CRLF after every 76 characters. Key bytes,
 * passphrases, digests used as keys and plain text are wiped with OPENSSL_cleanse once used,
 * through TSecret or explicit calls. The password functions return error codes and the hash
 * functions return false, while library failures in stream ciphering and key making are thrown as
 * EOSError.
 */
#include "core/CryptoAPI.h"

#include <array>
#include <istream>
#include <vector>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/Passphrase.h"
#include "platform/SysError.h"
#include "platform/TextBytes.h"

namespace {

// One AES block, which is also the length of the zero IV and the most padding that encryption can
// add.
constexpr std::size_t AesBlockSize = 16;
// Streams are read and hashed or ciphered in pieces of this many bytes, so a large stream is never
// held whole on the stack.
constexpr std::size_t StreamChunkSize = 1024;

// These deleters let unique_ptr free each OpenSSL object on every path out of a function, the
// thrown paths included.
struct TCipherContextFree {
    void operator()(EVP_CIPHER_CTX* AContext) const { EVP_CIPHER_CTX_free(AContext); }
};
struct TDigestContextFree {
    void operator()(EVP_MD_CTX* AContext) const { EVP_MD_CTX_free(AContext); }
};
struct TKeyFree {
    void operator()(EVP_PKEY* AKey) const { EVP_PKEY_free(AKey); }
};
struct TKeyContextFree {
    void operator()(EVP_PKEY_CTX* AContext) const { EVP_PKEY_CTX_free(AContext); }
};
// BN_clear_free zeroes the number before freeing it, because the private key numbers pass through
// here.
struct TNumberFree {
    void operator()(BIGNUM* ANumber) const { BN_clear_free(ANumber); }
};
using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, TCipherContextFree>;
using TDigestContext = std::unique_ptr<EVP_MD_CTX, TDigestContextFree>;
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TKeyContext = std::unique_ptr<EVP_PKEY_CTX, TKeyContextFree>;
using TNumber = std::unique_ptr<BIGNUM, TNumberFree>;

// Key and passphrase bytes are wiped when they go out of scope.
template <std::size_t N>
struct TSecret {
    std::array<unsigned char, N> Bytes{};
    TSecret() = default;
    // Copying is deleted so no second, unwiped copy of the secret bytes can be made from a
    // TSecret.
    TSecret(const TSecret&) = delete;
    TSecret& operator=(const TSecret&) = delete;
    ~TSecret() { OPENSSL_cleanse(Bytes.data(), Bytes.size()); }
};

[[noreturn]] void RaiseOSError(int32_t ACode) {
    throw EOSError(ACode, Format("System Error.  Code: %d.\r\n%s%s", ACode, plat::SysErrorMessage(ACode), ""));
}

// The AES-256 key of the password pair: the whole SHA-256 digest of the
// passphrase.
bool DeriveAesKey(std::span<const unsigned char> APassphrase, TSecret<32>& AKey) {
    // The digest must fill all 32 key bytes; any shorter result counts as a failure.
    unsigned int length = 0;
    return EVP_Digest(APassphrase.data(), APassphrase.size(), AKey.Bytes.data(), &length, EVP_sha256(), nullptr) == 1 &&
           length == AKey.Bytes.size();
}

// One pass of AES-256-CBC with a zero IV and PKCS#7 padding. Returns 0, or
// CRYPT_BAD_DATA when decryption finds a padding that does not check.
int32_t AesCipher(bool AEncrypt, const TSecret<32>& AKey, std::string_view AInput, std::string& AOutput) {
    TCipherContext context(EVP_CIPHER_CTX_new());
    const unsigned char iv[AesBlockSize] = {};
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, AKey.Bytes.data(), iv, AEncrypt ? 1 : 0) != 1) {
        return CRYPT_LIBRARY_FAILED;
    }
    // CBC with PKCS#7 adds 1 to 16 bytes when encrypting, so one spare block is enough: 20 bytes
    // of input become 32, and 32 become 48. Decryption never grows the data.
    std::string output(AInput.size() + AesBlockSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(AInput.data()),
                         static_cast<int>(AInput.size())) != 1) {
        // Wipes whatever partial output was produced before reporting the failure.
        OPENSSL_cleanse(output.data(), output.size());
        return CRYPT_LIBRARY_FAILED;
    }
    if (EVP_CipherFinal_ex(context.get(), out + written, &last) != 1) {
        OPENSSL_cleanse(output.data(), output.size());
        // When decrypting, a failed final block means the padding did not check, as under a wrong
        // passphrase or damaged data, so it is reported as bad data and not as a library fault.
        return AEncrypt ? CRYPT_LIBRARY_FAILED : CRYPT_BAD_DATA;
    }
    output.resize(static_cast<std::size_t>(written + last));
    // After the swap, output holds the former contents of AOutput, and those are wiped too.
    AOutput.swap(output);
    OPENSSL_cleanse(output.data(), output.size());
    return 0;
}

// Decrypted bytes are UTF-8 text; a byte sequence that is not (a lucky
// padding under a wrong passphrase) becomes U+FFFD per bad byte, so the
// password can always be written into JSON and XML.
std::string ValidUtf8(std::string_view ABytes) {
    std::string text;
    text.reserve(ABytes.size());
    std::size_t i = 0;
    while (i < ABytes.size()) {
        if (const std::size_t length = plat::Utf8SequenceLength(ABytes, i); length > 0) {
            text.append(ABytes.substr(i, length));
            i += length;
        } else {
            // The three UTF-8 bytes of U+FFFD stand in for one byte that starts no valid sequence;
            // the scan then moves on by a single byte.
            text.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return text;
}

// Clears the flags first so that a stream left at end of file can still be seeked. The stream is
// left at its start, and -1 means a seek failed.
std::streamoff StreamSize(std::istream& AStream) {
    AStream.clear();
    AStream.seekg(0, std::ios::end);
    const std::streamoff size = AStream.tellg();
    AStream.seekg(0, std::ios::beg);
    return AStream ? size : -1;
}

// SHA256 and any value outside the enum both fall through to SHA-256.
const EVP_MD* HashAlgorithm(TCryptoAPI::THashKind AKind) {
    switch (AKind) {
        case TCryptoAPI::THashKind::MD5: return EVP_md5();
        case TCryptoAPI::THashKind::SHA1: return EVP_sha1();
        case TCryptoAPI::THashKind::SHA256: break;
    }
    return EVP_sha256();
}

// Hashes the whole stream from its beginning; false when it cannot.
bool HashStream(const EVP_MD* AAlgorithm, std::istream* AData, std::vector<unsigned char>& ADigest) {
    if (AData == nullptr) return false;
    const std::streamoff size = StreamSize(*AData);
    // An empty stream, or one that cannot be seeked, gives false, so nothing is ever hashed from
    // zero bytes.
    if (size <= 0) return false;
    TDigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), AAlgorithm, nullptr) != 1) return false;
    char chunk[StreamChunkSize];
    std::streamoff hashed = 0;
    while (hashed < size) {
        AData->read(chunk, static_cast<std::streamsize>(
                               std::min<std::streamoff>(static_cast<std::streamoff>(sizeof chunk), size - hashed)));
        const std::streamsize got = AData->gcount();
        // A read that yields nothing before the measured size is reached ends in false and does
        // not loop forever.
        if (got <= 0 || EVP_DigestUpdate(context.get(), chunk, static_cast<std::size_t>(got)) != 1) {
            return false;
        }
        hashed += got;
    }
    // The digest is sized by the algorithm: 16 bytes for MD5, 20 for SHA-1 and 32 for SHA-256.
    ADigest.resize(static_cast<std::size_t>(EVP_MD_get_size(AAlgorithm)));
    unsigned int length = 0;
    return EVP_DigestFinal_ex(context.get(), ADigest.data(), &length) == 1 && length == ADigest.size();
}

// RC4 lives in OpenSSL's legacy provider. It is loaded into a library
// context of its own so the process's default context (TLS) stays as it is;
// the context lives as long as the process.
EVP_CIPHER* Rc4Cipher() {
    // The static is set up once, on the first call. A null result is kept as well, so every later
    // call also returns null.
    static EVP_CIPHER* cipher = []() -> EVP_CIPHER* {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (context == nullptr) return nullptr;
        if (OSSL_PROVIDER_load(context, "legacy") == nullptr) return nullptr;
        return EVP_CIPHER_fetch(context, "RC4", nullptr);
    }();
    return cipher;
}

// Reads from the current position to the end, keeping the final short chunk that leaves the stream
// failed but still has a gcount.
std::string ReadAll(std::istream& AStream) {
    std::string bytes;
    char chunk[StreamChunkSize];
    while (AStream.read(chunk, sizeof chunk) || AStream.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(AStream.gcount()));
    }
    return bytes;
}

// Appends ANumber as exactly ALength bytes, least significant first, as the
// Windows key blobs hold their numbers.
bool AppendNumber(const EVP_PKEY* AKey, const char* AName, std::size_t ALength, std::string& ABlob) {
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(AKey, AName, &raw) != 1) return false;
    TNumber number(raw);
    std::vector<unsigned char> bytes(ALength);
    // BN_bn2lebinpad pads with zero bytes up to ALength and fails when the number needs more bytes
    // than that, so each field has exactly its slot size.
    if (BN_bn2lebinpad(number.get(), bytes.data(), static_cast<int>(ALength)) != static_cast<int>(ALength)) {
        return false;
    }
    ABlob.append(bytes.begin(), bytes.end());
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return true;
}

// For example, 65537 with length 4 appends 01 00 01 00.
void AppendLittleEndian(uint32_t AValue, std::size_t ALength, std::string& ABlob) {
    for (std::size_t i = 0; i < ALength; ++i) ABlob.push_back(static_cast<char>((AValue >> (8 * i)) & 0xFF));
}

// A 1024-bit key gives a 128-byte modulus and 64-byte primes, exponents and coefficient in the
// blobs.
constexpr unsigned KeyBits = 1024;
constexpr uint32_t PublicExponent = 65537;
constexpr uint8_t PRIVATEKEYBLOB = 7;
constexpr uint8_t PUBLICKEYBLOB = 6;
constexpr uint32_t CALG_RSA_KEYX = 0xA400;

// BLOBHEADER (type, version 2, reserved, algorithm) and RSAPUBKEY (magic,
// bit length, public exponent).
void AppendBlobHeader(uint8_t AType, uint32_t AMagic, std::string& ABlob) {
    AppendLittleEndian(AType, 1, ABlob);
    AppendLittleEndian(2, 1, ABlob);
    AppendLittleEndian(0, 2, ABlob);
    AppendLittleEndian(CALG_RSA_KEYX, 4, ABlob);
    AppendLittleEndian(AMagic, 4, ABlob);
    AppendLittleEndian(KeyBits, 4, ABlob);
    AppendLittleEndian(PublicExponent, 4, ABlob);
}

}  // namespace

namespace detail {

// Cuts the bytes into lines of 57 bytes, each 76 characters, and ends every full line with CRLF.
// For example, 58 bytes become 76 characters and CRLF, then a last line of four characters with no
// line break. Empty input gives empty text.
std::string Base64Encode(std::span<const unsigned char> ABytes) {
    constexpr std::size_t GroupsPerLine = 19;  // 76 characters
    constexpr std::size_t BytesPerLine = GroupsPerLine * 3;
    const std::string_view bytes(reinterpret_cast<const char*>(ABytes.data()), ABytes.size());
    std::string text;
    // Reserves four characters per started group of three bytes, plus two for each line break.
    text.reserve((bytes.size() + 2) / 3 * 4 + bytes.size() / BytesPerLine * 2 + 2);
    for (std::size_t i = 0; i < bytes.size(); i += BytesPerLine) {
        const std::string_view line = bytes.substr(i, BytesPerLine);
        plat::AppendBase64(text, line);
        // A last line of 55 or 56 bytes is 19 groups as well, the last padded: it ends like a full one.
        if ((line.size() + 2) / 3 == GroupsPerLine) text.append("\r\n");
    }
    return text;
}

std::string Base64Decode(std::string_view AText) { return plat::DecodeBase64Skipping(AText); }

// A passphrase of the wrong length is refused before any hashing or ciphering is done.
int32_t AesEncryptString(std::span<const unsigned char> APassphrase, const std::string& AInput, std::string& AOutput) {
    if (APassphrase.size() != AesPassphraseLength) return PASSPHRASE_BAD_LENGTH;
    TSecret<32> key;
    if (!DeriveAesKey(APassphrase, key)) return CRYPT_LIBRARY_FAILED;
    std::string cipher;
    const int32_t result = AesCipher(true, key, AInput, cipher);
    if (result != 0) return result;
    AOutput = Base64Encode({reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size()});
    return 0;
}

// AOutput is assigned only on success, so on any error it keeps what it held. aesDecryptedOrEmpty
// depends on that.
int32_t AesDecryptString(std::span<const unsigned char> APassphrase, const std::string& AInput, std::string& AOutput) {
    if (APassphrase.size() != AesPassphraseLength) return PASSPHRASE_BAD_LENGTH;
    const std::string cipher = Base64Decode(AInput);
    // The cipher text must be a non-empty whole number of 16-byte blocks. Anything else is bad
    // data, and no key is derived for it.
    if (cipher.empty() || cipher.size() % AesBlockSize != 0) return CRYPT_BAD_DATA;
    TSecret<32> key;
    if (!DeriveAesKey(APassphrase, key)) return CRYPT_LIBRARY_FAILED;
    std::string plain;
    const int32_t result = AesCipher(false, key, cipher, plain);
    if (result != 0) return result;
    AOutput = ValidUtf8(plain);
    // Only the UTF-8-checked copy survives; the raw plain text is wiped.
    OPENSSL_cleanse(plain.data(), plain.size());
    return 0;
}

}  // namespace detail

// The passphrase sits in a TSecret that is wiped on return, and an error from AesPassphrase is
// passed on unchanged.
int32_t TCryptoAPI::aesEncryptString(const std::string& AInput, std::string& AOutput) {
    TSecret<AesPassphraseLength> passphrase;
    const int32_t result = AesPassphrase(passphrase.Bytes);
    return result != 0 ? result : detail::AesEncryptString(passphrase.Bytes, AInput, AOutput);
}

// Returns empty text both for empty input and for any failure, so a caller cannot tell the two
// apart.
std::string TCryptoAPI::aesDecryptedOrEmpty(const std::string& AInput) {
    std::string password;
    // A file without a password holds no cipher text: nothing to decrypt, and no reason to
    // read the passphrase or start the cipher library (a service over HTTP never needs it).
    if (AInput.empty()) return password;
    aesDecryptString(AInput, password);  // untouched, so empty, when it fails
    return password;
}

int32_t TCryptoAPI::aesDecryptString(const std::string& AInput, std::string& AOutput) {
    TSecret<AesPassphraseLength> passphrase;
    const int32_t result = AesPassphrase(passphrase.Bytes);
    return result != 0 ? result : detail::AesDecryptString(passphrase.Bytes, AInput, AOutput);
}

bool TCryptoAPI::HashStreamToHex(THashKind AKind, std::istream* AData, std::string& AText) {
    // Cleared first, so any failure leaves AText empty.
    AText.clear();
    std::vector<unsigned char> digest;
    if (!HashStream(HashAlgorithm(AKind), AData, digest)) return false;
    // Each byte becomes two uppercase hex digits, high half first, so an MD5 digest gives 32
    // characters and a SHA-256 digest gives 64.
    for (const unsigned char byte : digest) {
        AText.push_back(plat::UpperHexDigit(byte >> 4));
        AText.push_back(plat::UpperHexDigit(byte));
    }
    return true;
}

bool TCryptoAPI::HashStreamToStream(THashKind AKind, std::istream* AData, std::stringstream* AResult) {
    if (AResult == nullptr) return false;
    // Empties the result and resets its flags, so the digest bytes are all it holds afterwards.
    AResult->str(std::string());
    AResult->clear();
    std::vector<unsigned char> digest;
    if (!HashStream(HashAlgorithm(AKind), AData, digest)) return false;
    AResult->write(reinterpret_cast<const char*>(digest.data()), static_cast<std::streamsize>(digest.size()));
    return static_cast<bool>(*AResult);
}

// These wrappers choose only the algorithm. Both rsaMakeSHAHash overloads use SHA-1.
bool TCryptoAPI::rsaMakeMD5Hash(std::istream* aData, std::string& aText) {
    return HashStreamToHex(THashKind::MD5, aData, aText);
}
bool TCryptoAPI::rsaMakeSHAHash(std::istream* AData, std::string& AText) {
    return HashStreamToHex(THashKind::SHA1, AData, AText);
}
bool TCryptoAPI::rsaMakeSHA256Hash(std::istream* aData, std::string& aText) {
    return HashStreamToHex(THashKind::SHA256, aData, aText);
}
bool TCryptoAPI::rsaMakeSHAHash(std::istream* AData, std::stringstream* AResult) {
    return HashStreamToStream(THashKind::SHA1, AData, AResult);
}
bool TCryptoAPI::rsaMakeSHA256Hash(std::istream* AData, std::stringstream* AResult) {
    return HashStreamToStream(THashKind::SHA256, AData, AResult);
}

// Needs all three streams and a non-empty key. The key stream's bytes are hashed with MD5 into a
// 16-byte RC4 key. Because RC4 is a stream cipher, the same steps encrypt and decrypt, and each
// chunk yields as many bytes as it takes in.
bool TCryptoAPI::CipherStream(bool AEncrypt, std::istream* aKey, std::istream* aSourceStream,
                              std::iostream* aTargetStream) {
    if (aKey == nullptr || aSourceStream == nullptr || aTargetStream == nullptr) return false;
    if (StreamSize(*aKey) <= 0) return false;
    EVP_CIPHER* rc4 = Rc4Cipher();
    if (rc4 == nullptr) return false;

    std::vector<unsigned char> digest;
    // The key size was already checked, so failing here is treated as a library fault and thrown.
    if (!HashStream(EVP_md5(), aKey, digest)) RaiseOSError(CRYPT_LIBRARY_FAILED);
    TCipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_CipherInit_ex2(context.get(), rc4, digest.data(), nullptr, AEncrypt ? 1 : 0, nullptr) != 1) {
        OPENSSL_cleanse(digest.data(), digest.size());
        RaiseOSError(CRYPT_LIBRARY_FAILED);
    }
    // Once the context is set up, the digest used as the key is no longer needed and is wiped.
    OPENSSL_cleanse(digest.data(), digest.size());

    // The source is always ciphered from its beginning, whatever its position was.
    aSourceStream->clear();
    aSourceStream->seekg(0, std::ios::beg);
    char chunk[StreamChunkSize];
    unsigned char ciphered[StreamChunkSize];
    while (aSourceStream->read(chunk, sizeof chunk) || aSourceStream->gcount() > 0) {
        int written = 0;
        if (EVP_CipherUpdate(context.get(), ciphered, &written, reinterpret_cast<const unsigned char*>(chunk),
                             static_cast<int>(aSourceStream->gcount())) != 1) {
            RaiseOSError(CRYPT_LIBRARY_FAILED);
        }
        aTargetStream->write(reinterpret_cast<const char*>(ciphered), written);
    }
    int last = 0;
    if (EVP_CipherFinal_ex(context.get(), ciphered, &last) != 1) RaiseOSError(CRYPT_LIBRARY_FAILED);
    aTargetStream->write(reinterpret_cast<const char*>(ciphered), last);

    // Measures the whole target, including anything it held before, then rewinds both the put and
    // get positions so the caller can read the result from the start. An empty target gives false.
    aTargetStream->seekp(0, std::ios::end);
    const std::streamoff size = aTargetStream->tellp();
    aTargetStream->seekp(0, std::ios::beg);
    aTargetStream->seekg(0, std::ios::beg);
    return size > 0;
}

bool TCryptoAPI::rsaCryptStream(std::istream* aKey, std::istream* aSourceStream, std::iostream* aTargetStream) {
    return CipherStream(true, aKey, aSourceStream, aTargetStream);
}

bool TCryptoAPI::rsaDecryptStream(std::istream* aKey, std::istream* aSourceStream, std::iostream* aTargetStream) {
    return CipherStream(false, aKey, aSourceStream, aTargetStream);
}

bool TCryptoAPI::rsaMakeKeys(std::unique_ptr<std::stringstream>& aPrivate,
                             std::unique_ptr<std::stringstream>& aPublic) {
    // Both outputs are reset first, so they stay null when key generation cannot start or fails.
    aPrivate.reset();
    aPublic.reset();
    TKeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), KeyBits) != 1) {
        return false;
    }
    EVP_PKEY* raw = nullptr;
    if (EVP_PKEY_generate(context.get(), &raw) != 1) return false;
    TKey key(raw);

    // The private blob is the 20-byte header, the 128-byte modulus, five 64-byte fields and the
    // 128-byte private exponent: 596 bytes. The public blob is the header and the modulus: 148
    // bytes.
    constexpr std::size_t Modulus = KeyBits / 8;
    constexpr std::size_t Half = KeyBits / 16;
    std::string privateBlob;
    AppendBlobHeader(PRIVATEKEYBLOB, 0x32415352 /* "RSA2" */, privateBlob);
    const bool privateDone = AppendNumber(key.get(), OSSL_PKEY_PARAM_RSA_N, Modulus, privateBlob) &&
                             AppendNumber(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, Half, privateBlob) &&
                             AppendNumber(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, Half, privateBlob) &&
                             AppendNumber(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, Half, privateBlob) &&
                             AppendNumber(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, Half, privateBlob) &&
                             AppendNumber(key.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, Half, privateBlob) &&
                             AppendNumber(key.get(), OSSL_PKEY_PARAM_RSA_D, Modulus, privateBlob);
    std::string publicBlob;
    AppendBlobHeader(PUBLICKEYBLOB, 0x31415352 /* "RSA1" */, publicBlob);
    const bool publicDone = AppendNumber(key.get(), OSSL_PKEY_PARAM_RSA_N, Modulus, publicBlob);
    if (!privateDone || !publicDone) {
        // Only the private blob is wiped before the throw; the public one holds nothing secret.
        OPENSSL_cleanse(privateBlob.data(), privateBlob.size());
        RaiseOSError(CRYPT_LIBRARY_FAILED);
    }
    aPrivate = std::make_unique<std::stringstream>(std::move(privateBlob));
    aPublic = std::make_unique<std::stringstream>(std::move(publicBlob));
    return true;
}

bool TCryptoAPI::rsaKeyToBase64(std::istream* aKey, std::string& aText) {
    aText.clear();
    if (aKey == nullptr) return false;
    // Rewinds so that the whole key is encoded, whatever the read position was. An empty key gives
    // empty text and still returns true.
    aKey->clear();
    aKey->seekg(0, std::ios::beg);
    const std::string bytes = ReadAll(*aKey);
    aText = detail::Base64Encode({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    return true;
}

bool TCryptoAPI::rsaBase64ToKey(const std::string& aText, std::unique_ptr<std::stringstream>& aKey) {
    aKey.reset();
    // Only empty text is refused. Any other text gives true and a stream of whatever the decode
    // yields, even nothing.
    if (aText.empty()) return false;
    aKey = std::make_unique<std::stringstream>(detail::Base64Decode(aText));
    return true;
}
