// Finding and reading the cross-reference data: the startxref position, classic tables with
// their trailers, cross-reference streams, and the chain of older sections through /Prev.

#include <set>
#include <string_view>
#include <utility>
#include <vector>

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
    // An error from the lexer ends the scan just as the end of the data does, so a position found
    // before it still counts.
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

// Walks from the newest section to the oldest. Entries are kept as first met, so an object listed
// in use by a newer section isn't overwritten by an older one, and the sections must be read in
// this order.
Status PdfReader::readXref(int64_t pos) {
  std::set<int64_t> seen;
  bool first = true;
  // The first section is tried even at position 0. After that, 0 means the last section named no
  // /Prev, and a negative /Prev ends the chain as well.
  while (pos > 0 || first) {
    // A section at 900 with /Prev 400, whose own /Prev is 900, fails here on the third round
    // instead of looping forever.
    if (!seen.insert(pos).second)
      return failMsg(fmt::format("The cross-reference sections loop back to {}", pos));
    int64_t prev = 0;
    auto s = readXrefSection(pos, &prev);
    if (!s) return first ? s : wrapped("Failed to read prev xref", s.error());
    first = false;
    pos = prev;
  }
  // A free entry names an object only when no section lists it in use: the compressed objects of
  // a hybrid file are free in its table and found through /XRefStm.
  for (const auto& [id, entry] : free_) {
    if (!known(id)) xref_[id][entry.first] = entry.second;
  }
  return ok();
}

// Leaves *prev alone when the section has no numeric /Prev, so the caller sets it to 0 beforehand.
// A position equal to the data size is refused too, as no byte is there.
Status PdfReader::readXrefSection(int64_t pos, int64_t* prev) {
  if (pos < 0 || static_cast<uint64_t>(pos) >= data_.size()) {
    return failMsg(fmt::format("The cross-reference position {} is outside the file", pos));
  }
  Lexer lx(data_, static_cast<std::size_t>(pos));
  auto t = lx.token();
  if (!t) return std::unexpected(t.error());
  if (*t != "xref") return readXrefStream(lx, *t, prev);
  // Each subsection is a start and a count, then that many triples. After "3 2", the triples "16 0
  // n" and "95 0 n" put object 3 at 16 and object 4 at 95, both of generation 0.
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
      // Skipped only after all three tokens are taken, or the next entry would be read from the
      // middle of this one.
      if (known(start + k)) continue;
      if (*st == "n") {
        xref_[start + k][gen] = off;
      } else {
        // Held aside until readXref has been through the whole chain; try_emplace keeps the free
        // entry met first, which is the newest.
        free_.try_emplace(start + k, gen, off);
      }
    }
  }
  auto tt = lx.token();
  if (!tt) return std::unexpected(tt.error());
  auto trailer = lx.value(*tt);
  if (!trailer) return wrapped(("Failed to read value for token: " + *tt).c_str(), trailer.error());
  // The newest section with a /Root supplies the trailer; older ones still add their entries and
  // /Prev.
  if (trailer->get("/Root") && !haveTrailer_) {
    trailer_ = *trailer;
    haveTrailer_ = true;
  }
  if (trailer->get("/Encrypt")) encrypted_ = true;
  if (const Value* p = trailer->get("/Prev"); p && p->type == Kind::Numeric) *prev = p->i;
  // A hybrid file: the objects this table leaves out (those in object streams) are listed in a
  // cross-reference stream of the same section, read after the table and before older sections.
  if (const Value* stm = trailer->get("/XRefStm"); stm && stm->type == Kind::Numeric) {
    if (stm->i < 0 || static_cast<uint64_t>(stm->i) >= data_.size())
      return failMsg(fmt::format("The /XRefStm position {} is outside the file", stm->i));
    Lexer sx(data_, static_cast<std::size_t>(stm->i));
    auto t = sx.token();
    if (!t) return wrapped("Failed to read the /XRefStm cross-reference stream", t.error());
    if (auto r = readXrefStream(sx, *t, nullptr); !r)
      return wrapped("Failed to read the /XRefStm cross-reference stream", r.error());
  }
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
  // An object of another type adds no entries and is no error; *prev stays as it was, so a chain
  // that reaches it ends here.
  if (!type || type->type != Kind::Token || type->str != "/XRef") return ok();

  const Value* w = dict->get("/W");
  if (!w || w->type != Kind::Array || w->array.size() < 3)
    return failMsg("The cross-reference stream has no /W of three widths");
  int64_t w1 = w->array[0].i, w2 = w->array[1].i, w3 = w->array[2].i;
  // At least one type byte is required, so rowLen is 1 to 12 and can be divided by. Four bytes a
  // field keep each value below 2^32, well inside int64_t.
  if (w1 < 1 || w1 > 4 || w2 < 0 || w2 > 4 || w3 < 0 || w3 > 4) {
    return failMsg(fmt::format("Unsupported /W [{} {} {}] of a cross-reference stream", w1, w2, w3));
  }
  // The row length comes from /W; /Columns, when given, must agree with it.
  auto rowLen = static_cast<std::size_t>(w1 + w2 + w3);
  bool png = false;
  if (const Value* dp = dict->get("/DecodeParms")) {
    // Predictor 1, also assumed when the key is missing, means plain rows; 10 to 15 are the PNG
    // predictors. /Columns and the two keys below are checked only for PNG, where they must
    // describe rowLen samples of one byte.
    int64_t pred = 1;
    if (const Value* p = dp->get("/Predictor"); p && p->type == Kind::Numeric) pred = p->i;
    if (pred != 1 && (pred < 10 || pred > 15)) {
      return failMsg(
          fmt::format("Unsupported /DecodeParms - /Predictor {} of a cross-reference stream", pred));
    }
    png = pred >= 10;
    const Value* c = dp->get("/Columns");
    if (png && c && (c->type != Kind::Numeric || c->i != static_cast<int64_t>(rowLen))) {
      return failMsg(
          fmt::format("Unsupported /DecodeParms - /Columns {} doesn't match the {} bytes of a row by /W",
                      c->type == Kind::Numeric ? std::to_string(c->i) : c->str, rowLen));
    }
    for (const char* key : {"/Colors", "/BitsPerComponent"}) {
      const Value* v = dp->get(key);
      int64_t want = std::string_view(key) == "/Colors" ? 1 : 8;
      if (png && v && (v->type != Kind::Numeric || v->i != want))
        return failMsg(fmt::format("Unsupported /DecodeParms - {} of a cross-reference stream", key));
    }
  }
  // /Index: pairs of first object number and count, one subsection after the other.
  std::vector<std::pair<int64_t, int64_t>> sections;
  if (const Value* idx = dict->get("/Index")) {
    if (idx->type != Kind::Array || idx->array.size() < 2)
      return failMsg("Index array does not contain 2 elements");
    if (idx->array.size() % 2 != 0) return failMsg("The /Index array holds an odd number of elements");
    // /Index [0 3 10 2] gives the pairs (0, 3) and (10, 2): the first three rows are objects 0 to
    // 2, the next two are 10 and 11.
    for (std::size_t k = 0; k < idx->array.size(); k += 2) {
      const Value &start = idx->array[k], &count = idx->array[k + 1];
      if (start.type != Kind::Numeric || count.type != Kind::Numeric || start.i < 0 || count.i < 0)
        return failMsg("The /Index array holds something other than object numbers and counts");
      sections.emplace_back(start.i, count.i);
    }
  }
  if (dict->get("/Encrypt")) encrypted_ = true;
  // The stream of a hybrid file's /XRefStm (no prev) only adds entries to its section.
  if (prev) {
    if (const Value* p = dict->get("/Prev"); p && p->type == Kind::Numeric) *prev = p->i;
    if (dict->get("/Root") && !haveTrailer_) {
      trailer_ = *dict;
      haveTrailer_ = true;
    }
  }
  lx.skipWhitespace();
  auto st = lx.token();
  if (!st) return std::unexpected(st.error());
  if (*st != "stream") return failMsg("Expected next token to be: stream, got: " + *st);
  // streamData has to start right behind the stream keyword, and must also take endstream, since
  // the next token is checked against endobj.
  auto raw = streamData(lx, *dict);
  if (!raw) return std::unexpected(raw.error());
  auto end = lx.token();
  if (!end) return std::unexpected(end.error());
  if (*end != "endobj") return failMsg("Expected next token to be: endobj, got: " + *end);

  // Always inflated, whatever /Filter says.
  auto data = inflateZlib(*raw, false, inflateBudget_);
  if (!data) return std::unexpected(data.error());
  // PNG rows carry one extra filter byte in front, on top of the rowLen bytes. Plain data must
  // divide evenly: with 5-byte rows, 23 bytes leave 3 over and are refused.
  if (png) {
    auto rows = unpredictPng(*data, rowLen);
    if (!rows) return std::unexpected(rows.error());
    data = std::move(rows);
  } else if (data->size() % rowLen != 0) {
    return failMsg("io.ReadFull error: the last row of the cross-reference stream is cut short");
  }
  std::size_t rows = data->size() / rowLen;
  // Without /Index the rows are numbered from object 0.
  if (sections.empty()) sections.emplace_back(0, static_cast<int64_t>(rows));
  uint64_t listed = 0;
  for (const auto& [start, count] : sections) listed += static_cast<uint64_t>(count);
  // Rows beyond those listed are ignored, but too few are refused before decoding, as the loop
  // below would run past the data.
  if (listed > rows) {
    return failMsg(
        fmt::format("The cross-reference stream has {} rows but its /Index lists {} objects", rows, listed));
  }
  std::size_t at = 0;
  for (const auto& [start, count] : sections) {
    for (int64_t k = 0; k < count; ++k, at += rowLen) {
      const auto* row = reinterpret_cast<const unsigned char*>(data->data() + at);
      // Big-endian: the bytes 01 2C give 1 * 256 + 44 = 300, and a width of 0 gives 0. The
      // unsigned row type keeps a byte such as 0xFF from turning negative.
      auto field = [&](std::size_t from, int64_t width) {
        int64_t v = 0;
        for (int64_t b = 0; b < width; ++b) v = (v << 8) | row[from + static_cast<std::size_t>(b)];
        return v;
      };
      int64_t obj = start + k;
      int64_t kind = field(0, w1), f2 = field(static_cast<std::size_t>(w1), w2),
              f3 = field(static_cast<std::size_t>(w1 + w2), w3);
      if (known(obj)) continue;
      // Kind 1 is an object at offset f2 with generation f3; kind 2 sits in object stream f2 at
      // index f3. Under /W [1 2 1] the row 01 01 2C 00 is offset 300, generation 0. Other kinds,
      // free entries among them, add nothing.
      if (kind == 1) {
        xref_[obj][f3] = f2;
      } else if (kind == 2) {
        xrefStream_[obj] = {f2, f3};
      }
    }
  }
  return ok();
}

// The bytes of a stream whose "stream" keyword the lexer has just read.
}  // namespace tessary::pagegraft
