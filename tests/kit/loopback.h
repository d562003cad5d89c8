// Real HTTP and SMTP servers on loopback, run by loopback_servers.py for the length of a test
// (the maker's web server with its address page, and its mail server). On Windows the tests run
// under Wine, which starts the host's Python as it starts a Windows program.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/eventually.h"
#include "kit/host.h"

namespace testkit {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline fs::path FreshFolder() {
  return testkit::MakeTempFolder("instalar-loopback");
}

// A mail as the server received it.
struct ReceivedMail {
  fs::path folder;
  std::string Field(const std::string& name) const { return ReadAll(folder / name); }
};

class LoopbackServer {
 public:
  // mode and arguments as loopback_servers.py takes them; host is 127.0.0.1 or ::1.
  LoopbackServer(std::vector<std::string> mode_and_args, const std::string& host = "127.0.0.1")
      : folder_(FreshFolder()), host_(host) {
    Start(mode_and_args);
  }
  // An HTTP server that answers the address page with a status and a body; a held one keeps
  // every answer back until Release().
  LoopbackServer(int status, const std::string& body, const std::string& host = "127.0.0.1", bool held = false)
      : folder_(FreshFolder()), host_(host) {
    std::ofstream(folder_ / "body", std::ios::binary) << body;
    Start({held ? "http-held" : "http", std::to_string(status), ServerPath((folder_ / "body").string())});
  }
  // Lets a held server (http-held, smtp-held) answer.
  void Release() const { std::ofstream(folder_ / "release") << "1"; }
  ~LoopbackServer() {
    Stop();  // the end of its input stops the server
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // host:port as the installer's settings write it.
  std::string Setting() const {
    const std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
    return host + ":" + std::to_string(port_);
  }
  // The same by the loopback's name, as a certificate names it (Windows' TLS matches a server's
  // certificate by name only).
  std::string NamedSetting() const { return "localhost:" + std::to_string(port_); }
  const fs::path& folder() const { return folder_; }

  // The mails received so far, in order.
  std::vector<ReceivedMail> Mails() const {
    std::vector<ReceivedMail> mails;
    for (int n = 0; fs::exists(folder_ / ("mail-" + std::to_string(n))); ++n) {
      mails.push_back({folder_ / ("mail-" + std::to_string(n))});
    }
    return mails;
  }
  // The paths the HTTP server was asked for, one a line ("DATA" for a mail a held SMTP server
  // keeps waiting).
  std::string Requests() const { return ReadAll(folder_ / "requests"); }

 private:
  // The server runs with the folder and arguments, its input a pipe whose end stops it; Start
  // returns once it listens.
  void Start(const std::vector<std::string>& mode_and_args) {
    Launch(mode_and_args);
    if (!Eventually([&] { return fs::exists(folder_ / "port"); })) {
      Stop();
      throw std::runtime_error("server did not start: " + ReadAll(folder_ / "log"));
    }
    port_ = std::stoi(ReadAll(folder_ / "port"));
  }
  void Launch(const std::vector<std::string>& mode_and_args);  // posix/ or win32/
  void Stop();

  fs::path folder_;
  std::string host_;
  void* server_ = nullptr;  // the host's handle of the server, where the host gives one
  bool running_ = false;
  int port_ = 0;
};

}  // namespace testkit
