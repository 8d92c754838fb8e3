#pragma once
// A fresh file system for the benches whose saves lean on the disk: on a disk that many builds
// and tests have churned, the bare save's own inode and block allocation swamps both sides of a
// pair. As root: an ext4 image made for the run and loop-mounted (its inode tables written out
// before the run, so no background zeroing meets the samples); else a new folder on the quietest
// disk the bench may write to. said() tells which, for the bench's first lines. Unmounted and
// removed when it goes.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace tessary::bench {

// The milliseconds a block device spent busy (io_ticks) so far; -1 when it can't be read.
inline long busyMs(dev_t dev) {
  std::ifstream in("/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev)) + "/stat");
  long f[10] = {};
  for (long& x : f)
    if (!(in >> x)) return -1;
  return f[9];
}

// Of the folders a bench may write to, the one on the disk that was busy least over a moment.
inline std::filesystem::path quietestFolder() {
  std::vector<std::filesystem::path> candidates = {std::filesystem::temp_directory_path(), "/var/tmp",
                                                   std::filesystem::current_path()};
  struct Seen {
    std::filesystem::path dir;
    dev_t dev;
    long busy0;
  };
  std::vector<Seen> seen;
  for (const auto& c : candidates) {
    struct stat st {};
    if (::stat(c.c_str(), &st) != 0 || ::access(c.c_str(), W_OK) != 0) continue;
    seen.push_back({c, st.st_dev, busyMs(st.st_dev)});
  }
  if (seen.empty()) return std::filesystem::temp_directory_path();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Seen* best = &seen.front();
  long bestBusy = -1;
  for (const auto& s : seen) {
    long b = busyMs(s.dev);
    long d = b >= 0 && s.busy0 >= 0 ? b - s.busy0 : 1'000'000;
    if (bestBusy < 0 || d < bestBusy) best = &s, bestBusy = d;
  }
  return best->dir;
}

class FreshFS {
 public:
  FreshFS() = default;
  FreshFS(const FreshFS&) = delete;
  FreshFS& operator=(const FreshFS&) = delete;
  ~FreshFS() {
    // A program the bench started that still holds a file there gets a lazy unmount: the image
    // goes once it lets go.
    if (mounted_) {
      const std::string r = root_.string();
      (void)std::system(("umount " + r + " 2>/dev/null || umount -l " + r + " 2>/dev/null").c_str());
    }
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    if (!image_.empty()) std::filesystem::remove(image_, ec);
    if (!holder_.empty()) std::filesystem::remove_all(holder_, ec);
  }

  // Makes it for a bench named name, with room for about bytes; false when nothing could be made.
  bool make(const std::string& name, double bytes) {
    std::filesystem::path quiet = quietestFolder();
    holder_ = quiet / (name + "-" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::remove_all(holder_, ec);
    if (!std::filesystem::create_directories(holder_, ec)) return false;
    root_ = holder_ / "fs";
    std::filesystem::create_directories(root_, ec);
    if (::geteuid() == 0) {
      image_ = holder_ / "image.ext4";
      long mb = static_cast<long>(bytes / 1e6) + 256;
      std::string cmd = "truncate -s " + std::to_string(mb) + "M " + image_.string() +
                        " && mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 " + image_.string() +
                        " && mount -o loop " + image_.string() + " " + root_.string();
      if (std::system(cmd.c_str()) == 0) {
        mounted_ = true;
        said_ = "a fresh ext4 image of " + std::to_string(mb) + " MB, loop-mounted at " + root_.string() +
                " (its image on the quietest disk, under " + quiet.string() + ")";
        return true;
      }
      std::filesystem::remove(image_, ec);
      image_.clear();
    }
    said_ = "a new folder " + root_.string() + " on the quietest disk (" +
            (::geteuid() == 0 ? "the loop mount failed" : "not root: no loop-mounted image") + ")";
    return true;
  }
  const std::filesystem::path& root() const { return root_; }
  const std::string& said() const { return said_; }

 private:
  std::filesystem::path holder_, root_, image_;
  std::string said_;
  bool mounted_ = false;
};

}  // namespace tessary::bench
