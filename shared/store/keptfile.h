#pragma once
// What is decoded from a small file that every request reads (the portal's accounts, a program's
// settings), kept until the file changes: one stat per look while its identity stays the same and
// is settled; until it is, the bytes are read again and decoded again only when they differ.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "shared/store/fileid.h"
#include "shared/store/files.h"

namespace tessary::store {

template <class T>
class KeptFile {
 public:
  // most: how many files are kept at a time (once more are asked for, all are let go).
  explicit KeptFile(size_t most = 16) : most_(most) {}

  // The file's decode(bytes) as the file is now; null when it is missing or can't be read.
  template <class Decode>
  std::shared_ptr<const T> get(const std::string& path, Decode&& decode) {
    std::shared_ptr<const Kept> old;
    {
      std::lock_guard g(mu_);
      if (auto it = kept_.find(path); it != kept_.end()) old = it->second;
    }
    auto id = Identity(path);
    if (!id) return nullptr;
    if (old && old->settled && old->id == *id) return old->value;
    auto bytes = Read(path);
    if (!bytes) return nullptr;
    auto now = std::make_shared<Kept>();
    now->id = *id;
    now->settled = Settled(*id);
    now->value = old && old->bytes == *bytes ? old->value : std::make_shared<const T>(decode(*bytes));
    now->bytes = std::move(*bytes);
    std::lock_guard g(mu_);
    // Files of earlier data folders are not kept for ever.
    if (kept_.size() >= most_ && !kept_.contains(path)) kept_.clear();
    kept_[path] = now;
    return now->value;
  }

 private:
  struct Kept {
    FileIdentity id;
    bool settled = false;
    std::string bytes;
    std::shared_ptr<const T> value;
  };
  size_t most_;
  std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<const Kept>> kept_;
};

}  // namespace tessary::store
