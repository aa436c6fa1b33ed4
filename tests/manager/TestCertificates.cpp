/*
 * Creates at run time a certificate authority and two leaf certificates it signs, each with its
 * own P-256 key, and writes them as PEM files into a fresh test folder. The constructor generates
 * the keys, builds each certificate with MakeCertificate and writes the results through
 * WriteCertificate and WriteKey, which share WriteFile; any failure to write a file or to parse an
 * extension throws std::runtime_error.
 */
#include "TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ManagerTestSupport.h"

namespace manager_test {

namespace {

using TKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using TCert = std::unique_ptr<X509, decltype(&X509_free)>;

void WriteFile(const std::string& APath, const std::function<int(FILE*)>& AWrite) {
    FILE* file = std::fopen(APath.c_str(), "w");
    // The PEM writers return 1 on success; the file counts as written only if it opened and the
    // callback returned 1, and it is closed before any throw.
    const bool written = file && AWrite(file) == 1;
    if (file) std::fclose(file);
    if (!written) throw std::runtime_error("cannot write " + APath);
}

// A certificate for ACommonName with its extensions ("subjectAltName" => "IP:127.0.0.1"),
// signed by AIssuer's key, or self-signed when AIssuer is null.
TCert MakeCertificate(long ASerial, const char* ACommonName, EVP_PKEY* AKey, X509* AIssuer, EVP_PKEY* AIssuerKey,
                      const std::vector<std::pair<int, const char*>>& AExtensions) {
    TCert cert(X509_new(), X509_free);
    // The version field counts from zero, so 2 makes an X.509 v3 certificate, which extensions
    // require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ASerial);
    // Valid from one hour before now until seven days (604800 seconds) after now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
    X509_set_pubkey(cert.get(), AKey);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(ACommonName), -1, -1,
                               0);
    // With no issuer the certificate names itself as issuer, making it self-signed.
    X509* issuer = AIssuer ? AIssuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Giving the context both issuer and subject lets "hash" derive a key identifier from the
    // subject's key and "keyid" copy the issuer's, which is why the public key is set before this
    // and the CA carries a subject key identifier.
    X509V3_set_ctx(&context, issuer, cert.get(), nullptr, nullptr, 0);
    for (const auto& [nid, value] : AExtensions) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (!extension) throw std::runtime_error(std::string("bad certificate extension ") + value);
        X509_add_ext(cert.get(), extension, -1);
        // X509_add_ext keeps its own copy, so the parsed extension is freed here.
        X509_EXTENSION_free(extension);
    }
    // Signing comes last so that every field set above is covered by the signature.
    X509_sign(cert.get(), AIssuerKey, EVP_sha256());
    return cert;
}

void WriteCertificate(const std::string& APath, X509* ACert) {
    WriteFile(APath, [&](FILE* AFile) { return PEM_write_X509(AFile, ACert); });
}

void WriteKey(const std::string& APath, EVP_PKEY* AKey) {
    WriteFile(APath,
              [&](FILE* AFile) { return PEM_write_PrivateKey(AFile, AKey, nullptr, nullptr, 0, nullptr, nullptr); });
}

}  // namespace

TTestCertificates::TTestCertificates() : FFolder(MakeTestFolder("plinthar-manager-certs")) {
    TKey caKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
    TKey serverKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
    TKey otherKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
    // Serial 1, self-signed with its own key, allowed to sign certificates and revocation lists.
    const TCert ca = MakeCertificate(1, "Plinthar Test CA", caKey.get(), nullptr, caKey.get(),
                                     {{NID_basic_constraints, "critical,CA:TRUE"},
                                      {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                      {NID_subject_key_identifier, "hash"}});
    const std::vector<std::pair<int, const char*>> leaf = {{NID_basic_constraints, "critical,CA:FALSE"},
                                                           {NID_ext_key_usage, "serverAuth"},
                                                           {NID_authority_key_identifier, "keyid"}};
    // Each leaf gets a copy of the shared extensions plus its own subjectAltName.
    auto withName = [&](const char* AAltName) {
        auto extensions = leaf;
        extensions.emplace_back(NID_subject_alt_name, AAltName);
        return extensions;
    };
    const TCert server =
        MakeCertificate(2, "127.0.0.1", serverKey.get(), ca.get(), caKey.get(), withName("IP:127.0.0.1"));
    // Signed by the same CA, but its name does not match 127.0.0.1.
    const TCert other = MakeCertificate(3, "elsewhere.invalid", otherKey.get(), ca.get(), caKey.get(),
                                        withName("DNS:elsewhere.invalid"));
    // The paths come from the accessors, all inside the folder made by MakeTestFolder.
    WriteCertificate(CaFile(), ca.get());
    WriteCertificate(ServerCertFile(), server.get());
    WriteKey(ServerKeyFile(), serverKey.get());
    WriteCertificate(OtherHostCertFile(), other.get());
    WriteKey(OtherHostKeyFile(), otherKey.get());
}

}  // namespace manager_test
