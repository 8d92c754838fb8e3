#include "shared/web/sealed.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace tessary::web {
namespace {

Status sysFailure(const char* what) { return failMsg(std::string("answer file: ") + what + ": " + std::strerror(errno)); }

}  // namespace

SealedBody::Builder::Builder() {
  fd_ = ::memfd_create("answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  pending_.reserve(IOV_MAX);
}

SealedBody::Builder::~Builder() {
  if (fd_ >= 0) ::close(fd_);
}

void SealedBody::Builder::add(std::string_view piece) {
  if (piece.empty()) return;
  if (fd_ < 0) {
    text_ += piece;
    return;
  }
  pending_.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
  if (pending_.size() == IOV_MAX && !flush()) toText();
}

void SealedBody::Builder::copy(const SealedBody& from, size_t offset, size_t len) {
  if (from.fd_ < 0) {
    add(std::string_view(from.text_).substr(offset, len));
    return;
  }
  (void)readChunks(from.fd_, static_cast<int64_t>(offset), len, [&](std::string_view piece) {
    add(piece);
    // The buffer is used again for the next piece: written out now.
    if (fd_ >= 0 && !flush()) toText();
    return ok();
  });
}

Status SealedBody::Builder::flush() {
  size_t first = 0;
  while (first < pending_.size()) {
    int n = static_cast<int>(std::min<size_t>(pending_.size() - first, IOV_MAX));
    ssize_t k = ::pwritev(fd_, pending_.data() + first, n, static_cast<off_t>(size_));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(first));
      return sysFailure("write");
    }
    size_ += static_cast<size_t>(k);
    // Past the pieces written whole; a piece written in part goes on from where it stopped.
    for (auto left = static_cast<size_t>(k); left > 0;) {
      iovec& v = pending_[first];
      size_t step = std::min(left, v.iov_len);
      v.iov_base = static_cast<char*>(v.iov_base) + step;
      v.iov_len -= step;
      left -= step;
      if (v.iov_len == 0) ++first;
    }
  }
  pending_.clear();
  return ok();
}

// The file refused a write: what it holds and what waits become text, and the rest is added so.
void SealedBody::Builder::toText() {
  text_.reserve(size_);
  (void)readChunks(fd_, 0, size_, [&](std::string_view piece) {
    text_ += piece;
    return ok();
  });
  for (const auto& v : pending_) text_.append(static_cast<const char*>(v.iov_base), v.iov_len);
  pending_.clear();
  ::close(fd_);
  fd_ = -1;
}

std::shared_ptr<const SealedBody> SealedBody::Builder::finish() {
  if (fd_ >= 0 && !flush()) toText();
  if (fd_ >= 0 && ::fcntl(fd_, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) toText();
  std::shared_ptr<const SealedBody> body(fd_ >= 0 ? new SealedBody(fd_, size_, {})
                                                  : new SealedBody(-1, text_.size(), std::move(text_)));
  fd_ = -1;
  return body;
}

std::shared_ptr<const SealedBody> SealedBody::of(std::string_view text) {
  Builder b;
  b.add(text);
  return b.finish();
}

std::shared_ptr<const SealedBody> SealedBody::ofText(std::string text) {
  size_t n = text.size();
  return std::shared_ptr<const SealedBody>(new SealedBody(-1, n, std::move(text)));
}

std::shared_ptr<const SealedBody> SealedBody::inFile(const std::shared_ptr<const SealedBody>& b) {
  if (b->fd_ >= 0) return b;
  auto file = of(b->text_);
  return file->fd_ >= 0 ? file : b;
}

SealedBody::~SealedBody() {
  if (fd_ >= 0) ::close(fd_);
}

std::string SealedBody::text() const {
  if (fd_ < 0) return text_;
  std::string out;
  out.reserve(size_);
  (void)readChunks(fd_, 0, size_, [&](std::string_view piece) {
    out += piece;
    return ok();
  });
  return out;
}

Status SealedBody::writeRange(ResponseWriter& w, size_t offset, size_t len) const {
  return fd_ >= 0 ? w.writeFile(fd_, static_cast<int64_t>(offset), len)
                  : w.write(std::string_view(text_).substr(offset, len));
}

void SealedBody::appendRange(std::string& out, size_t offset, size_t len) const {
  if (fd_ < 0) {
    out.append(text_, offset, len);
    return;
  }
  // Read straight into out's end: no buffer between, no bytes cleared first.
  size_t from = out.size();
  out.resize_and_overwrite(from + len, [&](char* p, size_t) {
    size_t got = 0;
    while (got < len) {
      ssize_t k = ::pread(fd_, p + from + got, len - got, static_cast<off_t>(offset + got));
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) break;
      got += static_cast<size_t>(k);
    }
    return from + got;
  });
}

void SegmentedBody::Builder::add(std::string_view text) {
  if (text.empty()) return;
  if (!segs_.empty() && segs_.back().body == nullptr) {
    segs_.back().len += text.size();
  } else {
    segs_.push_back({nullptr, text_.size(), text.size()});
  }
  text_ += text;
}

void SegmentedBody::Builder::add(const std::vector<Segment>& segments) {
  // Sending a stretch costs a system call: short ones (separators, records written anew) are
  // copied into this answer's text, where they join their neighbours.
  constexpr size_t kShort = 4096;
  for (const auto& s : segments) {
    if (s.len == 0) continue;
    if (s.len >= kShort) {
      segs_.push_back(s);
      continue;
    }
    if (segs_.empty() || segs_.back().body != nullptr) segs_.push_back({nullptr, text_.size(), 0});
    s.body->appendRange(text_, s.offset, s.len);
    segs_.back().len += s.len;
  }
}

std::shared_ptr<const SegmentedBody> SegmentedBody::Builder::finish() {
  auto out = std::make_shared<SegmentedBody>();
  for (const auto& s : segs_) out->size_ += s.len;
  // Below this, copying the answer once costs less than sending it in stretches: it is put
  // together as one text, and its own text needs no body of its own.
  constexpr size_t kSmall = 1 << 20;
  // From this size, sending it from the kernel's pages (as a static server sends a file) costs
  // less than copying it into the socket at every poll. Below it, one write of the header and the
  // text costs less than a write of the header and a send of the file's pages.
  constexpr size_t kOneFile = 64 << 10;
  if (out->size_ < kOneFile) {
    out->small_.reserve(out->size_);
    for (const auto& s : segs_) {
      if (s.body == nullptr) out->small_.append(text_, s.offset, s.len);
      else s.body->appendRange(out->small_, s.offset, s.len);
    }
  } else if (out->size_ < kSmall) {
    // Sent in its stretches the first time: an answer made for a single poll (after each change)
    // is copied nowhere. Sent again, it is copied once into one sealed file.
    auto text = SealedBody::ofText(std::move(text_));
    out->segs_ = std::move(segs_);
    for (auto& s : out->segs_)
      if (s.body == nullptr) s.body = text;
    out->oneOnSecond_ = true;
  } else {
    auto text = SealedBody::of(text_);
    out->segs_ = std::move(segs_);
    for (auto& s : out->segs_)
      if (s.body == nullptr) s.body = text;
  }
  segs_.clear();
  text_.clear();
  return out;
}

std::shared_ptr<const SealedBody> SegmentedBody::oneBody() const {
  if (auto body = one_.load()) return body;
  if (!oneOnSecond_ || !sent_.exchange(true)) return nullptr;
  std::lock_guard lk(sealing_);
  if (sealTried_) return one_.load();
  sealTried_ = true;
  SealedBody::Builder whole;
  for (const auto& s : segs_) whole.copy(*s.body, s.offset, s.len);
  auto body = whole.finish();
  one_.store(body);
  return body;
}

std::string SegmentedBody::text() const {
  if (auto body = one_.load()) return body->text();
  if (segs_.empty()) return small_;
  std::string out;
  out.reserve(size_);
  for (const auto& s : segs_) s.body->appendRange(out, s.offset, s.len);
  return out;
}

Status SegmentedBody::writeTo(ResponseWriter& w) const {
  if (auto body = oneBody()) return body->writeTo(w);
  if (segs_.empty()) {
    // Kept by the answer itself while the writer holds it: not copied into the writer's buffer.
    if (auto self = weak_from_this().lock()) return w.writeHeld(small_, std::move(self));
    return w.write(small_);
  }
  // Up to this size, one write of the stretches put together costs less than a send of each.
  constexpr size_t kOneWrite = 64 << 10;
  if (size_ < kOneWrite) return w.write(text());
  // A short stretch of a file goes through the writer's buffer with what is around it: sent as a
  // file, it would be pushed out alone (one short packet, one wake-up at the other end) before the
  // next long stretch follows.
  constexpr size_t kShortStretch = 64 << 10;
  std::string shortRun;
  for (const auto& s : segs_) {
    Status st = ok();
    if (s.len < kShortStretch) {
      shortRun.clear();
      s.body->appendRange(shortRun, s.offset, s.len);
      st = w.write(shortRun);
    } else {
      st = s.body->writeRange(w, s.offset, s.len);
    }
    if (!st) return st;
  }
  return ok();
}

namespace {

// More stretches than this, and the list is written whole again (one stretch).
constexpr size_t kMaxRuns = 64;

// The items written anew after a change, as a body: a few records' worth stays on the heap, where
// the answer that copies them in reads them without a system call (each answer copies stretches
// this short), and more goes to a sealed file.
std::shared_ptr<const SealedBody> changedBody(std::string made) {
  constexpr size_t kInFile = 4096;
  return made.size() < kInFile ? SealedBody::ofText(std::move(made)) : SealedBody::of(made);
}

}  // namespace

uint32_t SealedList::kept(size_t n) {
  // No list comes near it (a few megabytes for tens of thousands of records): refused, not cut.
  if (n > UINT32_MAX) throw std::length_error("a list of 4 GiB or more can't be kept");
  return static_cast<uint32_t>(n);
}

uint32_t SealedList::place(std::shared_ptr<const SealedBody> body) {
  static_assert(sizeof(Entry) <= 40, "an entry per record in each kept answer");
  auto free = std::find(bodies_.begin(), bodies_.end(), nullptr);
  if (free != bodies_.end()) {
    *free = std::move(body);
    return static_cast<uint32_t>(free - bodies_.begin());
  }
  bodies_.push_back(std::move(body));
  return static_cast<uint32_t>(bodies_.size() - 1);
}

// Every entry lies in a run of its body: a body no run has is no entry's. There are a few dozen
// runs and bodies at most.
void SealedList::dropUnusedBodies() {
  for (auto& b : bodies_) {
    if (b != nullptr && std::none_of(runs_.begin(), runs_.end(), [&](const Segment& r) { return r.body == b; }))
      b = nullptr;
  }
  while (!bodies_.empty() && bodies_.back() == nullptr) bodies_.pop_back();
}

std::vector<Segment> SealedList::update(const std::vector<Item>& items, char sep) {
  return *update(items, sep, {});  // the items' own bytes are always there
}

// The usual change: the same records in the same order, a few of them with new revisions. Those
// are written anew and the entries changed where they are; none when the list differs otherwise
// or has become too scattered.
SealedList::InPlace SealedList::updateInPlace(const std::vector<Item>& items, char sep, const BytesOf& bytesOf) {
  if (items.size() != entries_.size()) return InPlace::No;
  std::vector<size_t> changed;
  for (size_t i = 0; i < items.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.id.view() != items[i].id) return InPlace::No;
    if (!(e.rev == items[i].rev) || (!bytesOf && e.len != items[i].bytes.size())) changed.push_back(i);
  }
  if (changed.empty()) return InPlace::Done;
  if (changed.size() > kMaxRuns / 2) return InPlace::No;
  std::string made;
  std::vector<std::pair<size_t, size_t>> at;  // offset and length of each changed item's bytes
  for (size_t i : changed) {
    size_t from = made.size();
    if (bytesOf) {
      if (!bytesOf(i, made)) return InPlace::Failed;
    } else {
      made += items[i].bytes;
    }
    at.emplace_back(from, made.size() - from);
    made += sep;
  }
  const uint32_t body = place(changedBody(std::move(made)));
  for (size_t k = 0; k < changed.size(); ++k) {
    Entry& e = entries_[changed[k]];
    e.rev = KeptRev(items[changed[k]].rev);
    e.body = body;
    e.offset = kept(at[k].first);
    e.len = kept(at[k].second);
  }
  makeRuns();
  // Too scattered: one body again, copied from the bodies it lies in (nobody is asked for bytes
  // it has already).
  if (runs_.size() > kMaxRuns) rewriteWhole(sep);
  dropUnusedBodies();
  return InPlace::Done;
}

// Runs of entries lying one after the other in one body go as one stretch, separators included;
// a run followed by another also takes the separator after it in its body.
void SealedList::makeRuns() {
  std::vector<Segment> out;
  runStart_.clear();
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (!out.empty() && entries_[runStart_.back()].body == e.body &&
        out.back().offset + out.back().len + 1 == e.offset) {
      out.back().len += 1 + e.len;
      continue;
    }
    if (!out.empty()) out.back().len += 1;
    out.push_back({bodies_[e.body], e.offset, e.len});
    runStart_.push_back(i);
  }
  runs_ = std::move(out);
}

std::optional<std::vector<Segment>> SealedList::update(const std::vector<Item>& items, char sep,
                                                       const BytesOf& bytesOf) {
  switch (updateInPlace(items, sep, bytesOf)) {
    case InPlace::Done: return runs_;
    case InPlace::Failed: return std::nullopt;
    case InPlace::No: break;
  }
  // Where each item's bytes were last time, when its revision is the same; found in step while
  // the order holds, by name once it doesn't.
  std::vector<Entry*> was(items.size(), nullptr);
  std::unordered_map<std::string_view, Entry*> byID;
  std::vector<char> taken(entries_.size(), 0);
  size_t reused = 0;
  for (size_t i = 0, j = 0; i < items.size(); ++i) {
    Entry* e = nullptr;
    if (byID.empty() && j < entries_.size() && entries_[j].id.view() == items[i].id) {
      e = &entries_[j++];
    } else {
      if (byID.empty()) {
        byID.reserve(entries_.size());
        for (auto& old : entries_) byID.emplace(old.id.view(), &old);
      }
      if (auto it = byID.find(items[i].id); it != byID.end()) e = it->second;
    }
    // An id listed twice takes the old bytes once.
    if (e != nullptr && !taken[e - entries_.data()] && e->rev == items[i].rev &&
        (bytesOf || e->len == items[i].bytes.size())) {
      taken[e - entries_.data()] = 1;
      was[i] = e;
      ++reused;
    }
  }
  // The changed and new items go into one new body, each followed by the separator.
  const char sepText[] = {sep, '\0'};
  SealedBody::Builder fresh;
  size_t freshSize = 0;
  auto runsIfReused = [&] {
    size_t runs = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (was[i] == nullptr) {
        if (i == 0 || was[i - 1] != nullptr) ++runs;
      } else if (i == 0 || was[i - 1] == nullptr || was[i - 1]->body != was[i]->body ||
                 was[i - 1]->offset + was[i - 1]->len + 1 != was[i]->offset) {
        ++runs;
      }
    }
    return runs;
  };
  // Too scattered once the reused bytes are kept: made one body again below, by copying them.
  const bool rewrite = reused > 0 && runsIfReused() > kMaxRuns;
  std::vector<size_t> freshAt(items.size(), 0), freshLen(items.size(), 0);
  std::string made;  // the bytes bytesOf made, each followed by the separator
  for (size_t i = 0; i < items.size(); ++i) {
    if (was[i] != nullptr) continue;
    freshAt[i] = freshSize;
    if (bytesOf) {
      size_t from = made.size();
      if (!bytesOf(i, made)) return std::nullopt;
      freshLen[i] = made.size() - from;
      made += sep;
    } else {
      freshLen[i] = items[i].bytes.size();
      fresh.add(items[i].bytes);
      fresh.add(std::string_view(sepText, 1));
    }
    freshSize += freshLen[i] + 1;
  }
  fresh.add(made);
  const uint32_t body = place(fresh.finish());

  std::vector<Entry> next;
  next.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    if (was[i] != nullptr) {
      next.push_back(std::move(*was[i]));  // each old entry is taken once at most
    } else {
      next.push_back({SmallText<16>(items[i].id), KeptRev(items[i].rev), kept(freshAt[i]), kept(freshLen[i]), body});
    }
  }
  entries_ = std::move(next);
  makeRuns();
  if (rewrite) rewriteWhole(sep);
  dropUnusedBodies();
  return runs_;
}

std::optional<std::string> SealedList::bytesOf(std::string_view id, Before before) const {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), id,
                             [&](const Entry& e, std::string_view v) { return before(e.id.view(), v); });
  if (at == entries_.end() || at->id.view() != id) return std::nullopt;
  std::string out;
  bodies_[at->body]->appendRange(out, at->offset, at->len);
  return out;
}

bool SealedList::holds(const Entry& e, std::string_view bytes) const {
  if (e.len != bytes.size()) return false;
  std::string was;  // rarely asked: only for an entry whose revision stayed
  bodies_[e.body]->appendRange(was, e.offset, e.len);
  return was == bytes;
}

std::optional<std::vector<Segment>> SealedList::patch(const std::vector<Change>& changes, Before before, char sep,
                                                      const MakeBytes& makeBytes) {
  auto find = [&](std::string_view id) {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [&](const Entry& e, std::string_view v) { return before(e.id.view(), v); });
    return std::pair{at, at != entries_.end() && at->id.view() == id};
  };
  // The items new or changed, written into one body, each followed by the separator.
  std::string made;
  struct Put {
    size_t change, offset, len;
  };
  std::vector<Put> puts;
  for (size_t k = 0; k < changes.size(); ++k) {
    const auto& now = changes[k].now;
    if (!now) continue;
    auto [at, there] = find(changes[k].id);
    // The same revision is the same bytes, but for a file written twice with one size within one
    // tick of the file clock behind the program's back: bytes in hand are compared to be sure.
    if (there && at->rev == now->rev && (makeBytes || holds(*at, now->bytes))) continue;
    size_t from = made.size();
    if (makeBytes) {
      if (!makeBytes(*now, made)) return std::nullopt;
    } else {
      made += now->bytes;
    }
    puts.push_back({k, from, made.size() - from});
    made += sep;
  }
  const uint32_t body = puts.empty() ? 0 : place(changedBody(std::move(made)));
  std::vector<const Put*> putOf(changes.size(), nullptr);
  for (const Put& p : puts) putOf[p.change] = &p;
  std::vector<bool> placed(changes.size(), false);
  auto entryOf = [&](size_t k) {
    return Entry{SmallText<16>(changes[k].id), KeptRev(changes[k].now->rev), kept(putOf[k]->offset),
                 kept(putOf[k]->len), body};
  };
  // Entry i changed where it is: its run split in place unless the runs are worked out again.
  bool moved = false;
  auto replace = [&](size_t i, Entry e) {
    size_t wasOffset = entries_[i].offset, wasLen = entries_[i].len;
    entries_[i] = std::move(e);
    if (!moved) splitRun(i, wasOffset, wasLen);
  };
  // The new entry that takes the place of entry i when it goes (an entry whose id changed with its
  // revision, as a row keyed by the read it is from), so that neither moves the entries after it.
  auto takesPlace = [&](size_t i) -> std::optional<size_t> {
    for (size_t k = 0; k < changes.size(); ++k) {
      if (placed[k] || putOf[k] == nullptr || find(changes[k].id).second) continue;
      std::string_view id = changes[k].id;
      if ((i == 0 || before(entries_[i - 1].id.view(), id)) &&
          (i + 1 == entries_.size() || before(id, entries_[i + 1].id.view())))
        return k;
    }
    return std::nullopt;
  };
  // One added or removed otherwise moves the entries after it, and the runs are worked out again.
  for (size_t k = 0; k < changes.size(); ++k) {
    if (placed[k]) continue;
    auto [at, there] = find(changes[k].id);
    const size_t i = static_cast<size_t>(at - entries_.begin());
    if (!changes[k].now) {
      if (!there) continue;
      if (auto by = takesPlace(i)) {
        placed[*by] = true;
        replace(i, entryOf(*by));
        continue;
      }
      entries_.erase(at);
      moved = true;
      continue;
    }
    if (putOf[k] == nullptr) continue;  // as it was
    if (there) {
      replace(i, entryOf(k));
      continue;
    }
    entries_.insert(at, entryOf(k));
    moved = true;
  }
  if (moved) makeRuns();
  if (runs_.size() > kMaxRuns) rewriteWhole(sep);
  dropUnusedBodies();
  return runs_;
}

// Entry i, which lay at wasOffset (wasLen bytes) in its run's body, now lies elsewhere: its run
// becomes the stretch before it, the entry, and the stretch after it.
void SealedList::splitRun(size_t i, size_t wasOffset, size_t wasLen) {
  size_t r = static_cast<size_t>(std::upper_bound(runStart_.begin(), runStart_.end(), i) - runStart_.begin()) - 1;
  const Segment run = runs_[r];
  size_t start = runStart_[r], end = r + 1 < runStart_.size() ? runStart_[r + 1] : entries_.size();
  const Entry& e = entries_[i];
  std::vector<Segment> parts;
  std::vector<size_t> starts;
  if (i > start) {
    parts.push_back({run.body, run.offset, wasOffset - run.offset});  // with the separator before i
    starts.push_back(start);
  }
  parts.push_back({bodies_[e.body], e.offset, e.len + (i + 1 < entries_.size() ? 1 : 0)});
  starts.push_back(i);
  if (i + 1 < end) {
    size_t from = wasOffset + wasLen + 1;
    parts.push_back({run.body, from, run.offset + run.len - from});
    starts.push_back(i + 1);
  }
  runs_.erase(runs_.begin() + static_cast<ptrdiff_t>(r));
  runs_.insert(runs_.begin() + static_cast<ptrdiff_t>(r), parts.begin(), parts.end());
  runStart_.erase(runStart_.begin() + static_cast<ptrdiff_t>(r));
  runStart_.insert(runStart_.begin() + static_cast<ptrdiff_t>(r), starts.begin(), starts.end());
}

// The list scattered over too many stretches becomes one body again, copied from the bodies it
// lies in.
void SealedList::rewriteWhole(char sep) {
  SealedBody::Builder whole;
  for (const auto& r : runs_) whole.copy(*r.body, r.offset, r.len);
  const char sepText[] = {sep, '\0'};
  whole.add(std::string_view(sepText, 1));
  bodies_ = {whole.finish()};
  size_t at = 0;
  for (Entry& e : entries_) {
    e.body = 0;
    e.offset = kept(at);
    at += e.len + 1;
  }
  makeRuns();
}

namespace {

struct KeptList {
  std::mutex mu;
  SealedList list;
};

// The list kept under key: one caller at a time uses it (under its mu); lists of keys no longer
// asked for are let go in time.
std::shared_ptr<KeptList> keptList(const std::string& key) {
  static std::mutex mu;
  static auto* lists = new std::map<std::string, std::shared_ptr<KeptList>>;  // used until the process ends
  std::lock_guard g(mu);
  // A list in use stays with its user when the others are let go.
  if (lists->size() >= 64 && !lists->contains(key)) lists->clear();
  auto& slot = (*lists)[key];
  if (slot == nullptr) slot = std::make_shared<KeptList>();
  return slot;
}

}  // namespace

std::vector<Segment> updateKeptList(const std::string& key, const std::vector<SealedList::Item>& items,
                                    char sep) {
  auto kept = keptList(key);
  std::lock_guard one(kept->mu);
  kept->list.source = {};
  return kept->list.update(items, sep);
}

std::optional<std::vector<Segment>> updateKeptList(const std::string& key, const ListingView& listing, char sep,
                                                   const SealedList::MakeBytes& makeBytes) {
  auto kept = keptList(key);
  std::lock_guard one(kept->mu);
  SealedList& list = kept->list;
  const SealedList::Source was = list.source, now = listing.now;
  std::optional<std::vector<Segment>> out;
  std::optional<std::vector<std::string>> ids;
  // Only a later state of the listing it mirrors can be told by its changes; the same state has
  // none.
  if (was.lineage != 0 && was.lineage == now.lineage) {
    if (was.gen == now.gen) ids.emplace();
    else if (was.gen < now.gen) ids = listing.changedSince(was.gen);
  }
  if (ids) {
    std::vector<SealedList::Change> changes;
    changes.reserve(ids->size());
    for (const auto& id : *ids) changes.push_back({id, listing.itemOf(id)});
    out = list.patch(changes, listing.before, sep, makeBytes);
  } else {
    auto items = listing.all();
    if (!items) return std::nullopt;
    if (makeBytes) {
      out = list.update(*items, sep, [&](size_t i, std::string& o) { return makeBytes((*items)[i], o); });
    } else {
      out = list.update(*items, sep);
    }
  }
  // A list whose bytes couldn't all be made is told by its items next time, not its changes.
  list.source = out ? now : SealedList::Source{};
  return out;
}

bool appendRevMember(const SealedList::Item& item, std::string& out) {
  json::appendQuoted(out, item.id);
  out += ':';
  json::appendQuoted(out, item.rev);
  return true;
}

void SplicedJson::splice(std::string_view bytes) {
  out.raw("");  // the separator before the value
  at.emplace_back(out.str().size(), bytes);
}

void SplicedJson::splice(std::vector<Segment> runs) {
  out.raw("");
  at.emplace_back(out.str().size(), std::move(runs));
}

void SplicedJson::addTo(SegmentedBody::Builder& doc) const {
  std::string_view text = out.str();
  size_t from = 0;
  for (const auto& [offset, piece] : at) {
    doc.add(text.substr(from, offset - from));
    std::visit([&](const auto& p) { doc.add(p); }, piece);
    from = offset;
  }
  doc.add(text.substr(from));
}

Status readChunks(int fd, int64_t offset, size_t len, const std::function<Status(std::string_view)>& put) {
  std::string chunk(std::min<size_t>(len, 1 << 16), '\0');
  while (len > 0) {
    ssize_t k = ::pread(fd, chunk.data(), std::min(len, chunk.size()), offset);
    if (k < 0 && errno == EINTR) continue;
    if (k == 0) return failMsg("answer file: shorter than its length");
    if (k < 0) return sysFailure("read");
    if (auto st = put(std::string_view(chunk.data(), static_cast<size_t>(k))); !st) return st;
    offset += k;
    len -= static_cast<size_t>(k);
  }
  return ok();
}

}  // namespace tessary::web
