/*
 * Builds a throwaway P-256 key and a certificate signed with that same key, then writes both as
 * PEM files. Each OpenSSL object sits in a unique_ptr and each result goes through check, so a
 * failure at any step throws and frees what was made so far. The steps depend on order: the public
 * key and names go in before the extensions, and the signature comes last because it covers all of
 * them.
 */
#include "support/certificate.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <array>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/storage/path_text.h"

namespace morvesk::test {

namespace {

// Takes the OpenSSL free function as a template argument, so one stateless deleter serves all four
// handle types below.
template <auto Free>
struct Deleter {
    template <class T>
    void operator()(T* handle) const {
        Free(handle);
    }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;
using File = std::unique_ptr<BIO, Deleter<BIO_free_all>>;

// Reports the oldest error in OpenSSL's queue for this thread, after the name of the step that
// failed.
[[noreturn]] void fail(const std::string& what) {
    std::array<char, 256> detail{};
    ERR_error_string_n(ERR_get_error(), detail.data(), detail.size());
    throw std::runtime_error(what + ": " + detail.data());
}

void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

// Names the certificate as both issuer and subject in the context, because values such as "hash"
// are computed from the certificate itself.
void add_extension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    check(extension != nullptr, "X509V3_EXT_conf_nid");
    // X509_add_ext stores a copy, so the local Extension still frees its own; -1 appends at the
    // end.
    check(X509_add_ext(certificate, extension.get(), -1) == 1, "X509_add_ext");
}

File open_for_writing(const std::filesystem::path& path) {
    File file(BIO_new_file(utf8_from_path(path).c_str(), "w"));
    // The temporary message lives until the end of this statement, long enough for check to use
    // its pointer.
    check(file != nullptr, ("cannot write " + utf8_from_path(path)).c_str());
    return file;
}

}  // namespace

CertificateFiles make_self_signed_certificate(const std::filesystem::path& folder) {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "EVP_PKEY_Q_keygen");

    Certificate certificate(X509_new());
    check(certificate != nullptr, "X509_new");
    X509* cert = certificate.get();
    // Versions are counted from zero, so 2 means X.509 v3, the first version that allows
    // extensions.
    check(X509_set_version(cert, 2) == 1, "X509_set_version");
    // Distinct serials, so a client never mistakes one test's certificate for another's.
    std::random_device random;
    // The mask keeps the serial within 0 to 2147483647, so it stays non-negative even where long
    // has 32 bits.
    check(ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(random() & 0x7fffffff)) == 1,
          "ASN1_INTEGER_set");
    // Starting an hour in the past tolerates a client clock that runs slightly behind.
    check(X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr, "notBefore");
    check(X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600) != nullptr, "notAfter");
    check(X509_set_pubkey(cert, key.get()) == 1, "X509_set_pubkey");
    // This pointer belongs to the certificate: entries added through it change the subject
    // directly, and it must not be freed.
    X509_NAME* name = X509_get_subject_name(cert);
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0) == 1,
          "X509_NAME_add_entry_by_txt");
    // Needs the finished subject, since the issuer is set from it; equal names are what make the
    // certificate self-issued.
    check(X509_set_issuer_name(cert, name) == 1, "X509_set_issuer_name");

    // What `openssl req -x509` gives: a CA certificate that can also serve, so clients
    // may load it as their only trust anchor.
    add_extension(cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
    add_extension(cert, NID_ext_key_usage, "serverAuth");
    add_extension(cert, NID_subject_key_identifier, "hash");
    add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1,IP:127.0.0.2,IP:::1,DNS:localhost");
    // X509_sign returns the signature's size, not 1, hence the different comparison. Any field
    // changed after this would invalidate the signature.
    check(X509_sign(cert, key.get(), EVP_sha256()) > 0, "X509_sign");

    CertificateFiles files{folder / "cert.pem", folder / "key.pem"};
    {
        File out = open_for_writing(files.cert_file);
        check(PEM_write_bio_X509(out.get(), cert) == 1, "PEM_write_bio_X509");
    }
    {
        File out = open_for_writing(files.key_file);
        check(PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
              "PEM_write_bio_PrivateKey");
    }
    return files;
}

std::string certificate_tests_unavailable() {
    return {};
}

}  // namespace morvesk::test
