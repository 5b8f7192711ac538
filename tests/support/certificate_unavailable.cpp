#include "support/certificate.h"

#include <stdexcept>

namespace morvesk::test {

// Builds without OpenSSL: the Windows cross build, whose tests run under Wine. Wine's
// Schannel accepts any certificate, so refusal could not be shown there anyway.
std::string certificate_tests_unavailable() {
    return "no HTTPS in this build's simulator, and Wine's Schannel does not verify "
           "certificates: certificate refusal is tested on Linux";
}

CertificateFiles make_self_signed_certificate(const std::filesystem::path&) {
    throw std::runtime_error(certificate_tests_unavailable());
}

}  // namespace morvesk::test
