#pragma once
// Undoing the compression of source streams, with a bound on what one source may inflate to.

#include <cstddef>
#include <string>
#include <string_view>

#include "shared/core/error.h"

namespace tessary::pagegraft {

// What all the inflated data of one source may add up to.
inline constexpr std::size_t kMaxInflatedPerSource = 256u << 20;

// Inflates zlib data (header and all). Data that doesn't start as zlib data fails. With
// keepPartial a damaged tail ends the data (what came before is kept); without it, damage
// or a cut end fails. Every inflated byte is taken from budget; running out fails.
Result<std::string> inflateZlib(std::string_view in, bool keepPartial, std::size_t& budget);

// Undoes PNG row prediction (/Predictor 10 to 15) of data made of rows of one filter byte and
// `columns` bytes, one byte per pixel: each row by its own filter (none, sub, up, average,
// Paeth). Answers the rows without their filter bytes. A cut row or an unknown filter fails.
Result<std::string> unpredictPng(std::string_view data, std::size_t columns);

}  // namespace tessary::pagegraft
