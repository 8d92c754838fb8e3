/*
 * Finds a visiting order by one of two methods, chosen by bestOrder from the number of stops.
 * Short lists go to a subset table that finds the least cost; longer ones get a greedy path that
 * is then improved by reversing stretches of it. Both read the table as from-to, so the two
 * directions of a leg may differ, and neither adds a leg back to the start.
 */
#include "shared/maps/bestorder.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tessary::maps {
namespace {

// The table has 2^n rows of n entries, 4096 × 12 = 49152 at this limit, and each further stop more
// than doubles it.
constexpr std::size_t kExactMax = 12;
constexpr int kMaxPasses = 50;
// A reversal has to save more than this many seconds to be taken.
constexpr double kMargin = 1.0;

// A negative `from` means there is no start point, and the first leg costs nothing.
double leg(const Matrix& secs, int from, int to) { return from < 0 ? 0 : secs[from][to]; }

// Held-Karp over subsets of positions in the stop list.
std::vector<int> exactOrder(int start, const std::vector<int>& stops, const Matrix& secs) {
  const std::size_t n = stops.size();
  const std::size_t full = (std::size_t{1} << n) - 1;
  constexpr double inf = std::numeric_limits<double>::infinity();
  // cost[mask, j] is the least time of a path that visits exactly the stops in mask and ends at j;
  // prev holds the stop before j, or -1 when j is the first.
  std::vector<double> cost((full + 1) * n, inf);
  std::vector<int8_t> prev((full + 1) * n, -1);
  auto at = [n](std::size_t mask, std::size_t j) { return mask * n + j; };
  for (std::size_t j = 0; j < n; ++j) cost[at(std::size_t{1} << j, j)] = leg(secs, start, stops[j]);
  // Adding a stop always gives a larger mask, so counting upwards means each cost is final before
  // it is extended.
  for (std::size_t mask = 1; mask <= full; ++mask) {
    for (std::size_t j = 0; j < n; ++j) {
      if (!(mask & (std::size_t{1} << j))) continue;
      double c = cost[at(mask, j)];
      if (!(c <= std::numeric_limits<double>::max())) continue;
      for (std::size_t k = 0; k < n; ++k) {
        if (mask & (std::size_t{1} << k)) continue;
        double cand = c + secs[stops[j]][stops[k]];
        std::size_t next = at(mask | (std::size_t{1} << k), k);
        if (cand < cost[next]) {
          cost[next] = cand;
          prev[next] = static_cast<int8_t>(j);
        }
      }
    }
  }
  std::size_t end = 0;
  // Ties keep the lowest end position. With two stops at equal times the path ends at position 0,
  // so the list comes out reversed.
  for (std::size_t j = 1; j < n; ++j)
    if (cost[at(full, j)] < cost[at(full, end)]) end = j;
  std::vector<int> out;
  std::size_t mask = full;
  int pos = static_cast<int>(end);
  while (pos >= 0) {
    out.push_back(stops[pos]);
    // The predecessor is stored under the mask that still includes pos, so it is read before that
    // bit is cleared.
    int p = prev[at(mask, pos)];
    mask &= ~(std::size_t{1} << pos);
    pos = p;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<int> heuristicOrder(int start, const std::vector<int>& stops, const Matrix& secs) {
  std::vector<int> left = stops;
  std::vector<int> order;
  order.reserve(stops.size());
  int cur = start;
  while (!left.empty()) {
    std::size_t pick = 0;
    // Without a start there is nothing to measure from, and the first listed stop is taken.
    if (cur >= 0) {
      for (std::size_t i = 1; i < left.size(); ++i)
        if (secs[cur][left[i]] < secs[cur][left[pick]]) pick = i;
    }
    cur = left[pick];
    order.push_back(cur);
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(pick));
  }
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    bool improved = false;
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
      for (std::size_t l = k + 1; l < order.size(); ++l) {
        std::vector<int> copy = order;
        std::reverse(copy.begin() + static_cast<std::ptrdiff_t>(k),
                     copy.begin() + static_cast<std::ptrdiff_t>(l) + 1);
        // Whole paths are compared because a reversal also turns the legs inside the stretch,
        // whose times may differ by direction. A saving of 1.0 is refused, 1.5 is taken.
        if (pathCost(start, copy, secs) < pathCost(start, order, secs) - kMargin) {
          // The remaining pairs of this pass work on the changed order.
          order = std::move(copy);
          improved = true;
        }
      }
    }
    if (!improved) break;
  }
  return order;
}

}  // namespace

double pathCost(int start, const std::vector<int>& order, const Matrix& secs) {
  double total = 0;
  int cur = start;
  for (int s : order) {
    total += leg(secs, cur, s);
    cur = s;
  }
  return total;
}

std::vector<int> bestOrder(int start, const std::vector<int>& stops, const Matrix& secs) {
  // An empty list must not reach exactOrder, which reads at least one table entry.
  if (stops.size() < 2) return stops;
  if (stops.size() <= kExactMax) return exactOrder(start, stops, secs);
  return heuristicOrder(start, stops, secs);
}

}  // namespace tessary::maps
