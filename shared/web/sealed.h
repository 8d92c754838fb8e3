#pragma once
// An answer body written once into a sealed memory file. Its pages can't change any more, so a
// plain connection sends them straight from the kernel (as a static file server sends a file),
// and the polls that get the same answer share one copy, outside the heap. Where the system
// refuses such a file, the body is kept as text instead and answers the same.

#include <sys/uio.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/keptrev.h"
#include "shared/core/smalltext.h"
#include "shared/json/json.h"
#include "shared/web/response.h"

namespace tessary::web {

class SealedBody {
 public:
  // Gathers pieces in order; each must stay valid until finish.
  class Builder {
   public:
    Builder();
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    void add(std::string_view piece);
    // len bytes of from, from offset on, copied through a small buffer.
    void copy(const SealedBody& from, size_t offset, size_t len);
    // The body made of every piece added.
    std::shared_ptr<const SealedBody> finish();

   private:
    Status flush();
    void toText();
    int fd_ = -1;
    size_t size_ = 0;
    std::vector<iovec> pending_;
    std::string text_;  // the body so far once the file was refused
  };

  // A body of one text.
  static std::shared_ptr<const SealedBody> of(std::string_view text);
  // A body of one text kept as it is, on the heap.
  static std::shared_ptr<const SealedBody> ofText(std::string text);
  // The same body in a sealed file: b itself when it is one already or the file is refused.
  static std::shared_ptr<const SealedBody> inFile(const std::shared_ptr<const SealedBody>& b);

  ~SealedBody();
  SealedBody(const SealedBody&) = delete;
  SealedBody& operator=(const SealedBody&) = delete;

  size_t size() const { return size_; }
  // The whole body read back (for callers that want it as text).
  std::string text() const;
  // Writes the body, or len bytes of it from offset, as the answer's bytes.
  Status writeTo(ResponseWriter& w) const { return writeRange(w, 0, size_); }
  Status writeRange(ResponseWriter& w, size_t offset, size_t len) const;
  // Appends len bytes from offset to out.
  void appendRange(std::string& out, size_t offset, size_t len) const;

 private:
  SealedBody(int fd, size_t size, std::string text) : fd_(fd), size_(size), text_(std::move(text)) {}
  int fd_;  // -1: the body is text_
  size_t size_;
  std::string text_;
};

// A stretch of a sealed body.
struct Segment {
  std::shared_ptr<const SealedBody> body;
  size_t offset = 0, len = 0;
};

// An answer made of stretches of sealed bodies, sent one after the other: an answer that differs
// from the last one in a few places shares the unchanged stretches instead of copying them. A
// small answer is kept as one text instead: one write sends it with its header, straight from the
// text. From 64 KiB on, its stretches are
// copied into one sealed file when it is sent a second time: an answer polled again and again is
// then sent from the kernel's pages in one piece, while one made for a single poll (after each
// change) is copied nowhere.
class SegmentedBody : public std::enable_shared_from_this<SegmentedBody> {
 public:
  class Builder {
   public:
    // Text of this answer's own (copied).
    void add(std::string_view text);
    void add(const std::vector<Segment>& segments);
    std::shared_ptr<const SegmentedBody> finish();

   private:
    std::string text_;           // this answer's own text, short stretches copied in included
    std::vector<Segment> segs_;  // a null body: a stretch of text_
  };

  size_t size() const { return size_; }
  std::string text() const;
  Status writeTo(ResponseWriter& w) const;

 private:
  std::shared_ptr<const SealedBody> oneBody() const;

  std::vector<Segment> segs_;  // empty when the answer is small_ or one body
  std::string small_;
  size_t size_ = 0;
  // The answer as one sealed body from its second send on; else null.
  mutable std::atomic<std::shared_ptr<const SealedBody>> one_;
  bool oneOnSecond_ = false;  // made so when sent a second time
  mutable std::atomic<bool> sent_{false};
  mutable std::mutex sealing_;
  mutable bool sealTried_ = false;  // under sealing_
};

// Records (an id, a revision, the bytes) joined by a separator, kept in sealed bodies from one
// answer to the next: when the list changed in a few records, only those are written anew and the
// unchanged runs are shared. Not for use from two threads at once.
class SealedList {
 public:
  struct Item {
    std::string_view id, rev, bytes;
  };
  // The items joined by sep, in the given order, as stretches of sealed bodies.
  std::vector<Segment> update(const std::vector<Item>& items, char sep = ',');
  // The same where an item's bytes are made by bytesOf(i, out) (appending to out), asked only
  // for the items whose revision moved on or that are new. bytesOf returns false when they can't
  // be had: nullopt then, the list left as it was.
  using BytesOf = std::function<bool(size_t, std::string&)>;
  std::optional<std::vector<Segment>> update(const std::vector<Item>& items, char sep, const BytesOf& bytesOf);

  // One id whose item may have changed since the last update: its item now, none when it is gone.
  struct Change {
    std::string_view id;
    std::optional<Item> now;
  };
  // The order of the ids in the list (a strict "less").
  using Before = bool (*)(std::string_view, std::string_view);
  // An item's bytes appended to out; false when they can't be had.
  using MakeBytes = std::function<bool(const Item&, std::string&)>;
  // The list brought up to date by the changes alone, at a cost in proportion to them: each id
  // is found by binary search (the list is in the order before gives) and its entry changed,
  // added or removed there; every other entry stays as it is. makeBytes empty: the items' bytes.
  // nullopt, the list left as it was, when makeBytes couldn't make an item's.
  std::optional<std::vector<Segment>> patch(const std::vector<Change>& changes, Before before, char sep,
                                            const MakeBytes& makeBytes = {});

  // The bytes of the entry id in a list kept in the order before gives; nullopt when it has none.
  std::optional<std::string> bytesOf(std::string_view id, Before before) const;

  // What the entries mirror, as their user marks it (a listing's lineage and change number), so
  // that the next update can ask the source what changed since; lineage 0: nothing known.
  struct Source {
    uint64_t lineage = 0, gen = 0;
  };
  Source source;

 private:
  // The list has tens of thousands of entries in each of a few answers: they are kept small, their
  // bodies named by their place in bodies_.
  struct Entry {
    SmallText<16> id;
    KeptRev rev;
    // The bytes (a separator follows them in the body): a body and a record are under 4 GiB (kept).
    uint32_t offset = 0, len = 0;
    uint32_t body = 0;
  };
  // What updateInPlace did: nothing (the list differs otherwise), the update, or nothing because
  // bytesOf failed.
  enum class InPlace { No, Done, Failed };
  // Whether the entry's bytes are these.
  bool holds(const Entry& e, std::string_view bytes) const;
  InPlace updateInPlace(const std::vector<Item>& items, char sep, const BytesOf& bytesOf);
  void makeRuns();
  void splitRun(size_t i, size_t wasOffset, size_t wasLen);
  void rewriteWhole(char sep);
  static uint32_t kept(size_t n);
  // The place of a new body in bodies_; the places no run uses any more are let go.
  uint32_t place(std::shared_ptr<const SealedBody> body);
  void dropUnusedBodies();

  std::vector<Entry> entries_;
  // The bodies the entries lie in, by place; null: a place free again. Each is in a run too.
  std::vector<std::shared_ptr<const SealedBody>> bodies_;
  std::vector<Segment> runs_;     // of entries_
  std::vector<size_t> runStart_;  // the first entry of each run

};

// The SealedList kept under key (one per folder and kind of answer) brought up to items: one
// caller at a time updates a list; lists of keys no longer asked for are let go in time.
std::vector<Segment> updateKeptList(const std::string& key, const std::vector<SealedList::Item>& items,
                                    char sep = ',');

// A listing as the kept list under key sees it: what it is current at, the ids that may have
// changed since an earlier change number of the same lineage (nullopt: not known), an id's item
// now, and every item in the list's order (nullopt: they can't be had).
struct ListingView {
  SealedList::Source now;
  std::function<std::optional<std::vector<std::string>>(uint64_t since)> changedSince;
  std::function<std::optional<SealedList::Item>(std::string_view id)> itemOf;
  std::function<std::optional<std::vector<SealedList::Item>>()> all;
  SealedList::Before before;
};
// The SealedList kept under key brought up to the listing: by its changes alone when the list
// mirrors an earlier state of the same lineage and they are known, else item by item. nullopt,
// the kept list left as it was, when the items were asked for and can't be had; nullopt too when
// makeBytes couldn't make an item's bytes, and the list is then brought up item by item next time.
std::optional<std::vector<Segment>> updateKeptList(const std::string& key, const ListingView& listing,
                                                   char sep = ',', const SealedList::MakeBytes& makeBytes = {});

// An item as a member of a JSON map of revisions by id ("id":"rev"): the bytes of such a list.
bool appendRevMember(const SealedList::Item& item, std::string& out);

// A JSON document written with a json::Writer, with stored bytes spliced in unchanged where
// noted: a file's bytes as read, or a list as runs of sealed bodies.
struct SplicedJson {
  json::Writer out;
  // What goes before out's offset.
  std::vector<std::pair<size_t, std::variant<std::string_view, std::vector<Segment>>>> at;

  // Each is one value where the writer expects one.
  void splice(std::string_view bytes);
  void splice(std::vector<Segment> runs);
  void addTo(SegmentedBody::Builder& doc) const;
};

// Reads len bytes of fd from offset in pieces of at most 64 KiB and hands each to put, stopping at
// the first failure: for writers that can't send a file as it is.
Status readChunks(int fd, int64_t offset, size_t len, const std::function<Status(std::string_view)>& put);

}  // namespace tessary::web
