#include "report/net.h"

#include <curl/curl.h>

#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/trust.h"

namespace report {

namespace {

bool IsDnsName(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t label = 0;
  char previous = '.';
  for (char c : host) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (c == '.') {
      if (previous == '.' || previous == '-') return false;
      label = 0;
    } else if (c == '-') {
      if (previous == '.') return false;
      ++label;
    } else if (alnum) {
      ++label;
    } else {
      return false;
    }
    if (label > 63) return false;
    previous = c;
  }
  return previous != '-';
}

bool IsIpv6(std::string_view host) {
  if (host.size() < 2 || host.find(':') == std::string_view::npos) return false;
  for (char c : host) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != ':' && c != '.') return false;
  }
  return true;
}

std::optional<int> ParsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

std::string ServerAddress::UrlHost() const {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

bool IsHostName(std::string_view host) { return IsDnsName(host) || IsIpv6(host); }

std::optional<ServerAddress> ParseServer(std::string_view setting, int default_port) {
  ServerAddress server;
  std::string_view port_text;
  if (!setting.empty() && setting.front() == '[') {
    const auto close = setting.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    server.host = std::string(setting.substr(1, close - 1));
    if (!IsIpv6(server.host)) return std::nullopt;
    std::string_view rest = setting.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port_text = rest.substr(1);
      if (port_text.empty()) return std::nullopt;
    }
  } else {
    const auto colon = setting.find(':');
    if (colon != std::string_view::npos && setting.find(':', colon + 1) != std::string_view::npos) {
      // A bare IPv6 address: it has no room for a port.
      server.host = std::string(setting);
      if (!IsIpv6(server.host)) return std::nullopt;
    } else {
      server.host = std::string(setting.substr(0, colon));
      if (!IsDnsName(server.host)) return std::nullopt;
      if (colon != std::string_view::npos) {
        port_text = setting.substr(colon + 1);
        if (port_text.empty()) return std::nullopt;
      }
    }
  }
  if (port_text.empty()) {
    server.port = default_port;
  } else {
    auto port = ParsePort(port_text);
    if (!port) return std::nullopt;
    server.port = *port;
  }
  return server;
}

void TrustAuthorities(void* curl_session, const std::string& extra_pem_file) {
  CURL* session = static_cast<CURL*>(curl_session);
  // Windows' TLS layer, as libcurl drives it, checks only against a list it is given: the
  // machine's store is handed over. OpenSSL reads the machine's list itself.
  std::string list = platform::MachineTrustedCertificates();
  if (!extra_pem_file.empty()) {
    std::ifstream in(extra_pem_file, std::ios::binary);
    const std::string extra((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!extra.empty()) {
      if (list.empty()) {
        // A list of our own replaces libcurl's bundle, which therefore goes into it first.
        char* bundle = nullptr;
        if (curl_easy_getinfo(session, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle) {
          std::ifstream machine(bundle, std::ios::binary);
          list.assign((std::istreambuf_iterator<char>(machine)), std::istreambuf_iterator<char>());
        }
      }
      list += "\n" + extra;
      // Windows checks revocation of every certificate below a root; a maker's own authority
      // usually publishes no revocation list, and "cannot tell" must not refuse its server (a
      // certificate known to be revoked still is).
      curl_easy_setopt(session, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    }
  }
  if (list.empty()) return;
  curl_blob blob{list.data(), list.size(), CURL_BLOB_COPY};
  curl_easy_setopt(session, CURLOPT_CAINFO_BLOB, &blob);
}

void EnsureCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace report
