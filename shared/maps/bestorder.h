#pragma once
// The visiting order of a set of stops with the least total drive time, as an open path from an
// optional start point: exact up to 12 stops, nearest neighbour improved by segment reversal above.

#include <vector>

#include "shared/maps/points.h"

namespace tessary::maps {

// Stops and start are row/column numbers of secs (row = from); start is -1 when there is none.
// The caller keeps every index inside the table. Ties keep the first path found, so the result
// depends on the order of stops only where times are equal.
std::vector<int> bestOrder(int start, const std::vector<int>& stops, const Matrix& secs);

// The cost of an order: the leg from the start (none without one) and every leg after it.
double pathCost(int start, const std::vector<int>& order, const Matrix& secs);

}  // namespace tessary::maps
