// The certificates the machine trusts for secure connections.
#pragma once

#include <string>

namespace platform {

// The machine's trusted root certificates as PEM text, for a TLS layer that must be given them;
// empty where the TLS layer reads the system's own list itself (Linux). On Windows they come
// from the machine's root store: checked against it, a server's certificate is checked the same
// way on every Windows, Wine's too, whose own TLS layer leaves that check to its caller.
std::string MachineTrustedCertificates();

}  // namespace platform
