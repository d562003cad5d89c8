// What the address request and the mail delivery share: the server settings and libcurl's start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace report {

struct ServerAddress {
  std::string host;  // a DNS name, an IPv4 address or an IPv6 address (without brackets)
  int port = 0;
  // The host as it stands in a URL: an IPv6 address in brackets.
  std::string UrlHost() const;
};

// Reads "host", "host:port", "[v6]" or "[v6]:port"; the port defaults to `default_port`.
// Anything that is not a plain host name or address (user names, paths, blanks) is refused, so a
// setting cannot point the request anywhere but at a host and port.
std::optional<ServerAddress> ParseServer(std::string_view setting, int default_port);

// True for a DNS name, an IPv4 address or an IPv6 address (without brackets).
bool IsHostName(std::string_view host);

// libcurl's process-wide start, done once.
void EnsureCurl();

// The authorities a secure connection of the session trusts: the machine's own list and, when
// `extra_pem_file` names a readable PEM file (a host path), its authorities too. A server whose
// certificate none of them vouches for is refused.
void TrustAuthorities(void* curl_session, const std::string& extra_pem_file);

}  // namespace report
