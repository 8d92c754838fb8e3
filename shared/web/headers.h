#pragma once
// HTTP header fields: names compared without regard to letter case, several values per name,
// kept in the order they were added.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::web {

// "content-type" -> "Content-Type": the form in which names are stored and sent.
std::string canonicalHeaderKey(std::string_view name);
bool equalFold(std::string_view a, std::string_view b);

class Headers {
 public:
  using Field = std::pair<std::string, std::string>;

  // The first value of the name, or "" when there is none.
  std::string get(std::string_view name) const;
  std::optional<std::string> find(std::string_view name) const;
  std::vector<std::string> values(std::string_view name) const;
  bool has(std::string_view name) const;
  // Replaces every value of the name by this one.
  void set(std::string_view name, std::string_view value);
  void add(std::string_view name, std::string_view value);
  void del(std::string_view name);
  // True when some value of the name, read as a comma-separated list, holds the token
  // (letter case ignored), as in "Vary: Origin, Accept-Encoding".
  bool hasToken(std::string_view name, std::string_view token) const;
  // Adds the token to a comma-separated list header unless it is already there.
  void addToken(std::string_view name, std::string_view token);

  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  void reserve(size_t n) { fields_.reserve(n); }
  void clear() { fields_.clear(); }

 private:
  std::vector<Field> fields_;
};

}  // namespace tessary::web
