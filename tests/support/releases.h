#pragma once
// A publisher's signing key made by the test, and a small update server on loopback that answers
// from a table the test can change: signed release lists made at test time.

#include <openssl/evp.h>

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/core/base64.h"
#include "shared/web/server.h"

namespace tessary::testing {

// A key pair the tests make; the signer signs exactly the bytes it is given.
class Signer {
 public:
  Signer() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key_);
    EVP_PKEY_CTX_free(ctx);
  }
  ~Signer() { EVP_PKEY_free(key_); }
  Signer(const Signer&) = delete;
  Signer& operator=(const Signer&) = delete;
  std::string publicKey() const {
    unsigned char raw[32];
    size_t n = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_, raw, &n);
    return codec::base64Encode(std::string_view(reinterpret_cast<char*>(raw), n));
  }
  std::string sign(std::string_view msg) const {
    unsigned char sig[64];
    size_t n = sizeof sig;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, sig, &n, reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
    EVP_MD_CTX_free(ctx);
    return codec::base64Encode(std::string_view(reinterpret_cast<char*>(sig), n));
  }
  // {"release": <release as given>, "sig": <signature of signedBytes>}
  std::string document(std::string_view release, std::string_view signedBytes) const {
    return "{\"release\": " + std::string(release) + ",\n \"sig\": \"" + sign(signedBytes) + "\"}";
  }
  std::string document(std::string_view release) const { return document(release, release); }

 private:
  EVP_PKEY* key_ = nullptr;
};

// An update server on 127.0.0.1 answering from a table of path -> (status, body); it remembers the
// paths asked for, in order.
class FakeUpdateServer {
 public:
  explicit FakeUpdateServer(std::map<std::string, std::pair<int, std::string>> table = {})
      : table_(std::move(table)), server_([this](web::ResponseWriter& w, web::Request& r) {
          std::pair<int, std::string> answer{404, ""};
          {
            std::lock_guard<std::mutex> hold(mu_);
            asked_.push_back(r.path);
            if (auto it = table_.find(r.path); it != table_.end()) answer = it->second;
          }
          w.writeHeader(answer.first);
          if (!answer.second.empty()) (void)w.write(answer.second);
        }) {
    auto id = server_.listen("127.0.0.1:0");
    base_ = "http://127.0.0.1:" + std::to_string(server_.port(*id));
    (void)server_.serve(*id);
  }
  const std::string& base() const { return base_; }
  void set(const std::string& path, std::string body, int status = 200) {
    std::lock_guard<std::mutex> hold(mu_);
    table_[path] = {status, std::move(body)};
  }
  void drop(const std::string& path) {
    std::lock_guard<std::mutex> hold(mu_);
    table_.erase(path);
  }
  std::vector<std::string> asked() const {
    std::lock_guard<std::mutex> hold(mu_);
    return asked_;
  }
  std::string last() const {
    std::lock_guard<std::mutex> hold(mu_);
    return asked_.empty() ? "" : asked_.back();
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::pair<int, std::string>> table_;
  std::vector<std::string> asked_;
  web::Server server_;
  std::string base_;
};

}  // namespace tessary::testing
