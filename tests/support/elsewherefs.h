#pragma once
// A mounted file system whose files live on the plain disk below another folder: it gets
// mount-relative paths as the shop database does. Tests derive from it to count or fail a call.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/store/fs.h"
#include "shared/store/mount.h"

namespace tessary::testing {

class ElsewhereFS : public store::FS {
 public:
  explicit ElsewhereFS(std::string base) : base_(std::move(base)), disk_(store::Disk()) {}
  Status MkdirAll(const std::string& p) override { return disk_->MkdirAll(at(p)); }
  Result<store::Opened> Open(const std::string& p) override { return disk_->Open(at(p)); }
  Result<std::vector<store::DirEntry>> ReadDir(const std::string& p) override { return disk_->ReadDir(at(p)); }
  Result<std::string> ReadFile(const std::string& p) override { return disk_->ReadFile(at(p)); }
  Status Remove(const std::string& p) override { return disk_->Remove(at(p)); }
  Status RemoveAll(const std::string& p) override { return disk_->RemoveAll(at(p)); }
  Status Rename(const std::string& a, const std::string& b) override { return disk_->Rename(at(a), at(b)); }
  Result<store::FileInfo> Stat(const std::string& p) override { return disk_->Stat(at(p)); }
  Status WriteFile(const std::string& p, std::string_view data, bool excl) override {
    return disk_->WriteFile(at(p), data, excl);
  }

 private:
  std::string at(const std::string& p) const { return p.empty() ? base_ : base_ + "/" + p; }
  std::string base_;
  std::shared_ptr<store::FS> disk_;
};

}  // namespace tessary::testing
