#pragma once
// Shared data of the HTTP layer's tests.
#include <string>

#include "support/TestSupport.h"

namespace tessel::test {

/// "压缩的回复 compressed reply line\n" forty times, and the same text compressed with gzip.
inline std::string GzipPlainText() {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "压缩的回复 compressed reply line\n";
    return text;
}

inline std::string GzipBody() {
    static const unsigned char kBytes[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0x7b, 0xda, 0xd7,
                                           0xfd, 0x7c, 0xcf, 0xca, 0xe7, 0xb3, 0x5a, 0x9e, 0xce, 0x9e, 0xf7, 0x74, 0x49,
                                           0xaf, 0x42, 0x72, 0x7e, 0x6e, 0x41, 0x51, 0x6a, 0x71, 0x71, 0x6a, 0x8a, 0x42,
                                           0x51, 0x6a, 0x41, 0x4e, 0xa5, 0x42, 0x4e, 0x66, 0x5e, 0x2a, 0xd7, 0xd3, 0x51,
                                           0x55, 0xa3, 0xaa, 0x46, 0x55, 0x8d, 0xaa, 0x1a, 0x55, 0x35, 0xc4, 0x55, 0x01,
                                           0x00, 0x0c, 0x8f, 0x3e, 0x95, 0xf0, 0x05, 0x00, 0x00};
    return {reinterpret_cast<const char*>(kBytes), sizeof kBytes};
}

/// The test certificate authority and the server certificate it signed (localhost, 127.0.0.1).
inline std::string TestCaFile() {
    return Fixture("net/ca.pem").string();
}
inline std::string TestServerCertificate() {
    return Fixture("net/server.pem").string();
}
inline std::string TestServerKey() {
    return Fixture("net/server.key").string();
}

/// "Basic " + base64("user:secret").
inline constexpr const char* kProxyAuthorization = "Basic dXNlcjpzZWNyZXQ=";

}  // namespace tessel::test
