#pragma once
// The body of a work order save, {"rev": "...", "data": {...}}, read without building the order
// as a tree: one pass checks the body as JSON and finds where its top-level members and the
// order's own members lie; of those only "rev", "data" and the order's "id" are read. Members
// are chosen as the parsed body would choose them (json::findCI: an exact name first, else the
// first name in byte order equal under case folding; of duplicate names the last), so the
// answers are those of a full decode.

#include <optional>
#include <string>
#include <string_view>

namespace tessary::zuriredu {

struct SaveBody {
  std::string rev;        // "" when absent or null
  std::string_view data;  // the order's bytes as sent (a view into the body)
  // The order's own "id" when the order is an object whose "id" is text; nullopt otherwise.
  std::optional<std::string> id;
};

// nullopt when the body isn't a JSON object, "rev" is neither text nor null, or "data" is missing.
std::optional<SaveBody> readSaveBody(std::string_view body);

}  // namespace tessary::zuriredu
