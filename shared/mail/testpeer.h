#pragma once
// Tests only: an SMTP peer of testpeers.py (aiosmtpd or a scripted one) run as a process on
// loopback, with what it received read back from its out folder.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shared/core/base64.h"
#include "shared/json/json.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace tessary::mail::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessary::testing::readFile;

inline constexpr const char* kPython = "/usr/bin/python3";

inline std::string waitForFile(const fs::path& p, std::chrono::seconds limit = 30s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (fs::exists(p)) return readFile(p);
    std::this_thread::sleep_for(20ms);
  }
  return "";
}

// A peer process; port() once it listens.
class Peer {
 public:
  Peer(const std::string& script, const fs::path& dir, std::vector<std::string> args) : out_(dir) {
    fs::create_directories(out_);
    args.insert(args.begin(), script);
    args.push_back("--portfile");
    args.push_back((out_ / "port").string());
    args.push_back("--out");
    args.push_back(out_.string());
    child_ = std::make_unique<tessary::testing::Child>(kPython, args, std::vector<std::string>{});
    std::string p = waitForFile(out_ / "port");
    port_ = p.empty() ? 0 : std::stoi(p);
  }
  int port() const { return port_; }
  const fs::path& out() const { return out_; }
  json::Value message(int n) const {
    auto doc = json::parse(waitForFile(out_ / ("msg" + std::to_string(n) + ".json")));
    return doc ? *doc : json::Value();
  }
  // The lines the client sent on connection n, once the peer closed it.
  std::vector<std::string> lines(int n) const {
    std::vector<std::string> out;
    fs::path p = out_ / ("conn" + std::to_string(n) + ".log");
    for (int i = 0; i < 1500; ++i) {
      std::string text = readFile(p);
      if (text.ends_with("#end\n")) {
        size_t at = 0;
        while (at < text.size()) {
          size_t nl = text.find('\n', at);
          if (text.compare(at, nl - at, "#end") != 0) out.push_back(text.substr(at, nl - at));
          at = nl + 1;
        }
        return out;
      }
      std::this_thread::sleep_for(20ms);
    }
    return out;
  }

 private:
  fs::path out_;
  std::unique_ptr<tessary::testing::Child> child_;
  int port_ = 0;
};

// The parts of a received message's tree, depth first, leaves only.
inline void leaves(const json::Value& node, std::vector<json::Value>& out) {
  if (node["parts"].isArray()) {
    for (const auto& p : node["parts"].array()) leaves(p, out);
  } else {
    out.push_back(node);
  }
}
// A leaf's content, decoded.
inline std::string partData(const json::Value& part) {
  return codec::base64Decode(part["data"].str()).value_or("");
}

}  // namespace tessary::mail::testing
