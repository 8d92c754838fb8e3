#pragma once
// How the tool writes sizes, durations and flags in its messages.

#include <chrono>
#include <cstdint>
#include <string>

namespace tessary::tessarydb {

// Bytes as millions with one decimal: "12.3 MB".
std::string megabytes(int64_t bytes);

// A duration rounded to the millisecond with units: "850ms", "1.5s", "1m2.345s", "1h0m3s".
std::string duration(std::chrono::nanoseconds d);

}  // namespace tessary::tessarydb
