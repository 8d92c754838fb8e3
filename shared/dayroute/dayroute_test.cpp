/*
 * Pins down three parts of the day's routing: how a technician's name becomes a lookup key and a
 * slug, how the dispatcher's saved orders are read from a JSON file, and how stops are put in
 * sequence. The saved orders are rewritten on disk between calls, so the lookups must not depend
 * on an earlier read. The sequence cases run through one loop that numbers the stops from 1,
 * builds a travel table on a line, and turns the returned indices back into ids.
 */
#include "shared/dayroute/dayroute.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace tessary::dayroute {
namespace {

using tessary::testing::writeFile;

// The key only trims and lower-cases, so punctuation stays and different names stay apart. The
// slug turns a run of other bytes into one "-": in "José Núñez" the é with the blank gives one and
// "úñ" gives one, hence "jos-n-ez".
TEST(TechNames, KeyAndSlug) {
  struct Case {
    std::string name, key, slug;
  } cases[] = {
      {"Bob Smith", "bob smith", "bob-smith"},
      {"  bob smith\t", "bob smith", "bob-smith"},
      {"Bob O'Neil Jr.", "bob o'neil jr.", "bob-o-neil-jr"},
      {"--Ana__Ruiz--", "--ana__ruiz--", "ana-ruiz"},
      {"!?.", "!?.", "tech"},
      {"", "", "tech"},
      {"José Núñez", "josé núñez", "jos-n-ez"},
      {"../../etc/passwd", "../../etc/passwd", "etc-passwd"},
      {std::string(100, 'A'), std::string(100, 'a'), std::string(60, 'a')},
      // The cut comes last: it may end on the "-" of a gap.
      {std::string(59, 'a') + " b", std::string(59, 'a') + " b", std::string(59, 'a') + "-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(techKey(c.name), c.key) << c.name;
    EXPECT_EQ(techSlug(c.name), c.slug) << c.name;
  }
}

TEST(DispRoutes, ReadOnEveryCall) {
  tessary::testing::TempDir tmp;
  const std::string dir = tmp.path().string();
  EXPECT_TRUE(loadDispRoutes(dir).empty()) << "missing file";
  EXPECT_FALSE(dispRouteFor(dir, "bob"));

  writeFile(tmp.path() / "zuriredu/routes.json",
            R"({"techs":{"bob":{"tech":"Bob","order":["a1","b2"],"by":"Dee","at":"2026-03-02T09:00:00-06:00"},
                "ann":{"tech":"Ann","order":[]},"cy":{"tech":"Cy","order":["c3",7]}}})");
  for (const char* name : {"bob", "  Bob ", "BOB"}) {
    auto d = dispRouteFor(dir, name);
    ASSERT_TRUE(d) << name;
    EXPECT_EQ(d->tech, "Bob");
    EXPECT_EQ(d->order, (std::vector<std::string>{"a1", "b2"}));
    EXPECT_EQ(d->by, "Dee");
    EXPECT_EQ(d->at, "2026-03-02T09:00:00-06:00");
  }
  // Ann still counts among the three entries loaded below; only the lookup treats her empty order
  // as no route.
  EXPECT_FALSE(dispRouteFor(dir, "Ann")) << "an empty order is none";
  EXPECT_FALSE(dispRouteFor(dir, "   ")) << "an empty key is none";
  EXPECT_FALSE(dispRouteFor(dir, "Zed"));
  ASSERT_TRUE(dispRouteFor(dir, "cy"));
  // The number 7 in the stored order is dropped and the string beside it survives, so one bad
  // element doesn't lose the route.
  EXPECT_EQ(dispRouteFor(dir, "cy")->order, (std::vector<std::string>{"c3"}));
  EXPECT_EQ(loadDispRoutes(dir).size(), 3u);

  // A change reaches the next call at once.
  writeFile(tmp.path() / "zuriredu/routes.json", R"({"techs":{"bob":{"tech":"Bob","order":["z9"]}}})");
  ASSERT_TRUE(dispRouteFor(dir, "bob"));
  EXPECT_EQ(dispRouteFor(dir, "bob")->order, (std::vector<std::string>{"z9"}));

  // In turn: cut-off JSON, a list at the top, a list where "techs" must be an object, and an empty
  // file. Each reads as no routes rather than an error.
  for (const char* broken : {"{\"techs\":", "[]", "{\"techs\":[]}", ""}) {
    writeFile(tmp.path() / "zuriredu/routes.json", broken);
    EXPECT_TRUE(loadDispRoutes(dir).empty()) << broken;
    EXPECT_FALSE(dispRouteFor(dir, "bob")) << broken;
  }
}

// Stops on a line: table index 0 is the start at x = 0, stop i at its x. Driving west costs 30 s
// more than driving east, so open paths have one best direction.
struct S {
  std::string id;
  double x;
  // In the cases below 1 is on site, 2 is driving to and 3 is an emergency; 0 is an ordinary stop.
  int rank;
};

// From x = 5 to x = 1 the cost is 60 * 4 + 30 = 270, and back it is 240. The table has one row
// more than there are stops, because of the start.
maps::Matrix lineTable(const std::vector<S>& stops) {
  std::vector<double> xs = {0};
  for (const auto& s : stops) xs.push_back(s.x);
  maps::Matrix t(xs.size(), std::vector<double>(xs.size(), 0));
  for (std::size_t i = 0; i < xs.size(); ++i)
    for (std::size_t j = 0; j < xs.size(); ++j)
      if (i != j) t[i][j] = 60 * std::abs(xs[j] - xs[i]) + (xs[j] < xs[i] ? 30 : 0);
  return t;
}

TEST(PlanSeq, Sequences) {
  struct Case {
    const char* name;
    std::vector<S> stops;
    std::vector<std::string> order;
    bool start;
    std::vector<std::string> want;
  } cases[] = {
      {"on site, then driving to, then the rest",
       {{"a", 5, 0}, {"b", 50, 2}, {"c", 60, 1}, {"d", 1, 0}},
       {},
       true,
       {"c", "b", "a", "d"}},
      {"two on site before driving to", {{"a", 1, 2}, {"b", 2, 1}, {"c", 3, 1}}, {}, true, {"b", "c", "a"}},
      {"dispatcher's order, free stops from its last",
       {{"a", 10, 0}, {"b", 2, 0}, {"c", 30, 0}, {"d", 12, 0}},
       {"c", "a"},
       true,
       {"c", "a", "d", "b"}},
      {"unlisted emergency first",
       {{"a", 10, 0}, {"e", 40, 3}, {"c", 30, 0}},
       {"c", "a"},
       true,
       {"e", "c", "a"}},
      {"listed emergency at its place",
       {{"a", 10, 0}, {"e", 40, 3}, {"c", 30, 0}},
       {"c", "e", "a"},
       true,
       {"c", "e", "a"}},
      {"no start: emergencies and free stops from the last placed",
       {{"e1", 10, 3}, {"e2", 0.5, 3}, {"e3", 3, 3}, {"f1", -5, 0}, {"f2", 11, 0}},
       {},
       false,
       {"e2", "e3", "e1", "f2", "f1"}},
      {"empty order",
       {{"a", 5, 0}, {"p", 50, 1}, {"e", 20, 3}, {"b", 40, 0}},
       {},
       true,
       {"p", "e", "a", "b"}},
      {"pinned stays pinned when listed", {{"a", 1, 0}, {"p", 30, 2}}, {"a", "p"}, true, {"p", "a"}},
      {"unknown ids ignored, first position counts",
       {{"a", 1, 0}, {"b", 2, 0}, {"c", 3, 0}},
       {"x", "b", "zz", "a", "b"},
       true,
       {"b", "a", "c"}},
      {"nothing", {}, {"a"}, true, {}},
  };
  // The expected orders follow from the costs. In the first case, from b at 50, a then d costs
  // 2730 + 270 = 3000, while d then a costs 2970 + 240 = 3210, so a comes first.
  for (const auto& c : cases) {
    std::vector<routeStop> stops;
    for (std::size_t i = 0; i < c.stops.size(); ++i)
      stops.push_back({static_cast<int>(i) + 1, c.stops[i].rank, c.stops[i].id});
    // Without a start the index is -1, though row 0 is still in the table. The emergencies at 0.5,
    // 3 and 10 then go east for 570 instead of west for 630.
    std::vector<int> seq = planSeq(stops, c.order, c.start ? 0 : -1, lineTable(c.stops));
    std::vector<std::string> got;
    // The indices returned are table indices, so 1 is taken off to reach the stop in the case.
    for (int idx : seq) got.push_back(c.stops[static_cast<std::size_t>(idx) - 1].id);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

}  // namespace
}  // namespace tessary::dayroute
