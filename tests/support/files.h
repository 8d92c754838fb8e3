#pragma once
// Whole files read and written as bytes; writing makes the parent folders.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::testing {

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& p, std::string_view bytes) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Written beside the file and renamed over it, as the programs save: a running program that reads
// the file at that moment sees the old bytes or the new ones, never a half-written file.
inline void replaceFile(const std::filesystem::path& p, std::string_view bytes) {
  std::filesystem::path tmp = p;
  tmp += ".test-tmp";
  writeFile(tmp, bytes);
  std::filesystem::rename(tmp, p);
}

// A golden file's text with each mark ("<by>") replaced by its value, for what differs by run.
inline std::string filledIn(const std::filesystem::path& p, const std::vector<std::pair<std::string, std::string>>& marks) {
  std::string text = readFile(p);
  for (const auto& [mark, with] : marks) {
    if (auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), with);
  }
  return text;
}

}  // namespace tessary::testing
