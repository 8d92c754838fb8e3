#include "shared/store/pg/paths.h"

#include "shared/core/unicode.h"

namespace tessary::store::pg {

std::string lowerPath(std::string_view path) { return text::simpleLower(path); }

std::string parentOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : lowerPath(path.substr(0, slash));
}

std::string_view nameOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace tessary::store::pg
