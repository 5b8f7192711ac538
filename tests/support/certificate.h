#pragma once

#include <filesystem>
#include <string>

namespace morvesk::test {

struct CertificateFiles {
    std::filesystem::path cert_file;  // PEM; also the trust anchor clients should use
    std::filesystem::path key_file;   // PEM, unencrypted
};

// Empty when this build's simulator serves HTTPS; otherwise why the certificate tests skip.
std::string certificate_tests_unavailable();

// A self-signed certificate valid for 127.0.0.1, 127.0.0.2, ::1 and localhost, written as
// cert.pem and key.pem into `folder`. Throws std::runtime_error on failure.
CertificateFiles make_self_signed_certificate(const std::filesystem::path& folder);

}  // namespace morvesk::test
