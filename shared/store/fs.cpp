/*
 * Turns a file's time and size into its revision text, and reads a content held in memory through
 * one position that Read, ReadByte and Seek share.
 */
#include "shared/store/fs.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace tessary::store {

std::string FileRev(const FileInfo& info) {
  char buf[48];
  // A signed 64-bit number takes at most 20 characters, so both numbers and the dash fit in 41.
  char* end = std::to_chars(buf, buf + 20, unixNanos(info.mtime)).ptr;
  *end++ = '-';
  end = std::to_chars(end, buf + sizeof buf, info.size).ptr;
  return std::string(buf, end);
}

Result<size_t> BytesFile::Read(std::span<char> buf) {
  // Seek may have left pos_ past the end; stopping here keeps the unsigned subtraction below from
  // wrapping.
  if (pos_ >= data_.size() || buf.empty()) return size_t{0};
  size_t n = std::min(buf.size(), data_.size() - pos_);
  std::memcpy(buf.data(), data_.data() + pos_, n);
  pos_ += n;
  return n;
}

Result<int64_t> BytesFile::Seek(int64_t offset, Whence whence) {
  int64_t base = 0;
  if (whence == Whence::Cur) base = static_cast<int64_t>(pos_);
  if (whence == Whence::End) base = static_cast<int64_t>(data_.size());
  int64_t at = base + offset;
  // On 10 bytes, End with -4 gives 6; -11 fails and leaves pos_ as it was.
  if (at < 0) return failMsg("BytesFile.Seek: negative position");
  pos_ = static_cast<size_t>(at);
  return at;
}

Result<unsigned char> BytesFile::ReadByte() {
  if (pos_ >= data_.size()) return failMsg("EOF");
  return static_cast<unsigned char>(data_[pos_++]);
}

Result<size_t> BytesFile::ReadAt(std::span<char> buf, int64_t offset) const {
  if (offset < 0) return failMsg("BytesFile.ReadAt: negative offset");
  auto off = static_cast<size_t>(offset);
  if (off >= data_.size()) return size_t{0};
  size_t n = std::min(buf.size(), data_.size() - off);
  std::memcpy(buf.data(), data_.data() + off, n);
  return n;
}

}  // namespace tessary::store
