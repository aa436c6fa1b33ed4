// The TLS suites the endpoint agrees to, as a client offering one list or another finds them,
// for an ECDSA and for an RSA certificate; and the certificate files its context refuses.

#include "service/EndPointBase.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/Exceptions.h"
#include "service/EndPointTls.h"

#include "support/FileText.h"
#include "tests/service/EndPointTestSupport.h"

using namespace resttest;

namespace {

class TSilentEndPoint : public TEndPointBase {
public:
    using TEndPointBase::TEndPointBase;
    ~TSilentEndPoint() override { Stop(); }
};

struct TSuiteCase {
    TKeyKind Key;
    const char* Offered;   // the client's list, most preferred first
    const char* Expected;  // the suite agreed on; "" for a refused handshake
};

class EndPointTlsTest : public ::testing::TestWithParam<TSuiteCase> {};

TEST_P(EndPointTlsTest, OffersEcdheWithAeadOnlyInTheServersOrder) {
    const TSuiteCase& c = GetParam();
    TLogCapture log;
    TTestCertificates certs(c.Key);
    std::unique_ptr<TSilentEndPoint> endpoint;
    for (int attempt = 0; attempt < 5 && !endpoint; ++attempt) {
        auto candidate = std::make_unique<TSilentEndPoint>("127.0.0.1", FreePort(), "HTTPS", certs.CertFile(),
                                                           certs.KeyFile(), "", "u", "p");
        if (candidate->Start()) endpoint = std::move(candidate);
    }
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(NegotiatedCipher(endpoint->Port(), c.Offered), c.Expected) << c.Offered;
    // A client of the default list still gets through, to a suite of the server's.
    EXPECT_EQ(NegotiatedCipher(endpoint->Port(), "DEFAULT"),
              c.Key == TKeyKind::Rsa ? "ECDHE-RSA-AES128-GCM-SHA256" : "ECDHE-ECDSA-AES128-GCM-SHA256");
}

INSTANTIATE_TEST_SUITE_P(
    Suites, EndPointTlsTest,
    ::testing::Values(
        // Static RSA key exchange has no forward secrecy, in CBC or GCM.
        TSuiteCase{TKeyKind::Rsa, "AES128-SHA", ""}, TSuiteCase{TKeyKind::Rsa, "AES256-SHA256", ""},
        TSuiteCase{TKeyKind::Rsa, "AES128-GCM-SHA256:AES256-GCM-SHA384", ""},
        // CBC, with ECDHE or not.
        TSuiteCase{TKeyKind::Rsa, "ECDHE-RSA-AES128-SHA:ECDHE-RSA-AES256-SHA384", ""},
        TSuiteCase{TKeyKind::Ecdsa, "ECDHE-ECDSA-AES128-SHA:ECDHE-ECDSA-AES256-SHA384", ""},
        // Finite-field Diffie-Hellman.
        TSuiteCase{TKeyKind::Rsa, "DHE-RSA-AES128-GCM-SHA256", ""},
        // Each AEAD suite alone is agreed to.
        TSuiteCase{TKeyKind::Rsa, "ECDHE-RSA-AES256-GCM-SHA384", "ECDHE-RSA-AES256-GCM-SHA384"},
        TSuiteCase{TKeyKind::Rsa, "ECDHE-RSA-CHACHA20-POLY1305", "ECDHE-RSA-CHACHA20-POLY1305"},
        TSuiteCase{TKeyKind::Ecdsa, "ECDHE-ECDSA-AES256-GCM-SHA384", "ECDHE-ECDSA-AES256-GCM-SHA384"},
        TSuiteCase{TKeyKind::Ecdsa, "ECDHE-ECDSA-CHACHA20-POLY1305", "ECDHE-ECDSA-CHACHA20-POLY1305"},
        // A weak suite preferred by the client loses to a strong one it also offers.
        TSuiteCase{TKeyKind::Rsa, "AES128-SHA:ECDHE-RSA-AES256-GCM-SHA384", "ECDHE-RSA-AES256-GCM-SHA384"},
        // Among suites both speak, the server's order wins.
        TSuiteCase{TKeyKind::Rsa, "ECDHE-RSA-CHACHA20-POLY1305:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256",
                   "ECDHE-RSA-AES128-GCM-SHA256"},
        TSuiteCase{TKeyKind::Ecdsa, "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES128-GCM-SHA256",
                   "ECDHE-ECDSA-AES128-GCM-SHA256"}));

// What MakeServerTlsContext says of these files: empty when it makes a context.
std::string Refusal(const std::string& ACert, const std::string& AKey, const std::string& ARoot = "") {
    try {
        endpoint::MakeServerTlsContext(ACert, AKey, ARoot);
        return "";
    } catch (const Exception& e) {
        return e.what();
    }
}

using testsupport::FileText;

void WriteFile(const std::string& APath, const std::string& AText) { std::ofstream(APath, std::ios::binary) << AText; }

// Each of these loaded and was saved before, and then every handshake failed: the REST interface
// was gone until the file was edited by hand. Each is refused with a reason that names the key.
TEST(EndPointTlsContextTest, RefusesACertificateAndKeyThatMakeNoHandshakeTogether) {
    const TTestCertificates ecdsa(TKeyKind::Ecdsa);
    const TTestCertificates rsa(TKeyKind::Rsa);
    const TTestCertificates brainpool(TKeyKind::EcdsaBrainpool);
    // The certificate's own key under a passphrase: the library would ask for it on the terminal.
    const std::string sealedKey = (ecdsa.Folder() / "sealed.key").string();
    {
        FILE* in = fopen(ecdsa.KeyFile().c_str(), "r");
        ASSERT_TRUE(in);
        EVP_PKEY* key = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
        fclose(in);
        FILE* out = fopen(sealedKey.c_str(), "w");
        ASSERT_TRUE(out && key);
        char passphrase[] = "secret";
        ASSERT_TRUE(PEM_write_PrivateKey(out, key, EVP_aes_256_cbc(), nullptr, 0, nullptr, passphrase));
        fclose(out);
        EVP_PKEY_free(key);
    }
    const struct {
        const char* Name;
        std::string Cert, Key;
        std::string Reason;  // a part of the refusal; empty for a pair that makes a context
    } cases[] = {
        {"an ECDSA certificate with an RSA key", ecdsa.CertFile(), rsa.KeyFile(),
         "holds an RSA key, and the certificate of " + ecdsa.CertFile() + " is for an EC key"},
        {"an RSA certificate with an ECDSA key", rsa.CertFile(), ecdsa.KeyFile(),
         "holds an EC key, and the certificate of " + rsa.CertFile() + " is for an RSA key"},
        {"another certificate's key of the same algorithm", ecdsa.CertFile(), ecdsa.OtherKeyFile(),
         "key values mismatch"},
        {"a curve that no client of the endpoint's suites offers", brainpool.CertFile(), brainpool.KeyFile(),
         "make no TLS 1.2 handshake with the endpoint's cipher suites: no shared cipher"},
        {"a key under a passphrase", ecdsa.CertFile(), sealedKey,
         "Cannot load the key file " + sealedKey + ": the key is under a passphrase"},
        {"a sound ECDSA pair", ecdsa.CertFile(), ecdsa.KeyFile(), ""},
        {"a sound RSA pair", rsa.CertFile(), rsa.KeyFile(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string refusal = Refusal(c.Cert, c.Key);
        if (c.Reason.empty()) {
            EXPECT_EQ(refusal, "");
            continue;
        }
        EXPECT_NE(refusal.find(c.Reason), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(c.Key), std::string::npos) << refusal;
    }
}

// A file past MaxTlsFileBytes is refused before it is read: a sparse file of 2 GiB named as the
// key took most of a minute to read and parse, and held the configuration route meanwhile.
TEST(EndPointTlsContextTest, RefusesFilesPastTheSizeLimitBeforeReadingThem) {
    const TTestCertificates certs;
    const auto padded = [&](const std::string& AFile, size_t ASize) {
        std::string text = FileText(AFile);
        text.resize(ASize, '\n');  // line ends after the PEM block do not keep it from loading
        const std::string path = AFile + "." + std::to_string(ASize);
        WriteFile(path, text);
        return path;
    };
    constexpr size_t limit = endpoint::MaxTlsFileBytes;
    const std::string sparse = (certs.Folder() / "sparse.key").string();
    WriteFile(sparse, "");
    std::filesystem::resize_file(sparse, uintmax_t{2} << 30);
    const std::string tooLarge = " may hold " + std::to_string(limit) + " bytes at most";
    const struct {
        const char* Name;
        std::string Cert, Key, Root;
        std::string Reason;
    } cases[] = {
        {"each file at the limit", padded(certs.CertFile(), limit), padded(certs.KeyFile(), limit),
         padded(certs.CertFile(), limit), ""},
        {"a certificate one byte past it", padded(certs.CertFile(), limit + 1), certs.KeyFile(), "",
         "The certificate file " + certs.CertFile() + "." + std::to_string(limit + 1) + " holds " +
             std::to_string(limit + 1) + " bytes;"},
        {"a key one byte past it", certs.CertFile(), padded(certs.KeyFile(), limit + 1), "",
         "The key file " + certs.KeyFile() + "." + std::to_string(limit + 1) + " holds"},
        {"a root certificate one byte past it", certs.CertFile(), certs.KeyFile(), padded(certs.CertFile(), limit + 1),
         "The root certificate file " + certs.CertFile() + "." + std::to_string(limit + 1) + " holds"},
        {"a sparse key of 2 GiB", certs.CertFile(), sparse, "", "The key file " + sparse + " holds 2147483648 bytes;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string refusal = Refusal(c.Cert, c.Key, c.Root);
        if (c.Reason.empty()) {
            EXPECT_EQ(refusal, "");
            continue;
        }
        EXPECT_NE(refusal.find(c.Reason), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(tooLarge), std::string::npos) << refusal;
    }
}

}  // namespace
