/*
 * Tests TCryptoAPI's password cipher, base64 key text, hashes, RC4 stream cipher and RSA key pair
 * blobs against fixed vectors or against the openssl command line as an independent reference. The
 * helpers view strings as bytes, run openssl through popen, write its input files into folders
 * from MakeTestFolder and render digests as hex. The detail:: functions take the passphrase as an
 * argument, so tests can encrypt under a key other than the process's own. The one test that
 * changes the process's passphrase file does so only inside a death-test child.
 */
#include "core/CryptoAPI.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "TestPassphrase.h"
#include "core/Exceptions.h"
#include "core/Passphrase.h"

namespace {

// A view of the text's bytes without a copy, valid only while AText lives.
std::span<const unsigned char> Bytes(std::string_view AText) {
    return {reinterpret_cast<const unsigned char*>(AText.data()), AText.size()};
}

// The cipher text wraps at 76 characters with CR LF. Removing both gives the single-line form that
// openssl's -A option writes.
std::string WithoutLineBreaks(std::string AText) {
    std::erase(AText, '\r');
    std::erase(AText, '\n');
    return AText;
}

// Runs a shell command and returns what it wrote to standard output.
std::string RunCommand(const std::string& ACommand) {
    std::string output;
    FILE* pipe = ::popen(ACommand.c_str(), "r");
    // If the command cannot start, the empty output makes the caller's later size or equality
    // checks fail.
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    // pclose gives the command's exit status, so a failing openssl fails the test, though its
    // output is still returned.
    EXPECT_EQ(::pclose(pipe), 0) << ACommand;
    return output;
}

std::string WriteFile(const std::string& AFolder, const std::string& AName, std::string_view ABytes) {
    const std::string path = AFolder + "/" + AName;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path, std::ios::binary) << ABytes;
    return path;
}

// Two lowercase digits per byte, high nibble first: the byte 0xAB gives "ab".
std::string Hex(std::string_view ABytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : ABytes) {
        hex.push_back(Digits[static_cast<unsigned char>(c) >> 4]);
        hex.push_back(Digits[static_cast<unsigned char>(c) & 15]);
    }
    return hex;
}

// These 38 bytes are an accepted length for the detail:: functions, while one byte fewer or more
// is refused below.
constexpr std::string_view OtherPassphrase = "another-passphrase-of-38-bytes-exactly";

}  // namespace

// ---- The password pair

TEST(PasswordCipher, TextLengthAndLineBreaksFollowTheCipherBlocks) {
    struct Case {
        std::size_t PlainBytes;
        std::size_t CipherBytes;
    };
    // CipherBytes is the plain length rounded up to a multiple of 16, plus a whole block when it
    // already is one: 15 gives 16, 16 gives 32.
    for (const Case c : {Case{0, 16}, Case{1, 16}, Case{15, 16}, Case{16, 32}, Case{48, 64}, Case{63, 64},
                         Case{896, 912}, Case{911, 912}, Case{912, 928}}) {
        std::string text;
        ASSERT_EQ(TCryptoAPI::aesEncryptString(std::string(c.PlainBytes, 'p'), text), 0) << c.PlainBytes;
        // Four characters per started group of three bytes. 912 bytes make 304 groups, so 1216
        // characters, and 1216 / 76 = 16 lines, each adding CR LF, so 1248 in all.
        const std::size_t characters = (c.CipherBytes + 2) / 3 * 4;
        EXPECT_EQ(text.size(), characters + characters / 76 * 2) << c.PlainBytes;
        // Each full line takes 78 characters with its CR LF, so the breaks sit at 76, 154, 232 and
        // so on.
        for (std::size_t line = 76; line < text.size(); line += 78) {
            EXPECT_EQ(text.substr(line, 2), "\r\n") << c.PlainBytes << " at " << line;
        }
        EXPECT_EQ(WithoutLineBreaks(text).size(), characters) << "CR LF only at the line ends";
    }
    std::string empty;
    ASSERT_EQ(TCryptoAPI::aesEncryptString("", empty), 0);
    // An empty plain text still gives one 16-byte block: five full groups plus one leftover byte,
    // hence 24 characters ending in "==".
    EXPECT_EQ(empty.size(), 24u);
    EXPECT_EQ(empty.substr(22), "==");
    std::string full;
    ASSERT_EQ(TCryptoAPI::aesEncryptString(std::string(900, 'p'), full), 0);
    // 900 plain bytes become 912 cipher bytes, exactly 16 full lines, so the text ends in a line
    // break.
    EXPECT_EQ(full.substr(full.size() - 2), "\r\n") << "912 bytes end with a full line";
}

TEST(PasswordCipher, MatchesTheOpensslCommandLine) {
    // Independent of our code: the key is the SHA-256 of the passphrase file as
    // openssl dgst computes it, the cipher text what openssl enc makes of it.
    const std::string folder = MakeTestFolder("plinthar-kat");
    // openssl dgst -r prints the hex digest and then the file name. cut keeps the 64 hex digits
    // plus its own newline, hence 65 characters.
    const std::string key = RunCommand("openssl dgst -sha256 -r '" + TestPassphraseFile() + "' | cut -c1-64");
    ASSERT_EQ(key.size(), 65u) << key;
    for (const std::string& plain :
         {std::string(), std::string("s3cr3t"), std::string("Pässwörd €"), std::string(100, 'z')}) {
        const std::string input = WriteFile(folder, "plain", plain);
        // The IV is 32 hex zeros, that is 16 zero bytes. -a -A writes base64 on one line, which is
        // why the comparison drops our line breaks.
        const std::string expected = RunCommand("openssl enc -aes-256-cbc -K " + key.substr(0, 64) + " -iv " +
                                                std::string(32, '0') + " -a -A -in '" + input + "'");
        std::string text;
        ASSERT_EQ(TCryptoAPI::aesEncryptString(plain, text), 0);
        EXPECT_EQ(WithoutLineBreaks(text), expected) << plain;
    }
}

TEST(PasswordCipher, RoundTripsAnyTextWhateverBecameOfTheLineBreaks) {
    for (const std::string& plain :
         {std::string(), std::string("s3cr3t"),
          std::string("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC"), std::string(1000, 'q')}) {
        std::string text;
        ASSERT_EQ(TCryptoAPI::aesEncryptString(plain, text), 0);
        std::string again;
        ASSERT_EQ(TCryptoAPI::aesEncryptString(plain, again), 0);
        EXPECT_EQ(again, text) << "fixed key and zero IV: the same text every time";

        // The decoder must accept the text with its breaks, without them, with blanks in their
        // place, and with extra white space around it.
        std::string blanks = text;
        for (char& c : blanks) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        for (const std::string& form : {text, WithoutLineBreaks(text), blanks, "  " + text + "\t\n"}) {
            // Starting from "old" shows that the output is replaced, not appended to.
            std::string back = "old";
            ASSERT_EQ(TCryptoAPI::aesDecryptString(form, back), 0);
            EXPECT_EQ(back, plain);
        }
    }
}

TEST(PasswordCipher, UndecryptableTextFailsAndLeavesTheOutputAlone) {
    std::string foreign;
    ASSERT_EQ(detail::AesEncryptString(Bytes(OtherPassphrase), "password", foreign), 0);
    std::string ours;
    ASSERT_EQ(TCryptoAPI::aesEncryptString("password", ours), 0);
    ASSERT_NE(foreign, ours);

    struct Case {
        std::string Text;
        int32_t Result;
    };
    // Empty text and padding-only text decode to no bytes, the truncated texts to lengths that are
    // not whole 16-byte blocks, and foreign to whole blocks made under another key.
    for (const Case& c :
         {Case{"", CRYPT_BAD_DATA}, Case{"====\r\n", CRYPT_BAD_DATA}, Case{"QUJD", CRYPT_BAD_DATA} /* 3 bytes */,
          Case{WithoutLineBreaks(ours).substr(0, 20), CRYPT_BAD_DATA} /* 15 bytes */, Case{foreign, CRYPT_BAD_DATA}}) {
        std::string output = "unchanged";
        EXPECT_EQ(TCryptoAPI::aesDecryptString(c.Text, output), c.Result) << c.Text;
        EXPECT_EQ(output, "unchanged") << c.Text;
    }
    std::string back;
    // The same foreign text decrypts under its own passphrase, so its failure above comes from the
    // key alone.
    EXPECT_EQ(detail::AesDecryptString(Bytes(OtherPassphrase), foreign, back), 0);
    EXPECT_EQ(back, "password");
}

TEST(PasswordCipher, PassphraseOfAnotherLengthIsAFailure) {
    std::string output = "unchanged";
    EXPECT_EQ(detail::AesEncryptString(Bytes(OtherPassphrase.substr(1)), "x", output), PASSPHRASE_BAD_LENGTH);
    EXPECT_EQ(detail::AesDecryptString(Bytes(std::string(OtherPassphrase) + "!"), "AAAA", output),
              PASSPHRASE_BAD_LENGTH);
    EXPECT_EQ(output, "unchanged");

    // Through the process's own setting: a fresh process, since the passphrase
    // is read once per process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string bad = WriteFile(MakeTestFolder("plinthar-bad"), "passphrase", "too short");
            ::setenv("PLINTHAR_PASSPHRASE_FILE", bad.c_str(), 1);
            std::string kept = "unchanged";
            const bool failed = TCryptoAPI::aesEncryptString("x", kept) == PASSPHRASE_BAD_LENGTH &&
                                TCryptoAPI::aesDecryptString("AAAAAAAAAAAAAAAAAAAAAA==", kept) == PASSPHRASE_BAD_LENGTH;
            std::exit(failed && kept == "unchanged" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PasswordCipher, WrongKeyWithLuckyPaddingStillGivesValidText) {
    // One cipher text in 256 passes the padding check under a wrong key; the
    // garbage it decrypts to must still be UTF-8 that JSON and XML can carry.
    int lucky = 0;
    // Each text is made under the other passphrase and decrypted under ours. Up to 4000 tries are
    // made, and the loop stops after three texts pass the padding check.
    for (int i = 0; i < 4000 && lucky < 3; ++i) {
        std::string text;
        ASSERT_EQ(detail::AesEncryptString(Bytes(OtherPassphrase), "p" + std::to_string(i), text), 0);
        std::string back;
        if (TCryptoAPI::aesDecryptString(text, back) != 0) continue;
        ++lucky;
        for (std::size_t k = 0; k < back.size();) {
            const auto lead = static_cast<unsigned char>(back[k]);
            // Lead bytes below 0x80 start one-byte characters, those below 0xE0 two-byte, those
            // below 0xF0 three-byte, and the rest four-byte.
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            // A lead byte from 0x80 to 0xC1 is refused, and every following byte of the character
            // must have the form 10xxxxxx.
            ASSERT_GE(lead, lead < 0x80 ? 0 : 0xC2) << i;
            ASSERT_LE(k + length, back.size()) << i;
            for (std::size_t j = 1; j < length; ++j) {
                ASSERT_EQ(static_cast<unsigned char>(back[k + j]) & 0xC0, 0x80) << i;
            }
            k += length;
        }
    }
    // Without at least one lucky text, the loop would have checked nothing.
    EXPECT_GT(lucky, 0);
}

// ---- Base64 key text

TEST(KeyText, Base64LinesAndTolerantDecoding) {
    struct Case {
        std::string Bytes;
        std::string Text;
    };
    const std::string line57(57, '\0');
    // 57 bytes fill exactly one 76-character line, which then ends in CR LF. A 58th byte starts a
    // second line without a break after it. 55 bytes are 18 groups plus one byte, so 19 groups,
    // and the padded line is also full.
    for (const Case& c :
         {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"}, Case{"foob", "Zm9vYg=="},
          Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}, Case{line57, std::string(76, 'A') + "\r\n"},
          Case{line57 + "f", std::string(76, 'A') + "\r\nZg=="},
          Case{std::string(55, '\0'), std::string(74, 'A') + "==\r\n"}}) {
        std::istringstream key(c.Bytes);
        std::string text = "old";
        ASSERT_TRUE(TCryptoAPI::rsaKeyToBase64(&key, text));
        EXPECT_EQ(text, c.Text);
        // Empty text is skipped because rsaBase64ToKey refuses it, as checked below.
        if (c.Text.empty()) continue;
        std::unique_ptr<std::stringstream> back;
        ASSERT_TRUE(TCryptoAPI::rsaBase64ToKey(c.Text, back));
        EXPECT_EQ(back->str(), c.Bytes);
    }
    EXPECT_EQ(detail::Base64Decode("Zm9v\r\nYm Fy"), "foobar");
    EXPECT_EQ(detail::Base64Decode("Zm==9v"), "foo") << "padding is skipped like any other";
    // "Zm9vY" leaves one character after "Zm9v". It carries fewer than 8 bits, so no byte is made
    // from it.
    EXPECT_EQ(detail::Base64Decode("Zm9vY"), "foo") << "an incomplete last group is dropped";

    std::string text = "old";
    EXPECT_FALSE(TCryptoAPI::rsaKeyToBase64(nullptr, text));
    EXPECT_EQ(text, "");
    std::unique_ptr<std::stringstream> key = std::make_unique<std::stringstream>("x");
    // On failure the key pointer is reset to null, not left holding the old stream.
    EXPECT_FALSE(TCryptoAPI::rsaBase64ToKey("", key));
    EXPECT_EQ(key, nullptr);
}

// ---- Hashes

TEST(Hashes, PublishedVectorsInTextAndStreamForm) {
    using K = TCryptoAPI::THashKind;
    struct Case {
        K Kind;
        std::string Data;
        std::string Digest;
    };
    const std::string million(1000000, 'a');  // many 1024-byte chunks
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    for (const Case& c : {
             Case{K::MD5, "abc", "900150983CD24FB0D6963F7D28E17F72"},
             Case{K::MD5, "message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
             Case{K::MD5, million, "7707D6AE4E027C70EEA2A935C2296F21"},
             Case{K::SHA1, "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
             Case{K::SHA1, two, "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
             Case{K::SHA1, million, "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
             Case{K::SHA256, "abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
             Case{K::SHA256, two, "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
             Case{K::SHA256, million, "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
         }) {
        std::istringstream data(c.Data);
        data.seekg(1);  // the whole stream counts, wherever it stands
        std::string text = "old";
        // Preset content checks that the stream form replaces what the target held, since its
        // whole str() is compared.
        std::stringstream digest("stale bytes");
        bool done = false;
        switch (c.Kind) {
            case K::MD5: done = TCryptoAPI::rsaMakeMD5Hash(&data, text); break;
            case K::SHA1:
                // The second call gets the stream the first one already read to its end, so both
                // results match only if each call hashes from the start.
                done = TCryptoAPI::rsaMakeSHAHash(&data, text) && TCryptoAPI::rsaMakeSHAHash(&data, &digest);
                break;
            case K::SHA256:
                done = TCryptoAPI::rsaMakeSHA256Hash(&data, text) && TCryptoAPI::rsaMakeSHA256Hash(&data, &digest);
                break;
        }
        ASSERT_TRUE(done) << c.Digest;
        EXPECT_EQ(text, c.Digest);
        if (c.Kind != K::MD5) {
            // Hex writes lowercase, so the stream digest is uppercased before it is compared with
            // the text form.
            std::string upper = Hex(digest.str());
            for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_EQ(upper, c.Digest);
        }
    }
}

TEST(Hashes, MissingOrEmptyStreamGivesFalseAndEmptyOutput) {
    std::istringstream empty;
    std::string text = "old";
    EXPECT_FALSE(TCryptoAPI::rsaMakeSHA256Hash(&empty, text));
    EXPECT_EQ(text, "");
    text = "old";
    EXPECT_FALSE(TCryptoAPI::rsaMakeMD5Hash(nullptr, text));
    EXPECT_EQ(text, "");
    std::stringstream result("stale");
    EXPECT_FALSE(TCryptoAPI::rsaMakeSHAHash(&empty, &result));
    EXPECT_EQ(result.str(), "");
    std::istringstream data("abc");
    // A null output stream gives false even when there is data to hash.
    EXPECT_FALSE(TCryptoAPI::rsaMakeSHA256Hash(&data, static_cast<std::stringstream*>(nullptr)));
}

// ---- Stream cipher

TEST(StreamCipher, Rc4KeyedByTheMd5OfTheKeyStreamRoundTrips) {
    const std::string plain = std::string(3000, 'r') + "tail";  // several 1024-byte chunks
    std::istringstream key("key stream");
    std::istringstream source(plain);
    std::stringstream cipher;
    cipher << "head:";  // written at the target's current position
    ASSERT_TRUE(TCryptoAPI::rsaCryptStream(&key, &source, &cipher));
    const std::string written = cipher.str();
    ASSERT_EQ(written.substr(0, 5), "head:");
    // RC4 adds no padding, so the cipher is exactly as long as the plain text, after the five-byte
    // head.
    ASSERT_EQ(written.size(), 5 + plain.size());

    // Independent check: openssl's RC4 with the MD5 digest as 128-bit key.
    const std::string folder = MakeTestFolder("plinthar-rc4");
    // printf writes the key text without a newline, so the digest is taken over the same bytes as
    // the key stream.
    const std::string md5 = RunCommand("printf 'key stream' | openssl dgst -md5 -r | cut -c1-32").substr(0, 32);
    const std::string input = WriteFile(folder, "plain", plain);
    const std::string expected =
        RunCommand("openssl enc -rc4 -provider legacy -provider default -K " + md5 + " -in '" + input + "'");
    EXPECT_EQ(written.substr(5), expected);

    std::istringstream cipherOnly(written.substr(5));
    std::stringstream back;
    // The key stream was already read to its end by the encryption, so the round trip holds only
    // if the key is read again from its start.
    ASSERT_TRUE(TCryptoAPI::rsaDecryptStream(&key, &cipherOnly, &back));
    EXPECT_EQ(back.str(), plain);
}

TEST(StreamCipher, MissingOrEmptyInputsGiveFalse) {
    std::istringstream key("k");
    std::istringstream emptyKey;
    std::istringstream source("data");
    std::istringstream emptySource;
    std::stringstream target;
    EXPECT_FALSE(TCryptoAPI::rsaCryptStream(nullptr, &source, &target));
    EXPECT_FALSE(TCryptoAPI::rsaCryptStream(&emptyKey, &source, &target));
    EXPECT_FALSE(TCryptoAPI::rsaCryptStream(&key, nullptr, &target));
    EXPECT_FALSE(TCryptoAPI::rsaDecryptStream(&key, &source, nullptr));
    EXPECT_FALSE(TCryptoAPI::rsaCryptStream(&key, &emptySource, &target)) << "nothing written";
}

// ---- Key pairs

namespace {

// Reads up to four bytes low byte first: the bytes 01 00 01 00 read as 65537.
uint32_t LittleEndian(const std::string& ABlob, std::size_t AOffset, std::size_t ALength) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < ALength; ++i) {
        value |= uint32_t{static_cast<unsigned char>(ABlob[AOffset + i])} << (8 * i);
    }
    return value;
}

struct TNumberDeleter {
    void operator()(BIGNUM* ANumber) const { BN_free(ANumber); }
};
using TNumber = std::unique_ptr<BIGNUM, TNumberDeleter>;

// The blob stores numbers least significant byte first. With nullptr, BN_lebin2bn makes a new
// BIGNUM, which TNumber then frees.
TNumber Number(const std::string& ABlob, std::size_t AOffset, std::size_t ALength) {
    return TNumber(BN_lebin2bn(reinterpret_cast<const unsigned char*>(ABlob.data() + AOffset),
                               static_cast<int>(ALength), nullptr));
}

}  // namespace

TEST(KeyPair, BlobsHoldAConsistent1024BitKeyInTheWindowsLayout) {
    std::unique_ptr<std::stringstream> privateKey;
    std::unique_ptr<std::stringstream> publicKey;
    ASSERT_TRUE(TCryptoAPI::rsaMakeKeys(privateKey, publicKey));
    const std::string priv = privateKey->str();
    const std::string pub = publicKey->str();
    // An 8-byte header, 12 bytes of magic, bit length and exponent, a 128-byte modulus, five
    // 64-byte halves and a 128-byte private exponent make 596 bytes. The public blob stops after
    // the modulus, at 148.
    ASSERT_EQ(priv.size(), 8u + 12u + 128u + 5 * 64u + 128u);
    ASSERT_EQ(pub.size(), 8u + 12u + 128u);

    struct Header {
        const std::string& Blob;
        uint32_t Type;
        uint32_t Magic;
    };
    // Each blob starts with its type byte, the byte 2, a zero 16-bit field, 0xA400, its magic, the
    // bit length 1024 and the public exponent 65537.
    for (const Header& h : {Header{priv, 7, 0x32415352}, Header{pub, 6, 0x31415352}}) {
        EXPECT_EQ(LittleEndian(h.Blob, 0, 1), h.Type);
        EXPECT_EQ(LittleEndian(h.Blob, 1, 1), 2u);
        EXPECT_EQ(LittleEndian(h.Blob, 2, 2), 0u);
        EXPECT_EQ(LittleEndian(h.Blob, 4, 4), 0xA400u);
        EXPECT_EQ(LittleEndian(h.Blob, 8, 4), h.Magic);
        EXPECT_EQ(LittleEndian(h.Blob, 12, 4), 1024u);
        EXPECT_EQ(LittleEndian(h.Blob, 16, 4), 65537u);
    }
    EXPECT_EQ(pub.substr(20), priv.substr(20, 128)) << "one modulus";

    // The offsets follow the layout above: modulus at 20, the five halves at 148, 212, 276, 340
    // and 404, and d at 468, ending at 596.
    const TNumber n = Number(priv, 20, 128), p = Number(priv, 148, 64), q = Number(priv, 212, 64),
                  dp = Number(priv, 276, 64), dq = Number(priv, 340, 64), qinv = Number(priv, 404, 64),
                  d = Number(priv, 468, 128);
    BN_CTX* context = BN_CTX_new();
    TNumber product(BN_new()), one(BN_new()), e(BN_new()), check(BN_new()), pMinus1(BN_dup(p.get())),
        qMinus1(BN_dup(q.get()));
    BN_one(one.get());
    BN_set_word(e.get(), 65537);
    BN_sub_word(pMinus1.get(), 1);
    BN_sub_word(qMinus1.get(), 1);
    BN_mul(product.get(), p.get(), q.get(), context);
    EXPECT_EQ(BN_cmp(product.get(), n.get()), 0) << "modulus = prime1 * prime2";
    EXPECT_EQ(BN_num_bits(n.get()), 1024);
    BN_mod(check.get(), d.get(), pMinus1.get(), context);
    EXPECT_EQ(BN_cmp(check.get(), dp.get()), 0) << "exponent1 = d mod (p-1)";
    BN_mod(check.get(), d.get(), qMinus1.get(), context);
    EXPECT_EQ(BN_cmp(check.get(), dq.get()), 0) << "exponent2 = d mod (q-1)";
    BN_mod_mul(check.get(), qinv.get(), q.get(), p.get(), context);
    EXPECT_EQ(BN_cmp(check.get(), one.get()), 0) << "coefficient = q^-1 mod p";
    // d times e is 1 modulo p-1, which checks that the private exponent belongs to the public
    // exponent 65537.
    BN_mod_mul(check.get(), d.get(), e.get(), pMinus1.get(), context);
    EXPECT_EQ(BN_cmp(check.get(), one.get()), 0) << "d * e = 1 mod (p-1)";
    BN_CTX_free(context);

    std::unique_ptr<std::stringstream> second;
    std::unique_ptr<std::stringstream> secondPublic;
    ASSERT_TRUE(TCryptoAPI::rsaMakeKeys(second, secondPublic));
    EXPECT_NE(second->str(), priv) << "every call makes a new pair";
}
