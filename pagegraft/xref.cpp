// Finding and reading the cross-reference data: the startxref position, classic tables with
// their trailers, cross-reference streams, and the chain of older sections through /Prev.

#include <set>

#include <fmt/format.h>

#include "pagegraft/filters.h"
#include "pagegraft/reader.h"

namespace tessary::pagegraft {
namespace {

std::unexpected<Error> wrapped(const char* context, const Error& e) { return fail(Error::wrap(context, e)); }

bool toInt(const std::string& t, int64_t* out) { return parseInt(t, out); }

}  // namespace

Result<int64_t> PdfReader::findXref() {
  Lexer lx(data_, data_.size() > 1500 ? data_.size() - 1500 : 0);
  bool found = false;
  int64_t pos = 0;
  // The last startxref counts: an update appended to a small file leaves the older one
  // within reach too.
  for (;;) {
    auto t = lx.token();
    if (!t || t->empty()) break;
    if (*t != "startxref") continue;
    auto n = lx.token();
    if (!n) return wrapped("Failed to find startxref token", n.error());
    if (!toInt(*n, &pos)) return failMsg("Failed to convert xref position into integer: " + *n);
    found = true;
  }
  if (!found) return failMsg("Failed to find startxref token: there is none near the end of the file");
  return pos;
}

Status PdfReader::readXref(int64_t pos) {
  std::set<int64_t> seen;
  bool first = true;
  while (pos > 0 || first) {
    if (!seen.insert(pos).second)
      return failMsg(fmt::format("The cross-reference sections loop back to {}", pos));
    int64_t prev = 0;
    auto s = readXrefSection(pos, &prev);
    if (!s) return first ? s : wrapped("Failed to read prev xref", s.error());
    first = false;
    pos = prev;
  }
  return ok();
}

Status PdfReader::readXrefSection(int64_t pos, int64_t* prev) {
  if (pos < 0 || static_cast<uint64_t>(pos) >= data_.size()) {
    return failMsg(fmt::format("The cross-reference position {} is outside the file", pos));
  }
  Lexer lx(data_, static_cast<std::size_t>(pos));
  auto t = lx.token();
  if (!t) return std::unexpected(t.error());
  if (*t != "xref") return readXrefStream(lx, *t, prev);
  for (;;) {
    auto tok = lx.token();
    if (!tok) return std::unexpected(tok.error());
    if (*tok == "trailer") break;
    int64_t start = 0, count = 0;
    if (!toInt(*tok, &start)) return failMsg("Failed to convert start object to integer: " + *tok);
    auto c = lx.token();
    if (!c) return std::unexpected(c.error());
    if (!toInt(*c, &count)) return failMsg("Failed to convert num object to integer: " + *c);
    // Entries are read one by one; a count larger than the data runs out of tokens.
    for (int64_t k = 0; k < count; ++k) {
      int64_t off = 0, gen = 0;
      auto a = lx.token();
      if (!a) return std::unexpected(a.error());
      if (!toInt(*a, &off)) return failMsg("Failed to convert object position to integer: " + *a);
      auto g = lx.token();
      if (!g) return std::unexpected(g.error());
      if (!toInt(*g, &gen)) return failMsg("Failed to convert object generation to integer: " + *g);
      auto st = lx.token();
      if (!st) return std::unexpected(st.error());
      if (*st != "n" && *st != "f") return failMsg("Expected objStatus to be 'n' or 'f', got: " + *st);
      if (!known(start + k)) xref_[start + k][gen] = off;
    }
  }
  auto tt = lx.token();
  if (!tt) return std::unexpected(tt.error());
  auto trailer = lx.value(*tt);
  if (!trailer) return wrapped(("Failed to read value for token: " + *tt).c_str(), trailer.error());
  if (trailer->get("/Root") && !haveTrailer_) {
    trailer_ = *trailer;
    haveTrailer_ = true;
  }
  if (const Value* p = trailer->get("/Prev"); p && p->type == Kind::Numeric) *prev = p->i;
  return ok();
}

Status PdfReader::readXrefStream(Lexer& lx, const std::string& first, int64_t* prev) {
  auto decl = lx.value(first);
  if (!decl) return wrapped("Failed to read XRef stream", decl.error());
  if (decl->type != Kind::ObjDec) return failMsg("Expected xref to start with 'xref'.  Got: " + first);
  auto dt = lx.token();
  if (!dt) return wrapped("Failed to read XRef stream", dt.error());
  auto dict = lx.value(*dt);
  if (!dict) return wrapped("Failed to read XRef stream", dict.error());
  const Value* type = dict->get("/Type");
  if (!type || type->type != Kind::Token || type->str != "/XRef") return ok();
  bool predictor = false;
  if (const Value* dp = dict->get("/DecodeParms")) {
    predictor = true;
    int64_t columns = 0, pred = 0;
    if (const Value* c = dp->get("/Columns"); c && c->type == Kind::Numeric) columns = c->i;
    if (const Value* p = dp->get("/Predictor"); p && p->type == Kind::Numeric) pred = p->i;
    if (columns > 4 || pred > 12) {
      return failMsg("Unsupported /DecodeParms - only tested with /Columns <= 4 and /Predictor <= 12");
    }
  }
  int64_t obj = 0;
  if (const Value* idx = dict->get("/Index")) {
    if (idx->type != Kind::Array || idx->array.size() < 2)
      return failMsg("Index array does not contain 2 elements");
    obj = idx->array[0].i;  // only the first subsection is read
  }
  if (const Value* p = dict->get("/Prev"); p && p->type == Kind::Numeric) *prev = p->i;
  if (dict->get("/Root") && !haveTrailer_) {
    trailer_ = *dict;
    haveTrailer_ = true;
  }
  lx.skipWhitespace();
  auto st = lx.token();
  if (!st) return std::unexpected(st.error());
  if (*st != "stream") return failMsg("Expected next token to be: stream, got: " + *st);
  auto raw = streamData(lx, *dict);
  if (!raw) return std::unexpected(raw.error());
  auto end = lx.token();
  if (!end) return std::unexpected(end.error());
  if (*end != "endobj") return failMsg("Expected next token to be: endobj, got: " + *end);

  const Value* w = dict->get("/W");
  if (!w || w->type != Kind::Array || w->array.size() < 3)
    return failMsg("The cross-reference stream has no /W of three widths");
  int64_t w1 = w->array[0].i, w2 = w->array[1].i, w3 = w->array[2].i;
  if (w1 < 1 || w1 > 4 || w2 < 0 || w2 > 4 || w3 < 0 || w3 > 4) {
    return failMsg(fmt::format("Unsupported /W [{} {} {}] of a cross-reference stream", w1, w2, w3));
  }
  // Always inflated, whatever /Filter says.
  auto data = inflateZlib(*raw, false, inflateBudget_);
  if (!data) return std::unexpected(data.error());
  std::size_t fields = static_cast<std::size_t>(w1 + w2 + w3);
  std::size_t rowLen = fields + (predictor ? 1 : 0);
  if (data->size() % rowLen != 0)
    return failMsg("io.ReadFull error: the last row of the cross-reference stream is cut short");
  if (predictor) unpredictRows(*data, rowLen);
  for (std::size_t at = 0; at < data->size(); at += rowLen, ++obj) {
    const auto* row = reinterpret_cast<const unsigned char*>(data->data() + at + (predictor ? 1 : 0));
    auto field = [&](std::size_t from, int64_t width) {
      int64_t v = 0;
      for (int64_t b = 0; b < width; ++b) v = (v << 8) | row[from + static_cast<std::size_t>(b)];
      return v;
    };
    int type = row[0];
    int64_t f2 = field(1, w2), f3 = field(1 + static_cast<std::size_t>(w2), w3);
    if (known(obj)) continue;
    if (type == 1) {
      xref_[obj][f3] = f2;
    } else if (type == 2) {
      xrefStream_[obj] = {f2, f3};
    }
  }
  return ok();
}

// The bytes of a stream whose "stream" keyword the lexer has just read.
}  // namespace tessary::pagegraft
