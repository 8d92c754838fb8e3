#include "zuriredu/source/savebody.h"

#include "shared/json/json.h"
#include "shared/json/rawmember.h"

namespace tessary::zuriredu {
namespace {

bool isObjectText(std::string_view s) {
  size_t i = s.find_first_not_of(" \t\n\r");
  return i != std::string_view::npos && s[i] == '{';
}

// The text a string literal of the checked body stands for.
std::string literalText(std::string_view literal) {
  // Without escapes it is the text between its quotes (the body was checked as JSON).
  if (literal.size() >= 2 && literal.front() == '"' && literal.find('\\') == std::string_view::npos)
    return std::string(literal.substr(1, literal.size() - 2));
  auto v = json::parse(literal);
  return v && v->isString() ? v->str() : std::string();
}

}  // namespace

std::optional<SaveBody> readSaveBody(std::string_view body) {
  if (!json::valid(body) || !isObjectText(body)) return std::nullopt;
  const std::vector<json::RawMember> top = json::rawMembers(body);
  SaveBody out;
  if (const json::RawMember* rev = json::pickRawMember(top, "rev"); rev != nullptr && rev->raw != "null") {
    if (rev->raw.front() != '"') return std::nullopt;
    out.rev = literalText(rev->raw);
  }
  const json::RawMember* data = json::pickRawMember(top, "data");
  if (data == nullptr) return std::nullopt;
  out.data = data->raw;
  if (isObjectText(out.data)) {
    // The last "id", as the parser keeps it.
    if (auto id = json::lastRawMember(out.data, "id"); id && !id->empty() && id->front() == '"')
      out.id = literalText(*id);
  }
  return out;
}

}  // namespace tessary::zuriredu
