#include "shared/web/sealed.h"

#include <gtest/gtest.h>

#include <map>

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
  EXPECT_EQ(second.size(), 5u) << "before, separator, the changed record, separator, after";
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
  EXPECT_LE(most, 130u);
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

// A segmented answer reaches the client whole over a plain connection (sent from the files), to a
// writer without a connection, with HEAD, and on the same keep-alive connection as the next answer.
TEST(SealedBodyTest, SegmentedAnswersWhole) {
  std::string big;
  for (int i = 0; big.size() < (3 << 20); ++i) big += "record " + std::to_string(i) + ";";
  std::vector<SealedList::Item> items;
  for (size_t at = 0; at < big.size(); at += 100000) items.push_back({std::to_string(at), "1", std::string_view(big).substr(at, 100000)});
  SealedList list;
  auto runs = list.update(items, '|');
  SegmentedBody::Builder b;
  b.add("[");
  b.add(runs);
  b.add("]\n");
  auto body = b.finish();
  std::string want = "[" + joined(runs) + "]\n";
  ASSERT_EQ(body->text(), want);
  ASSERT_GT(body->size(), size_t{1} << 20) << "large enough to be sent in stretches";
  auto small = SegmentedBody::Builder();
  small.add("tiny");
  auto tiny = small.finish();

  Router mux;
  auto answer = [](std::shared_ptr<const SegmentedBody> doc) {
    return [doc](ResponseWriter& w, Request&) {
      w.header().set("Content-Length", std::to_string(doc->size()));
      (void)doc->writeTo(w);
    };
  };
  mux.handle("/big", answer(body));
  mux.handle("/tiny", answer(tiny));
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

}  // namespace
}  // namespace tessary::web
