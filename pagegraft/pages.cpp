// The page operations of PdfReader: boxes, resources, content and rotation, each looked up
// through the page's ancestors where the page itself lacks it.

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "pagegraft/filters.h"
#include "pagegraft/reader.h"

namespace tessary::pagegraft {
namespace {

// resolve() wraps an indirect object in a Kind::Object holder; this gives the value inside, and
// hands direct values and streams back as they are.
const Value& innerOf(const Value& v) { return v.type == Kind::Object && v.inner ? *v.inner : v; }

}  // namespace

// Walks from a page up through /Parent until a node has the key. The page tree's inner nodes
// come from the copies read with the page list: every page asks its parents for up to seven
// keys, and reading a parent again each time would cost as much as its /Kids, which grows with
// the pages. Refuses a /Parent chain that comes back on itself.
Result<std::shared_ptr<const Value>> PdfReader::findUp(const Value& page, std::string_view key,
                                                       const char* parentError) {
  // The pointer has no owner, so a result that is the page itself is valid only while the caller's
  // page lives.
  std::shared_ptr<const Value> node(std::shared_ptr<const Value>(), &page);  // not owned: the caller's
  std::set<int64_t> seen;
  if (page.id) seen.insert(page.id);
  for (int depth = 0;; ++depth) {
    if (node->get(key)) return node;
    const Value* parent = node->get("/Parent");
    // Reaching the top without the key is no error: the null pointer tells callers to use their
    // own default.
    if (!parent) return std::shared_ptr<const Value>();
    // A repeated object number ends a loop at once; the depth bound also limits a chain of direct
    // parents, which have no number to remember.
    if (depth > kMaxDepth || (parent->type == Kind::Reference && !seen.insert(parent->id).second)) {
      return failMsg(fmt::format("{}: the /Parent chain loops", parentError));
    }
    if (auto known = parent->type == Kind::Reference ? treeNodes_.find(parent->id) : treeNodes_.end();
        known != treeNodes_.end()) {
      node = known->second;
      continue;
    }
    // Only a parent that the page list didn't pass through is read here. parent points into *node,
    // so it must not be used once node is replaced.
    auto next = resolve(*parent);
    if (!next) return fail(Error::wrap(parentError, next.error()));
    node = std::make_shared<const Value>(std::move(*next));
  }
}

const std::vector<std::string>& PdfReader::boxNames() {
  static const std::vector<std::string> names = {"/MediaBox", "/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"};
  return names;
}

Result<BoxMeasures> PdfReader::pageBox(const Value& page, const std::string& name, double k) {
  auto node = findUp(page, name, "Could not resolve parent object");
  if (!node) return std::unexpected(node.error());
  // A box found nowhere up the chain is an empty result, not an error, and no other box stands in
  // for it.
  if (!*node) return BoxMeasures{};
  auto box = resolve(*(*node)->get(name));
  if (!box) return fail(Error::msg("Failed to resolve object"));
  const Value& a = innerOf(*box);
  if (a.type != Kind::Array || a.array.size() != 4 ||
      !std::all_of(a.array.begin(), a.array.end(), [](const Value& e) { return e.isNumber(); })) {
    return failMsg("Could not get page box");
  }
  double a0 = a.array[0].number(), a1 = a.array[1].number(), a2 = a.array[2].number(),
         a3 = a.array[3].number();
  // x, y, w and h are divided by k, which must not be 0; the four corner values stay in the file's
  // units and are sorted. [612 792 0 0] with k = 2 gives w = 306, h = 396, llx = 0 and urx = 612.
  return BoxMeasures{{"x", a0 / k},
                     {"y", a1 / k},
                     {"w", std::fabs(a0 - a2) / k},
                     {"h", std::fabs(a1 - a3) / k},
                     {"llx", std::min(a0, a2)},
                     {"lly", std::min(a1, a3)},
                     {"urx", std::max(a0, a2)},
                     {"ury", std::max(a1, a3)}};
}

// Page numbers start at 1, indexes into pages_ at 0. The result has an entry for each name in
// boxNames(), empty where neither the page nor an ancestor has that box; one malformed box fails
// the whole page.
Result<PageBoxes> PdfReader::pageBoxes(int pageNo, double k) {
  if (pageNo > pages()) return failMsg(fmt::format("Page {} does not exist?", pageNo));
  if (pageNo < 1) return failMsg(fmt::format("Page {} is not a page number", pageNo));
  PageBoxes boxes;
  for (const auto& name : boxNames()) {
    auto b = pageBox(pages_[static_cast<std::size_t>(pageNo - 1)], name, k);
    if (!b) return failMsg("Failed to get page box");
    boxes[name] = std::move(*b);
  }
  return boxes;
}

Result<std::map<int, PageBoxes>> PdfReader::allPageBoxes(double k) {
  std::map<int, PageBoxes> all;
  for (int p = 1; p <= pages(); ++p) {
    auto b = pageBoxes(p, k);
    if (!b) return fail(Error::wrap("Unable to get page box", b.error()));
    all[p] = std::move(*b);
  }
  return all;
}

Result<Value> PdfReader::pageResources(int pageNo) {
  if (pageNo > pages()) return failMsg(fmt::format("Page {} does not exist!!", pageNo));
  if (pageNo < 1) return failMsg(fmt::format("Page {} is not a page number", pageNo));
  auto node =
      findUp(pages_[static_cast<std::size_t>(pageNo - 1)], "/Resources", "Failed to resolve parent object");
  if (!node) return std::unexpected(node.error());
  if (!*node) return Value{};
  auto res = resolve(*(*node)->get("/Resources"));
  if (!res) return fail(Error::wrap("Failed to resolve resources object", res.error()));
  return innerOf(*res);
}

Result<std::string> PdfReader::rebuildContentStream(const Value& stream) {
  std::vector<std::string> filters;
  if (const Value* f = stream.get("/Filter")) {
    auto fv = resolve(*f);
    if (!fv) return fail(Error::wrap("Failed to resolve object", fv.error()));
    const Value& v = innerOf(*fv);
    if (v.type == Kind::Token) {
      filters.push_back(v.str);
    } else if (v.type == Kind::Array) {
      // An entry that isn't a name is kept as an empty string, so the loop below refuses it
      // instead of skipping a decoding step.
      for (const Value& e : v.array) filters.push_back(e.type == Kind::Token ? e.str : "");
    }
  }
  std::string data = stream.bytes;
  // Filters run in the order listed, each on the output of the one before: [/FlateDecode
  // /FlateDecode] inflates twice. With no filter the stored bytes come back unchanged.
  for (const auto& name : filters) {
    if (name != "/FlateDecode") return failMsg("Unspported filter: " + name);
    auto inflated = inflateZlib(data, true, inflateBudget_);
    if (!inflated) return std::unexpected(inflated.error());
    data = std::move(*inflated);
  }
  return data;
}

Status PdfReader::collectContent(const Value& v, std::string& out, int depth) {
  // resolve() remembers an object only while it is reading it, so a contents array that leads back
  // to itself isn't caught there; this bound ends that recursion.
  if (depth > kMaxDepth) return failMsg("Failed to get page content: nested too deeply");
  if (v.type == Kind::Array) {
    for (const Value& e : v.array) {
      if (auto s = collectContent(e, out, depth + 1); !s) return s;
    }
    return ok();
  }
  if (v.type != Kind::Reference) return ok();
  auto r = resolve(v);
  if (!r) return fail(Error::wrap("Failed to resolve object", r.error()));
  if (r->type == Kind::Stream) {
    auto data = rebuildContentStream(*r);
    if (!data) return fail(Error::wrap("Failed to rebuild content stream", data.error()));
    out += *data;
    return ok();
  }
  if (r->inner && r->inner->type == Kind::Array) return collectContent(*r->inner, out, depth + 1);
  return ok();
}

Result<std::string> PdfReader::content(int pageNo) {
  if (pageNo > pages()) return failMsg(fmt::format("Page {} does not exist.", pageNo));
  if (pageNo < 1) return failMsg(fmt::format("Page {} is not a page number", pageNo));
  // /Contents is taken from the page alone, not from its ancestors; a page without it gives an
  // empty string.
  const Value* c = pages_[static_cast<std::size_t>(pageNo - 1)].get("/Contents");
  std::string out;
  if (!c) return out;
  if (auto s = collectContent(*c, out, 0); !s)
    return fail(Error::wrap("Failed to get page content", s.error()));
  return out;
}

// The angle comes back as written, such as 450 or -90, and isn't checked to be a number, so the
// caller has to test and reduce it. With no /Rotate anywhere up the chain the result is a Numeric
// zero.
Result<Value> PdfReader::pageRotation(int pageNo) {
  if (pageNo > pages()) return failMsg(fmt::format("Page {} does not exist!!!!", pageNo));
  if (pageNo < 1) return failMsg(fmt::format("Page {} is not a page number", pageNo));
  auto node = findUp(pages_[static_cast<std::size_t>(pageNo - 1)], "/Rotate",
                     "Failed to get page rotation for parent");
  if (!node) return std::unexpected(node.error());
  Value zero;
  zero.type = Kind::Numeric;
  if (!*node) return zero;
  auto r = resolve(*(*node)->get("/Rotate"));
  if (!r) return failMsg("Failed to resolve rotate object");
  return innerOf(*r);
}

}  // namespace tessary::pagegraft
