// A certificate authority made for the tests and a server certificate it signs for 127.0.0.1,
// so that TLS peers in tests are verified the way real ones are, never accepted blindly.
#pragma once

#include <string>

namespace testsupport {

struct TestCertificates {
    std::string caFile;   // the authority's certificate (PEM), to verify peers against
    std::string certFile; // the server's certificate for IP 127.0.0.1 (PEM)
    std::string keyFile;  // the server's private key (PEM)

    // Made with the openssl tool on first use, in a folder that lives as long as the process.
    // Empty paths when the tool failed.
    static const TestCertificates& get();
};

} // namespace testsupport
