#include "shared/web/sealed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <thread>
#include <tuple>

#include "shared/web/recorder.h"
#include "shared/web/router.h"
#include "shared/web/testsupport.h"

namespace tessary::web {
namespace {

using testing::Conn;
using testing::LocalServer;
using testing::request;

std::string joined(const std::vector<Segment>& segs) {
  std::string out;
  for (const auto& s : segs) s.body->appendRange(out, s.offset, s.len);
  return out;
}
std::string joined(const std::optional<std::vector<Segment>>& segs) { return segs ? joined(*segs) : "<none>"; }

// An answer of a list's runs between "[" and close.
std::shared_ptr<const SegmentedBody> bracketed(const std::vector<Segment>& runs, std::string_view close) {
  SegmentedBody::Builder b;
  b.add("[");
  b.add(runs);
  b.add(close);
  return b.finish();
}

// A handler sending doc with its length declared.
Handler declared(std::shared_ptr<const SegmentedBody> doc) {
  return [doc](ResponseWriter& w, Request&) {
    w.header().set("Content-Length", std::to_string(doc->size()));
    (void)doc->writeTo(w);
  };
}

// Records by id with their revision; the list as the items of one answer.
struct Records {
  std::map<std::string, std::pair<std::string, std::string>> byID;  // rev, bytes
  std::vector<SealedList::Item> items() const {
    std::vector<SealedList::Item> out;
    for (const auto& [id, v] : byID) out.push_back({id, v.first, v.second});
    return out;
  }
  std::string expected() const {
    std::string out;
    for (const auto& [id, v] : byID) out += (out.empty() ? "" : ",") + v.second;
    return out;
  }
  void put(const std::string& id, int rev) {
    byID[id] = {std::to_string(rev), R"({"id":")" + id + R"(","rev":)" + std::to_string(rev) + "}"};
  }
};

// Whatever changes between two answers (revisions, records added, removed, many at once), the
// runs join to exactly the records of the new list; a change of a few records keeps the other
// records' bytes where they were, and a list scattered past the limit is written whole again.
TEST(SealedListTest, RunsAlwaysJoinToTheList) {
  Records recs;
  for (int i = 0; i < 300; ++i) recs.put("r" + std::to_string(1000 + i), 1);
  SealedList list;
  auto first = list.update(recs.items());
  ASSERT_EQ(joined(first), recs.expected());
  EXPECT_EQ(first.size(), 1u) << "a fresh list is one stretch";
  const SealedBody* whole = first.front().body.get();

  recs.put("r1100", 2);
  auto second = list.update(recs.items());
  EXPECT_EQ(joined(second), recs.expected());
  EXPECT_EQ(second.size(), 3u) << "before, the changed record, after (each with the separator after it)";
  EXPECT_EQ(second.front().body.get(), whole) << "the unchanged records are not written again";

  struct Step {
    const char* what;
    std::function<void(Records&)> change;
  };
  const Step steps[] = {
      {"nothing", [](Records&) {}},
      {"added in the middle", [](Records& r) { r.put("r1150a", 1); }},
      {"removed", [](Records& r) { r.byID.erase("r1200"); }},
      {"first and last", [](Records& r) {
         r.put("r1000", 3);
         r.put("r1299", 3);
       }},
      {"a new first", [](Records& r) { r.put("a", 1); }},
      {"bytes of another length, same revision",
       [](Records& r) { r.byID["r1001"].second = R"({"id":"r1001","longer":true})"; }},
  };
  for (const Step& s : steps) {
    s.change(recs);
    EXPECT_EQ(joined(list.update(recs.items())), recs.expected()) << s.what;
  }
  // One change after another scatters the list; past the limit it is one stretch again.
  size_t most = 0;
  for (int i = 0; i < 200; ++i) {
    recs.put("r" + std::to_string(1000 + (i * 7) % 300), 10 + i);
    auto runs = list.update(recs.items());
    ASSERT_EQ(joined(runs), recs.expected()) << i;
    most = std::max(most, runs.size());
  }
  EXPECT_LE(most, 65u);
  EXPECT_TRUE(list.update({}).empty());
}

TEST(SealedListTest, MadeBytesAskedOnlyForChangedItems) {
  std::vector<std::pair<std::string, std::string>> revs = {{"a", "1"}, {"b", "1"}, {"c", "1"}};
  SealedList list;
  std::vector<size_t> asked;
  auto run = [&] {
    std::vector<SealedList::Item> items;
    for (const auto& [id, rev] : revs) items.push_back({id, rev, {}});
    asked.clear();
    return joined(list.update(items, ',', [&](size_t i, std::string& out) {
      asked.push_back(i);
      out += '"' + revs[i].first + "\":\"" + revs[i].second + '"';
      return true;
    }));
  };
  EXPECT_EQ(run(), R"("a":"1","b":"1","c":"1")");
  EXPECT_EQ(asked.size(), 3u);
  revs[1].second = "2";
  EXPECT_EQ(run(), R"("a":"1","b":"2","c":"1")");
  EXPECT_EQ(asked, std::vector<size_t>{1});
  revs.insert(revs.begin(), {"0", "1"});
  EXPECT_EQ(run(), R"("0":"1","a":"1","b":"2","c":"1")");
  EXPECT_EQ(asked, std::vector<size_t>{0});
}

// An item is written anew exactly when its revision text differs, whatever form the text has
// (revisions of files are kept as numbers, others as text).
TEST(SealedListTest, ARevisionDiffersOnlyAsText) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"1734567890123456789-540", "1734567890123456789-540", false},
      {"1734567890123456789-540", "1734567890123456789-541", true},
      {"1734567890123456789-540", "1734567890123456790-540", true},
      {"1-05", "1-5", true},
      {"01-5", "1-5", true},
      {"0-0", "0-0", false},
      {"18446744073709551615-1", "18446744073709551615-1", false},
      {"18446744073709551616-1", "18446744073709551616-1", false},
      {"18446744073709551616-1", "18446744073709551617-1", true},
      {"-1-5", "-1-5", false},
      {"-1-5", "1-5", true},
      {"1-5", "1-5x", true},
      {"abc", "abc", false},
  };
  for (const auto& [was, now, rewritten] : cases) {
    SealedList list;
    std::string bytes = "old";
    auto run = [&](const char* rev) {
      std::vector<SealedList::Item> items = {{"a", rev, {}}};
      return joined(list.update(items, ',', [&](size_t, std::string& out) {
        out += bytes;
        return true;
      }));
    };
    ASSERT_EQ(run(was), "old");
    bytes = "new";
    EXPECT_EQ(run(now), rewritten ? "new" : "old") << was << " then " << now;
  }
}

bool before(std::string_view a, std::string_view b) { return a < b; }

// A list whose items' bytes are made on request asks only for the changed and new items, also
// when the changes scatter it past the limit and it is written whole again (the unchanged bytes
// come from the list itself), whether the items change in place or one is added each time; any
// entry's bytes can be had by its id.
TEST(SealedListTest, ScatteredListAsksOnlyForTheChangedItems) {
  for (bool adding : {false, true}) {
    std::map<std::string, int> revs;
    for (int i = 0; i < 300; ++i) revs["r" + std::to_string(1000 + i)] = 1;
    auto bytes = [&](const std::string& id) { return id + "=" + std::to_string(revs.at(id)); };
    SealedList list;
    std::vector<std::string> asked;
    auto update = [&] {
      std::vector<std::string> ids, revText;
      std::vector<SealedList::Item> items;
      for (const auto& [id, rev] : revs) ids.push_back(id), revText.push_back(std::to_string(rev));
      for (size_t i = 0; i < ids.size(); ++i) items.push_back({ids[i], revText[i], {}});
      asked.clear();
      return joined(list.update(items, ';', [&](size_t i, std::string& out) {
        asked.push_back(ids[i]);
        out += bytes(ids[i]);
        return true;
      }));
    };
    auto expected = [&] {
      std::string out;
      for (const auto& [id, rev] : revs) out += (out.empty() ? "" : ";") + bytes(id);
      return out;
    };
    ASSERT_EQ(update(), expected());
    for (int i = 0; i < 150; ++i) {
      std::string id = adding ? "r" + std::to_string(1000 + (i * 7) % 300) + "x" : "r" + std::to_string(1000 + (i * 7) % 300);
      revs[id] = 10 + i;
      ASSERT_EQ(update(), expected()) << adding << " " << i;
      ASSERT_EQ(asked, std::vector<std::string>{id}) << adding << " " << i;
    }
    EXPECT_EQ(list.bytesOf("r1005", before), bytes("r1005"));
    EXPECT_EQ(list.bytesOf("r1007x", before), adding ? std::optional(bytes("r1007x")) : std::nullopt);
  }
}

// Told only which ids changed, the list comes to exactly the records of the new list: records
// changed, added (first, middle, last), removed, named without a change, named and gone already;
// only the changed ones are written anew, and a list scattered past the limit is written whole.
TEST(SealedListTest, PatchedByTheChangedIdsAlone) {
  Records recs;
  for (int i = 0; i < 300; ++i) recs.put("r" + std::to_string(1000 + i), 1);
  SealedList list;
  ASSERT_EQ(joined(list.update(recs.items())), recs.expected());
  auto patch = [&](const std::vector<std::string>& ids) {
    std::vector<SealedList::Change> changes;
    for (const auto& id : ids) {
      auto it = recs.byID.find(id);
      if (it == recs.byID.end()) changes.push_back({id, std::nullopt});
      else changes.push_back({id, SealedList::Item{id, it->second.first, it->second.second}});
    }
    return *list.patch(changes, before, ',');  // its own bytes are always there
  };
  struct Step {
    const char* what;
    std::function<void(Records&)> change;
    std::vector<std::string> ids;
  };
  const Step steps[] = {
      {"one changed", [](Records& r) { r.put("r1100", 2); }, {"r1100"}},
      {"named, unchanged", [](Records&) {}, {"r1005"}},
      {"added in the middle", [](Records& r) { r.put("r1150a", 1); }, {"r1150a"}},
      {"removed", [](Records& r) { r.byID.erase("r1200"); }, {"r1200"}},
      {"gone already", [](Records&) {}, {"r9999"}},
      {"a new first and a new last", [](Records& r) {
         r.put("a", 1);
         r.put("z", 1);
       }, {"z", "a"}},
      {"the first removed, the last changed", [](Records& r) {
         r.byID.erase("a");
         r.put("z", 2);
       }, {"a", "z"}},
      // An id that changed with its record takes the old one's place.
      {"one id for another at its place", [](Records& r) {
         r.byID.erase("r1100");
         r.put("r1100b", 1);
       }, {"r1100", "r1100b"}},
      {"the first and the last for others", [](Records& r) {
         r.byID.erase("r1000");
         r.put("r0999", 1);
         r.byID.erase("z");
         r.put("zz", 1);
       }, {"zz", "r1000", "z", "r0999"}},
      {"two new ones where one went", [](Records& r) {
         r.byID.erase("r1100b");
         r.put("r1100a", 1);
         r.put("r1100c", 1);
       }, {"r1100b", "r1100c", "r1100a"}},
      {"one gone, another added elsewhere", [](Records& r) {
         r.byID.erase("r1150a");
         r.put("r1250b", 1);
       }, {"r1150a", "r1250b"}},
  };
  for (const Step& s : steps) {
    s.change(recs);
    EXPECT_EQ(joined(patch(s.ids)), recs.expected()) << s.what;
  }
  auto runs = patch({"r1001"});
  EXPECT_EQ(joined(runs), recs.expected());
  const SealedBody* whole = runs.front().body.get();
  recs.put("r1001", 5);
  runs = patch({"r1001"});
  EXPECT_EQ(runs.front().body.get(), whole) << "the records before the change are not written again";
  // One change after another scatters the list; past the limit it is one stretch again.
  size_t most = 0;
  for (int i = 0; i < 200; ++i) {
    std::string id = "r" + std::to_string(1000 + (i * 7) % 300);
    recs.put(id, 10 + i);
    runs = patch({id});
    ASSERT_EQ(joined(runs), recs.expected()) << i;
    most = std::max(most, runs.size());
  }
  EXPECT_LE(most, 65u);
  EXPECT_LT(runs.size(), 65u);

  // Bytes made by the caller are asked for the changed items alone.
  SealedList made;
  std::vector<std::string> asked;
  auto make = [&](const SealedList::Item& item, std::string& out) {
    asked.emplace_back(item.id);
    out += std::string(item.id) + "=" + std::string(item.rev);
    return true;
  };
  std::vector<SealedList::Item> items = {{"a", "1", {}}, {"b", "1", {}}, {"c", "1", {}}};
  made.update(items, ';', [&](size_t i, std::string& out) { return make(items[i], out); });
  asked.clear();
  auto got = made.patch({{"b", SealedList::Item{"b", "2", {}}}, {"c", SealedList::Item{"c", "1", {}}}}, before, ';', make);
  EXPECT_EQ(joined(got), "a=1;b=2;c=1");
  EXPECT_EQ(asked, std::vector<std::string>{"b"});
}

// Ids of any length come out as they went in, at and around the length an entry holds in place,
// while records added before them move them about and their revisions change.
TEST(SealedListTest, IdsOfEveryLengthKeptAlike) {
  Records recs;
  std::vector<std::string> ids;
  for (size_t n : {1, 14, 15, 16, 17, 40}) ids.push_back(std::string(n, 'm') + std::to_string(n));
  for (const auto& id : ids) recs.put(id, 1);
  SealedList list;
  ASSERT_EQ(joined(list.update(recs.items())), recs.expected());
  auto patch = [&](const std::string& id) {
    const auto& [rev, bytes] = recs.byID.at(id);
    return joined(*list.patch({{id, SealedList::Item{id, rev, bytes}}}, before, ','));
  };
  for (int i = 0; i < 100; ++i) {
    std::string added = "a" + std::to_string(100 + i);
    recs.put(added, 1);
    ASSERT_EQ(patch(added), recs.expected()) << added;
  }
  for (const auto& id : ids) {
    recs.put(id, 2);
    EXPECT_EQ(patch(id), recs.expected()) << id;
  }
  EXPECT_EQ(joined(list.update(recs.items())), recs.expected()) << "all found in step";
  recs.put(ids.back() + "0", 1);
  recs.byID.erase(ids.front());
  EXPECT_EQ(joined(list.update(recs.items())), recs.expected()) << "found by id";
}

// A kept list follows its listing by the changes only from an earlier state of the same
// lineage; another lineage, an older state or changes not known compare every item.
TEST(SealedListTest, KeptListPatchedOnlyFromItsOwnLineage) {
  std::map<std::string, std::string> revs = {{"a", "1"}, {"b", "1"}};
  int listed = 0;
  std::optional<std::vector<std::string>> known;
  bool canList = true;
  auto view = [&](uint64_t lineage, uint64_t gen) {
    ListingView v;
    v.now = {lineage, gen};
    v.changedSince = [&](uint64_t) { return known; };
    v.itemOf = [&](std::string_view id) -> std::optional<SealedList::Item> {
      auto it = revs.find(std::string(id));
      if (it == revs.end()) return std::nullopt;
      return SealedList::Item{it->first, it->second, it->second};
    };
    v.all = [&]() -> std::optional<std::vector<SealedList::Item>> {
      if (!canList) return std::nullopt;
      ++listed;
      std::vector<SealedList::Item> out;
      for (const auto& [id, rev] : revs) out.push_back({id, rev, rev});
      return out;
    };
    v.before = before;
    return v;
  };
  const std::string key = "lineage test";
  EXPECT_EQ(joined(*updateKeptList(key, view(1, 5))), "1,1");
  struct Step {
    const char* what;
    uint64_t lineage, gen;
    bool knownChanges, byChanges;
  };
  const Step steps[] = {
      {"a later state", 1, 6, true, true},
      {"changes not known", 1, 7, false, false},
      {"another lineage", 2, 8, true, false},
      {"an older state", 2, 3, true, false},
      {"not kept", 0, 9, true, false},
  };
  int n = 2;
  for (const Step& s : steps) {
    revs["a"] = std::to_string(n++);
    known = s.knownChanges ? std::optional(std::vector<std::string>{"a"}) : std::nullopt;
    int listedBefore = listed;
    EXPECT_EQ(joined(*updateKeptList(key, view(s.lineage, s.gen))), revs["a"] + ",1") << s.what;
    EXPECT_EQ(listed == listedBefore, s.byChanges) << s.what;
  }

  // Items that can't be had leave the kept list as it was: still patched from its own state.
  ASSERT_TRUE(updateKeptList(key, view(3, 10)));
  revs["a"] = "x";
  canList = false;
  EXPECT_FALSE(updateKeptList(key, view(4, 11))) << "another lineage, and no items";
  canList = true;
  known = std::vector<std::string>{"a"};
  int listedBefore = listed;
  EXPECT_EQ(joined(*updateKeptList(key, view(3, 12))), "x,1");
  EXPECT_EQ(listed, listedBefore) << "patched by the changes from the state it had";
}

// Bytes that can't be made fail the update and leave no half-made entry behind: in place, whole,
// by changes, and through a kept list, which is then brought up item by item.
TEST(SealedListTest, BytesNotMadeFailTheUpdate) {
  std::map<std::string, std::string> revs = {{"a", "1"}, {"b", "1"}, {"c", "1"}};
  std::string failing;  // the id whose bytes can't be had
  auto make = [&](const SealedList::Item& item, std::string& out) {
    if (item.id == failing) return false;
    out += std::string(item.id) + "=" + std::string(item.rev);
    return true;
  };
  auto items = [&] {
    std::vector<SealedList::Item> out;
    for (const auto& [id, rev] : revs) out.push_back({id, rev, {}});
    return out;
  };
  SealedList list;
  auto update = [&] {
    auto now = items();
    return joined(list.update(now, ';', [&](size_t i, std::string& out) { return make(now[i], out); }));
  };
  failing = "b";
  EXPECT_EQ(update(), "<none>") << "whole";
  failing.clear();
  EXPECT_EQ(update(), "a=1;b=1;c=1");
  revs["b"] = "2";
  failing = "b";
  EXPECT_EQ(update(), "<none>") << "in place";
  revs["d"] = "1";
  EXPECT_EQ(update(), "<none>") << "whole, with an item added";
  failing.clear();
  EXPECT_EQ(update(), "a=1;b=2;c=1;d=1");
  failing = "c";
  revs["c"] = "2";
  EXPECT_EQ(joined(list.patch({{"c", SealedList::Item{"c", "2", {}}}}, before, ';', make)), "<none>") << "by changes";
  failing.clear();
  EXPECT_EQ(joined(list.patch({{"c", SealedList::Item{"c", "2", {}}}}, before, ';', make)), "a=1;b=2;c=2;d=1");

  const std::string key = "bytes not made";
  int listed = 0;
  auto view = [&](uint64_t gen) {
    ListingView v;
    v.now = {1, gen};
    v.changedSince = [&](uint64_t) { return std::optional(std::vector<std::string>{"a"}); };
    v.itemOf = [&](std::string_view id) -> std::optional<SealedList::Item> {
      return SealedList::Item{id, revs.at(std::string(id)), {}};
    };
    v.all = [&]() -> std::optional<std::vector<SealedList::Item>> {
      ++listed;
      return items();
    };
    v.before = before;
    return v;
  };
  ASSERT_EQ(joined(updateKeptList(key, view(1), ';', make)), "a=1;b=2;c=2;d=1");
  revs["a"] = "2";
  failing = "a";
  EXPECT_EQ(joined(updateKeptList(key, view(2), ';', make)), "<none>");
  failing.clear();
  int listedBefore = listed;
  EXPECT_EQ(joined(updateKeptList(key, view(3), ';', make)), "a=2;b=2;c=2;d=1");
  EXPECT_EQ(listed, listedBefore + 1) << "item by item after a failure";
}

// A segmented answer reaches the client whole over a plain connection (sent from the files), to a
// writer without a connection, with HEAD, and on the same keep-alive connection as the next answer.
TEST(SealedBodyTest, SegmentedAnswersWhole) {
  std::string big;
  for (int i = 0; big.size() < (3 << 20); ++i) big += "record " + std::to_string(i) + ";";
  std::vector<std::string> ids;
  for (size_t at = 0; at < big.size(); at += 100000) ids.push_back(std::to_string(at));
  std::vector<SealedList::Item> items;
  for (size_t k = 0; k < ids.size(); ++k) items.push_back({ids[k], "1", std::string_view(big).substr(k * 100000, 100000)});
  SealedList list;
  auto runs = list.update(items, '|');
  // One record changed: a short stretch (copied into the answer's text) between long ones.
  items[3] = {items[3].id, "2", "changed"};
  runs = list.update(items, '|');
  ASSERT_EQ(runs.size(), 3u);
  auto body = bracketed(runs, "]\n");
  std::string want = "[" + joined(runs) + "]\n";
  ASSERT_EQ(body->text(), want);
  ASSERT_GT(body->size(), size_t{1} << 20) << "large enough to be sent in stretches";
  auto small = SegmentedBody::Builder();
  small.add("tiny");
  auto tiny = small.finish();

  Router mux;
  mux.handle("/big", declared(body));
  mux.handle("/tiny", declared(tiny));
  mux.handle("/undeclared", [body](ResponseWriter& w, Request&) { (void)body->writeTo(w); });
  LocalServer s(mux.handler());
  Conn c(s.port);
  for (const char* target : {"/big", "/tiny", "/undeclared", "/big"}) {
    auto a = c.roundTrip(request("GET", target));
    ASSERT_TRUE(a) << target;
    EXPECT_TRUE(a->body == (std::string(target) == "/tiny" ? "tiny" : want)) << target << ": " << a->body.size();
  }
  auto h = c.roundTrip(request("HEAD", "/big"), true);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->headers.get("Content-Length"), std::to_string(want.size()));
  auto next = c.roundTrip(request("GET", "/tiny"));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, "tiny") << "nothing of a body followed the HEAD answer";

  Request r = Request::make("GET", "/big");
  EXPECT_TRUE(serveInProcess(mux.handler(), r).body() == want);
}

// A record changed near the start, in the middle or near the end of a list leaves a short stretch
// of its file beside a long one (sent through the writer's buffer, the long one as a file): every
// answer comes whole and in order, also the next one on the same connection.
TEST(SealedBodyTest, ShortFileStretchesBesideLongOnesAnswerWhole) {
  std::string big;
  for (int i = 0; big.size() < (600 << 10); ++i) big += "row " + std::to_string(i) + ",";
  const size_t each = 8000;  // a few records make a short stretch, most of the list a long one
  std::vector<std::string> ids;
  for (size_t at = 0; at + each <= big.size(); at += each) ids.push_back(std::to_string(1000 + at / each));
  for (size_t changed : {size_t{2}, ids.size() / 2, ids.size() - 3}) {
    std::vector<SealedList::Item> items;
    for (size_t k = 0; k < ids.size(); ++k) items.push_back({ids[k], "1", std::string_view(big).substr(k * each, each)});
    SealedList list;
    (void)list.update(items, ',');
    items[changed] = {items[changed].id, "2", "changed"};
    auto runs = list.update(items, ',');
    ASSERT_EQ(runs.size(), 3u) << changed;
    auto body = bracketed(runs, "]");
    std::string want = "[" + joined(runs) + "]";
    ASSERT_NE(want.find(",changed,"), std::string::npos);
    Router mux;
    mux.handle("/list", declared(body));
    mux.handle("/tiny", [](ResponseWriter& w, Request&) { (void)w.write("tiny"); });
    LocalServer s(mux.handler());
    Conn c(s.port);
    auto a = c.roundTrip(request("GET", "/list"));
    ASSERT_TRUE(a) << changed;
    EXPECT_TRUE(a->body == want) << changed << ": " << a->body.size() << " of " << want.size();
    auto next = c.roundTrip(request("GET", "/tiny"));
    ASSERT_TRUE(next) << changed;
    EXPECT_EQ(next->body, "tiny") << changed;
  }
}

// A mid-sized answer is sent in its stretches the first time and from one sealed file once sent
// again: the same bytes to every client, also to the ones whose send overlaps the move. Its
// stretches are its own text (put together for one write), or runs of a list in a file and on the
// heap (one record changed; sent one after the other).
TEST(SealedBodyTest, MidSizedAnswerMovesToAFileOnItsSecondSendWithTheSameBytes) {
  std::string want;
  for (int i = 0; want.size() < (80 << 10); ++i) want += "\"o" + std::to_string(i) + "\":\"17-540\",";
  Records recs;
  for (int i = 0; i < 4000; ++i) recs.put("r" + std::to_string(10000 + i), 1);
  SealedList list;
  (void)list.update(recs.items());
  recs.put("r10000", 2);
  const auto runs = list.update(recs.items());
  ASSERT_EQ(runs.size(), 2u);
  const std::string wantList = "[" + recs.expected() + "]";
  Router mux;
  std::atomic<int> round{0};
  std::vector<std::shared_ptr<const SegmentedBody>> bodies(20);
  for (size_t i = 0; i < bodies.size(); ++i) {
    SegmentedBody::Builder builder;
    if (i % 2 == 0) {
      builder.add(want);
    } else {
      builder.add("[");
      builder.add(runs);
      builder.add("]");
    }
    bodies[i] = builder.finish();
    ASSERT_EQ(bodies[i]->size(), i % 2 == 0 ? want.size() : wantList.size());
    ASSERT_LT(bodies[i]->size(), size_t{1} << 20) << "mid-sized";
    ASSERT_GE(bodies[i]->size(), size_t{64} << 10) << "mid-sized";
  }
  mux.handle("/mid", [&](ResponseWriter& w, Request&) {
    auto doc = bodies[round.load()];
    w.header().set("Content-Length", std::to_string(doc->size()));
    (void)doc->writeTo(w);
  });
  LocalServer s(mux.handler());
  for (int r = 0; r < 20; ++r) {
    round = r;
    std::vector<std::thread> clients;
    std::atomic<int> wrong{0};
    for (int k = 0; k < 6; ++k) {
      clients.emplace_back([&] {
        Conn c(s.port);
        for (int i = 0; i < 4; ++i) {
          auto a = c.roundTrip(request("GET", "/mid"));
          if (!a || a->body != (r % 2 == 0 ? want : wantList)) ++wrong;
        }
      });
    }
    for (auto& t : clients) t.join();
    ASSERT_EQ(wrong.load(), 0) << "round " << r;
    EXPECT_EQ(bodies[r]->text(), r % 2 == 0 ? want : wantList);
  }
  Request in = Request::make("GET", "/mid");
  EXPECT_TRUE(serveInProcess(mux.handler(), in).body() == wantList);
}

}  // namespace
}  // namespace tessary::web
