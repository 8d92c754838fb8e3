#pragma once
// Tokens and values of PDF syntax, read from a position in the source's bytes. Each reading
// step makes its own lexer, so tokens put back by one step never leak into another.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pagegraft/value.h"
#include "shared/core/error.h"

namespace tessary::pagegraft {

// Arrays and dictionaries nested deeper than this are refused.
inline constexpr int kMaxDepth = 512;

// A whole decimal number (one leading "+" allowed) that fits 64 bits, all of the text.
bool parseInt(std::string_view s, int64_t* out);

// True for the texts the reader takes as numbers (see readValue).
bool isNumberText(std::string_view s);

class Lexer {
 public:
  Lexer(std::string_view data, std::size_t pos) : data_(data), pos_(pos < data.size() ? pos : data.size()) {}

  // The next token; empty at the end of the data.
  Result<std::string> token();
  void putBack(std::string t) { stack_.push_back(std::move(t)); }
  // The value that starts with the token `first`.
  Result<Value> value(const std::string& first, int depth = 0);
  // Blanks, tabs, CR and LF.
  void skipWhitespace();
  // One end of line (CR LF, LF or CR), as written after the stream keyword.
  void skipEndOfLine();
  std::size_t pos() const { return pos_; }
  std::size_t left() const { return data_.size() - pos_; }
  std::string_view take(std::size_t n);  // n bytes from here; the caller checked left()

 private:
  std::string_view data_;
  std::size_t pos_;
  std::vector<std::string> stack_;
};

}  // namespace tessary::pagegraft
