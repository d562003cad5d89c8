/*
 * Fetches one page over plain HTTP with libcurl and returns its body as UTF-8 text, or the empty
 * text on any failure. FetchPublicAddress turns the INSTALAR_SERVIDOR_WEB setting into a host and
 * port, fills an InternetTransfer and calls OpenURL. OpenURL checks the host, port and path, then
 * builds an easy handle whose write callback Collect caps the body. It runs the handle through
 * Perform, which returns to the WhileWaiting callback between waits when one is set. The status of
 * the last attempt stays in the object for LastStatus.
 */
#include "report/public_address.h"

#include <curl/curl.h>

#include <memory>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/text.h"
#include "report/mime.h"
#include "report/net.h"

namespace report {

namespace {

// The body is capped at 1 MiB (1,048,576 bytes); a body that would go past it is dropped whole.
constexpr std::size_t kMaxBody = 1 << 20;

struct Download {
  std::string body;
  bool too_large = false;
};

// Returning fewer bytes than offered, here 0, makes libcurl end the transfer with an error, and
// too_large tells OpenURL why. With 1,048,000 bytes held, a 1,000-byte chunk would reach 1,049,000
// and is refused.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  const std::size_t bytes = size * count;
  if (download->body.size() + bytes > kMaxBody) {
    download->too_large = true;
    return 0;  // stops the transfer
  }
  download->body.append(data, bytes);
  return bytes;
}

// A path of plain URL characters beginning with "/".
bool IsPlainPath(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  for (unsigned char c : path) {
    // Controls, blanks, bytes from 0x7F up, '#' and '\' are refused, so "/VovavuIP.asp" passes
    // while "/a b" and "/x#y" do not.
    if (c <= 0x20 || c >= 0x7F || c == '#' || c == '\\') return false;
  }
  return true;
}

// Runs the transfer to its end, letting `while_waiting` work at least every few milliseconds.
CURLcode Perform(CURL* h, const std::function<void()>& while_waiting) {
  // Without a callback the plain blocking call is enough; otherwise a multi handle drives the same
  // easy handle, so the loop can hand control back between polls.
  if (!while_waiting) return curl_easy_perform(h);
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
  if (!multi || curl_multi_add_handle(multi.get(), h) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
    // Once nothing runs, the result comes from the DONE message for this handle; when no such
    // message is found, the receive error stands.
    if (running == 0) {
      int left = 0;
      result = CURLE_RECV_ERROR;
      while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) result = msg->data.result;
      }
      break;
    }
    // The poll returns after at most kResponsiveSliceMs even with no traffic, which bounds the gap
    // between calls of while_waiting.
    curl_multi_poll(multi.get(), nullptr, 0, platform::kResponsiveSliceMs, nullptr);
    while_waiting();
  }
  // The easy handle is detached before the multi handle is cleaned up, which leaves the caller's
  // handle usable for curl_easy_getinfo.
  curl_multi_remove_handle(multi.get(), h);
  return result;
}

}  // namespace

std::string InternetTransfer::OpenURL(const std::string& path) {
  // It is reset first, so a request refused before it reaches the network reports 0.
  last_status_ = 0;
  std::string host = RemoteHost;
  // One pair of brackets is stripped: "[::1]" becomes "::1", which IsHostName accepts, and UrlHost
  // puts the brackets back in the URL.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (!IsHostName(host) || RemotePort < 1 || RemotePort > 65535 || !IsPlainPath(path)) return {};
  ServerAddress server{host, RemotePort};

  EnsureCurl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return {};
  const std::string url = "http://" + server.UrlHost() + path;
  Download download;
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // The URL carries no port, so the port comes from this option.
  curl_easy_setopt(h, CURLOPT_PORT, static_cast<long>(RemotePort));
  // Only HTTP is allowed and redirects are not followed, so a 3xx answer fails the status check
  // below instead of leading elsewhere.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeoutMs));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(RequestTimeoutMs));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &download);
  const CURLcode result = Perform(h, WhileWaiting);
  long status = 0;
  // The code stays 0 when no response arrived.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  last_status_ = static_cast<int>(status);
  if (result != CURLE_OK || download.too_large || status < 200 || status > 299) return {};
  if (mime::IsValidUtf8(download.body)) return download.body;
  return platform::Cp1252ToUtf8(download.body);
}

std::string FetchPublicAddress(ui::Ui& ui, const TransferLimits& limits) {
  InternetTransfer inet;
  inet.ConnectTimeoutMs = limits.connect_ms;
  inet.RequestTimeoutMs = limits.total_ms;
  inet.WhileWaiting = [&ui] { ui.DoEvents(); };
  // A setting that ParseServer refuses means no request at all; a setting without a port takes 80.
  const auto server = ParseServer(platform::RuntimeSetting("INSTALAR_SERVIDOR_WEB"), 80);
  if (!server) return {};
  inet.RemoteHost = server->host;
  inet.RemotePort = server->port;
  return inet.OpenURL(kPublicAddressPage);
}

}  // namespace report
