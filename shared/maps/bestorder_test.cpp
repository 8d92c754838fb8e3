#include "shared/maps/bestorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace tessary::maps {
namespace {

Matrix square(std::size_t n, double v) { return Matrix(n, std::vector<double>(n, v)); }

std::vector<int> iota(int from, int count) {
  std::vector<int> v(static_cast<std::size_t>(count));
  std::iota(v.begin(), v.end(), from);
  return v;
}

// The least cost over every permutation.
double bruteForce(int start, std::vector<int> stops, const Matrix& secs) {
  std::sort(stops.begin(), stops.end());
  double best = std::numeric_limits<double>::infinity();
  do best = std::min(best, pathCost(start, stops, secs));
  while (std::next_permutation(stops.begin(), stops.end()));
  return best;
}

bool samePoints(std::vector<int> a, std::vector<int> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

TEST(BestOrder, MatchesBruteForceOnRandomAsymmetricTables) {
  std::mt19937 rng(20261218);
  std::uniform_real_distribution<double> secs(30, 3600);
  for (int n = 0; n <= 8; ++n) {
    for (bool withStart : {false, true}) {
      for (int round = 0; round < 40; ++round) {
        // Points 0..n; the stops are a shuffled subset so that indices are not simply 0..n-1.
        const int size = n + 2;
        Matrix t = square(static_cast<std::size_t>(size), 0);
        for (auto& row : t)
          for (auto& cell : row) cell = secs(rng);
        std::vector<int> points = iota(0, size);
        std::shuffle(points.begin(), points.end(), rng);
        int start = withStart ? points.back() : -1;
        std::vector<int> stops(points.begin(), points.begin() + n);
        std::vector<int> given = stops;
        std::vector<int> got = bestOrder(start, stops, t);
        ASSERT_EQ(stops, given) << "the input list is left alone";
        ASSERT_TRUE(samePoints(got, stops)) << "n=" << n;
        if (n == 0) continue;
        EXPECT_NEAR(pathCost(start, got, t), bruteForce(start, stops, t), 1e-6)
            << "n=" << n << " start=" << start << " round=" << round;
      }
    }
  }
}

TEST(BestOrder, OpenPathHasNoLegBack) {
  // A stop next to the start comes last when that makes the whole path shorter.
  Matrix u = {{0, 5, 20, 40}, {5, 0, 100, 100}, {20, 100, 0, 20}, {40, 5, 20, 0}};
  EXPECT_EQ(bestOrder(0, {1, 2, 3}, u), (std::vector<int>{2, 3, 1}));
  // Asymmetric: the time from j to k and from k to j are read separately.
  Matrix v = {{0, 10, 10}, {0, 0, 1}, {0, 100, 0}};
  EXPECT_EQ(bestOrder(0, {2, 1}, v), (std::vector<int>{1, 2}));
  EXPECT_EQ(bestOrder(-1, {2, 1}, v), (std::vector<int>{1, 2}));
}

TEST(BestOrder, TiesAndTheSwitchToTheHeuristic) {
  struct Case {
    int n;
    int start;
    bool reversed;  // equal times: exact gives reverse list order, the heuristic list order
  } cases[] = {{0, -1, false}, {1, 0, false},   {2, -1, true},   {5, 20, true},  {12, -1, true},
               {12, 20, true}, {13, -1, false}, {13, 20, false}, {16, 20, false}};
  for (const auto& c : cases) {
    std::vector<int> stops = iota(0, c.n);
    std::vector<int> want = stops;
    if (c.reversed) std::reverse(want.begin(), want.end());
    EXPECT_EQ(bestOrder(c.start, stops, square(21, 100)), want) << "n=" << c.n << " start=" << c.start;
  }
}

TEST(BestOrder, HeuristicStartsAtTheFirstStopWithoutAStart) {
  // 13 stops on a line 0..12 listed from the middle; without a start nearest neighbour begins at
  // the first listed stop, and reversals straighten the path.
  const int n = 13;
  Matrix t = square(n, 0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) t[i][j] = 60.0 * std::abs(i - j);
  std::vector<int> stops = {6, 0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12};
  std::vector<int> got = bestOrder(-1, stops, t);
  EXPECT_DOUBLE_EQ(pathCost(-1, got, t), 60.0 * 12);
}

TEST(BestOrder, HeuristicTakesAReversalOnlyWhenItSavesMoreThanASecond) {
  // 13 stops and a start, all 100 s apart, except the last leg of the nearest-neighbour path.
  const int start = 13;
  for (double extra : {0.5, 1.0, 1.5}) {
    Matrix t = square(14, 100);
    t[11][12] = 100 + extra;
    std::vector<int> stops = iota(0, 13);
    std::vector<int> got = bestOrder(start, stops, t);
    if (extra <= 1.0) {
      EXPECT_EQ(got, stops) << extra;
    } else {
      EXPECT_NE(got, stops) << extra;
      EXPECT_DOUBLE_EQ(pathCost(start, got, t), 1300) << extra;
    }
  }
}

}  // namespace
}  // namespace tessary::maps
