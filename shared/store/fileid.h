#pragma once
// What a stat tells of one file, for keeping what is made from it (a decoded settings file) until
// it changes: equal identities mean the same bytes, once the identity is settled. File times come
// from a coarse clock (two writes in one tick share them, and some file systems keep whole
// seconds), so an identity taken soon after the file's last change can't vouch for the bytes yet.

#include <cstdint>
#include <string>

#include "shared/core/error.h"

namespace tessary::store {

struct FileIdentity {
  // On this computer's disk all of them; in a mount (the database) its size and modification
  // time alone, which move on with every write there.
  uint64_t dev = 0, ino = 0;
  int64_t size = 0, mtime = 0, ctime = 0;
  bool mounted = false;
  int64_t seen = 0;  // when it was taken (Unix ns of the real clock); no part of the identity
  bool operator==(const FileIdentity& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime == o.mtime && ctime == o.ctime &&
           mounted == o.mounted;
  }
};

// The file's identity through the routed file system; a missing file gives ErrNotFound.
Result<FileIdentity> Identity(const std::string& path);

// Whether bytes read after the identity was taken stay the file's bytes for as long as its
// identity stays the same: its last change (of its times or name too) lay far enough back when it
// was taken that any later change must give another identity.
bool Settled(const FileIdentity& id);

}  // namespace tessary::store
