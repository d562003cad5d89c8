#include "platform/trust.h"

namespace platform {

// OpenSSL reads the system's certificate list itself.
std::string MachineTrustedCertificates() { return {}; }

}  // namespace platform
