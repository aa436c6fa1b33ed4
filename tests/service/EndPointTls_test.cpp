// The TLS suites the endpoint agrees to, as a client offering one list or another finds them,
// for an ECDSA and for an RSA certificate.

#include "service/EndPointBase.h"

#include <gtest/gtest.h>

#include <memory>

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

}  // namespace
