/*
 * Opens a PDF's bytes and turns object references into values. open() builds a reader and runs
 * read(), whose steps depend on each other in order: cross-reference data, the encryption check,
 * the catalog, then the page list that fills pages_ and treeNodes_. Objects are fetched through
 * resolve(), which looks in xref_ for a file offset or else in xrefStream_ for a place in an
 * object stream. Failures travel up as Results that gain context on the way, so a reader returned
 * by open() has its whole page list.
 */
#include "pagegraft/reader.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "pagegraft/filters.h"

namespace tessary::pagegraft {
namespace {

std::unexpected<Error> wrapped(const char* context, const Error& e) { return fail(Error::wrap(context, e)); }

bool toInt(const std::string& t, int64_t* out) { return parseInt(t, out); }

// Marks an object as being resolved for as long as the guard lives.
class ResolveGuard {
 public:
  ResolveGuard(std::set<int64_t>& set, int64_t id) : set_(set), id_(id) { set_.insert(id); }
  // resolve() returns from many places; the destructor takes the id out on each of them, so a
  // later lookup of the same object isn't mistaken for a loop.
  ~ResolveGuard() { set_.erase(id_); }
  ResolveGuard(const ResolveGuard&) = delete;
  ResolveGuard& operator=(const ResolveGuard&) = delete;

 private:
  std::set<int64_t>& set_;
  int64_t id_;
};

const Value& innerOf(const Value& v) { return v.type == Kind::Object && v.inner ? *v.inner : v; }

}  // namespace

// source must not be null. data_ is built from *source_ because the parameter has been moved from
// by then, which needs source_ declared before data_ in the class: members are initialized in
// declaration order.
PdfReader::PdfReader(std::shared_ptr<const std::string> source, std::string key)
    : source_(std::move(source)),
      data_(*source_),
      sourceKey_(std::move(key)),
      inflateBudget_(kMaxInflatedPerSource) {}

Result<std::unique_ptr<PdfReader>> PdfReader::open(std::shared_ptr<const std::string> source,
                                                   std::string sourceKey) {
  std::unique_ptr<PdfReader> r(new PdfReader(std::move(source), std::move(sourceKey)));
  if (auto s = r->read(); !s) {
    return fail(Error::wrap(
        "Failed to read pdf from stream",
        Error::wrap("Failed to initialize parser", Error::wrap("Failed to read pdf", s.error()))));
  }
  return r;
}

Status PdfReader::read() {
  auto pos = findXref();
  if (!pos) return wrapped("Failed to find xref position", pos.error());
  if (auto s = readXref(*pos); !s) return wrapped("Failed to read xref table", s.error());
  // Its strings and streams can't be read without the key, and would be copied as noise.
  if (encrypted_) {
    return failMsg(
        "This PDF is encrypted (protected by a password or permissions), so its pages can't be copied into "
        "another PDF; save it again without protection and use that copy.");
  }
  if (auto s = readRoot(); !s) return wrapped("Failed to read root", s.error());
  if (auto s = readPages(); !s) return wrapped("Failed to to read pages", s.error());
  return ok();
}

// ---- cross-reference data

Result<std::string> PdfReader::streamData(Lexer& lx, const Value& dict) {
  // lx must stand just after the stream keyword, and dict is the dictionary before it. A /Length
  // held in another object is read by resolve() with its own lexer, so lx doesn't move; a /Length
  // that refers to the stream itself is refused there as a loop.
  const Value* len = dict.get("/Length");
  if (!len) return failMsg("The stream has no /Length");
  Value length = *len;
  if (length.type == Kind::Reference) {
    auto r = resolve(length);
    if (!r) return wrapped("Failed to resolve length object of stream", r.error());
    length = innerOf(*r);
  }
  if (length.type != Kind::Numeric) return failMsg("The stream's /Length is not a number");
  lx.skipEndOfLine();
  // Checked against the bytes there are before anything is taken.
  if (length.i < 0 || static_cast<uint64_t>(length.i) > lx.left()) {
    return failMsg(
        fmt::format("Failed to read bytes from buffer: /Length {} passes the end of the file", length.i));
  }
  std::string bytes(lx.take(static_cast<std::size_t>(length.i)));
  // A wrong /Length that still fits the file normally shows up here, because the next token isn't
  // endstream. token() skips the line end before the keyword.
  auto t = lx.token();
  if (!t) return std::unexpected(t.error());
  if (*t != "endstream") return failMsg("Expected next token to be: endstream, got: " + *t);
  return bytes;
}

// ---- objects

Result<Value> PdfReader::resolve(const Value& v) {
  // Direct values pass through unchanged, so callers needn't know whether an entry is written in
  // place or as a reference.
  if (v.type != Kind::Reference) return v;
  // Only nested lookups meet this: a stream in object 5 whose /Length is 5 0 R calls resolve() for
  // 5 while 5 is still in resolving_.
  if (resolving_.contains(v.id)) return failMsg(fmt::format("Object {} refers back to itself", v.id));
  ResolveGuard guard(resolving_, v.id);
  auto it = xref_.find(v.id);
  if (it == xref_.end()) return resolveCompressed(v);
  int64_t offset = 0;
  if (auto g = it->second.find(v.gen); g != it->second.end()) offset = g->second;
  if (offset < 0 || static_cast<uint64_t>(offset) >= data_.size()) {
    return failMsg(fmt::format("Object {} lies outside the file", v.id));
  }
  Lexer lx(data_, static_cast<std::size_t>(offset));
  auto t = lx.token();
  if (!t) return std::unexpected(t.error());
  auto decl = lx.value(*t);
  if (!decl) return std::unexpected(decl.error());
  if (decl->type != Kind::ObjDec) {
    return failMsg(fmt::format("Expected type to be PDF_TYPE_OBJDEC, got: {}", static_cast<int>(decl->type)));
  }
  // An offset may lead to a well-formed object that is a different one; without these checks its
  // content would pass as the one asked for.
  if (decl->id != v.id)
    return failMsg(fmt::format("Object ID ({}) does not match ObjSpec ID ({})", decl->id, v.id));
  if (decl->gen != v.gen) return failMsg("Object Gen does not match ObjSpec Gen");
  auto vt = lx.token();
  if (!vt) return std::unexpected(vt.error());
  auto val = lx.value(*vt);
  if (!val) return std::unexpected(val.error());
  auto next = lx.token();
  if (!next) return std::unexpected(next.error());
  Value out;
  out.id = v.id;
  out.gen = v.gen;
  out.type = Kind::Object;
  if (*next == "stream") {
    auto bytes = streamData(lx, *val);
    if (!bytes) return std::unexpected(bytes.error());
    // For a stream, inner holds the dictionary and bytes the data as stored, still filtered;
    // whoever uses the data has to decode it.
    out.type = Kind::Stream;
    out.bytes = std::move(*bytes);
    next = lx.token();
    if (!next) return std::unexpected(next.error());
  }
  if (*next != "endobj") return failMsg("Expected next token to be: endobj, got: " + *next);
  out.inner = std::make_shared<Value>(std::move(*val));
  return out;
}

Result<Value> PdfReader::resolveCompressed(const Value& ref) {
  auto entry = xrefStream_.find(ref.id);
  if (entry == xrefStream_.end()) {
    return failMsg(fmt::format("Could not find object ID {} in xref stream or xref table.", ref.id));
  }
  // Each entry names the object stream and the object's index in it. The stream itself is fetched
  // through resolve(), so one that is listed as lying inside itself is caught by resolving_.
  auto [stmId, index] = entry->second;
  auto cached = objectStreams_.find(stmId);
  if (cached == objectStreams_.end()) {
    Value sref;
    sref.type = Kind::Reference;
    sref.id = stmId;
    auto stm = resolve(sref);
    if (!stm) return wrapped("Failed to resolve compressed object", stm.error());
    const Value* type = stm->get("/Type");
    if (!type) return failMsg("Could not determine compressed object type.");
    if (type->type != Kind::Token || type->str != "/ObjStm")
      return failMsg("Expected compressed object type to be /ObjStm");
    ObjectStream os;
    const Value* nv = stm->get("/N");
    const Value* fv = stm->get("/First");
    // A missing or non-integer /N becomes 0 and /First becomes -1, values that the range checks
    // below refuse.
    os.n = nv && nv->type == Kind::Numeric ? nv->i : 0;
    os.first = fv && fv->type == Kind::Numeric ? fv->i : -1;
    if (os.n < 1) return failMsg("No sub objects in compressed object");
    os.data = std::move(stm->bytes);
    if (const Value* f = stm->get("/Filter")) {
      std::string name = f->type == Kind::Token ? f->str : "";
      if (name != "/FlateDecode") return failMsg("Unsupported filter - expected /FlateDecode, got: " + name);
      auto inflated = inflateZlib(os.data, true, inflateBudget_);
      if (!inflated) return std::unexpected(inflated.error());
      os.data = std::move(*inflated);
    }
    // Kept: every object of the stream would otherwise inflate it again.
    cached = objectStreams_.emplace(stmId, std::move(os)).first;
  }
  const std::string& data = cached->second.data;
  int64_t n = cached->second.n, first = cached->second.first;
  if (first < 0 || static_cast<uint64_t>(first) > data.size())
    return failMsg("The object stream's /First is outside its data");
  if (index < 0 || index >= n)
    return failMsg(fmt::format("Object {} has no place in its object stream", ref.id));
  // The data opens with pairs of object number and offset, read up to the one wanted. With "11 0
  // 12 5 ", /First 10 and index 1, the loop ends with num = 12 and off = 5, and the value starts
  // at byte 10 + 5 = 15.
  Lexer pairs(data, 0);
  int64_t num = 0, off = 0;
  for (int64_t k = 0; k <= index; ++k) {
    for (int64_t* target : {&num, &off}) {
      auto t = pairs.token();
      if (!t) return wrapped("Failed to read token", t.error());
      if (!toInt(*t, target)) return failMsg("Failed to convert token into integer: " + *t);
    }
  }
  if (off < 0 || static_cast<uint64_t>(first + off) >= data.size()) {
    return failMsg(fmt::format("Object {} lies outside its object stream", ref.id));
  }
  Lexer lx(data, static_cast<std::size_t>(first + off));
  auto t = lx.token();
  if (!t) return std::unexpected(t.error());
  auto val = lx.value(*t);
  if (!val) return std::unexpected(val.error());
  Value out;
  out.type = Kind::Object;
  out.id = num;
  // Objects in an object stream have generation 0 by definition, and no obj or endobj around them.
  out.gen = 0;
  out.inner = std::make_shared<Value>(std::move(*val));
  return out;
}

// ---- root and page list

Status PdfReader::readRoot() {
  const Value* root = haveTrailer_ ? trailer_.get("/Root") : nullptr;
  if (!root) return failMsg("The PDF has no trailer with /Root");
  auto c = resolve(*root);
  if (!c) return wrapped("Failed to resolve root object", c.error());
  catalog_ = std::move(*c);
  return ok();
}

Status PdfReader::readPages() {
  const Value* p = catalog_.get("/Pages");
  if (!p) return failMsg("The catalog has no /Pages");
  auto pages = resolve(*p);
  if (!pages) return wrapped("Failed to resolve pages object", pages.error());
  const Value* kidsRef = pages->get("/Kids");
  if (!kidsRef) return failMsg("The page tree has no /Kids");
  auto kids = resolve(*kidsRef);
  if (!kids) return wrapped("Failed to resolve kids object", kids.error());
  const Value* countRef = pages->get("/Count");
  if (!countRef) return failMsg("Failed to get page count");
  auto count = resolve(*countRef);
  if (!count) return wrapped("Failed to get page count", count.error());
  if (innerOf(*count).type != Kind::Numeric)
    return failMsg("Failed to get page count: /Count is not a number");
  pageCount_ = innerOf(*count).i;
  // The leaves are collected first and only then compared with /Count, which is never
  // trusted to size anything.
  std::set<int64_t> seen;
  // The root counts as visited, so a kid that points back to it is refused. Its copy in treeNodes_
  // lets findUp() reach inherited entries without reading it again.
  if (p->type == Kind::Reference) {
    seen.insert(p->id);
    treeNodes_[p->id] = std::make_shared<const Value>(*pages);
  }
  if (auto s = readKids(*kids, 0, seen); !s) return s;
  // Three leaves under a /Count of 4 are refused; an empty /Kids with /Count 0 passes here and
  // leaves no pages.
  if (static_cast<int64_t>(pages_.size()) != pageCount_) {
    return failMsg(
        fmt::format("The page tree holds {} pages but its /Count is {}", pages_.size(), pageCount_));
  }
  return ok();
}

// Walks depth first in /Kids order, so page n ends up at pages_[n - 1]. seen is shared by the
// whole walk, not just the current branch, so a page referenced twice is refused as well as a
// loop.
Status PdfReader::readKids(const Value& kids, int depth, std::set<int64_t>& seen) {
  if (depth > kMaxDepth) return failMsg("The page tree is nested too deeply");
  const Value& list = innerOf(kids);
  if (list.type != Kind::Array) return failMsg("/Kids is not an array");
  for (const Value& kid : list.array) {
    if (kid.type == Kind::Reference && !seen.insert(kid.id).second) {
      return failMsg(fmt::format("The page tree comes back to object {}", kid.id));
    }
    auto node = resolve(kid);
    if (!node) return wrapped("Failed to resolve page/pages object", node.error());
    const Value* type = node->get("/Type");
    // t is a copy because type points into node, which the /Page branch moves away. A missing
    // /Type gives an empty t, which the last branch refuses.
    std::string t = type && type->type == Kind::Token ? type->str : "";
    if (t == "/Page") {
      pages_.push_back(std::move(*node));
    } else if (t == "/Pages") {
      if (kid.type == Kind::Reference) treeNodes_[kid.id] = std::make_shared<const Value>(*node);
      const Value* sub = node->get("/Kids");
      if (!sub) return failMsg("Failed to resolve kids: the node has no /Kids");
      auto subKids = resolve(*sub);
      if (!subKids) return wrapped("Failed to resolve kids", subKids.error());
      if (auto s = readKids(*subKids, depth + 1, seen); !s) return wrapped("Failed to read kids", s.error());
    } else {
      return failMsg(fmt::format("Unknown object type '{}'.  Expected: /Pages or /Page", t));
    }
  }
  return ok();
}

}  // namespace tessary::pagegraft
