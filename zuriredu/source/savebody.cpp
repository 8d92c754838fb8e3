#include "zuriredu/source/savebody.h"

#include "shared/json/json.h"
#include "shared/json/rawmember.h"

namespace tessary::zuriredu {
namespace {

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
  // Kept per thread: a save's members fit in what the last save left allocated.
  thread_local std::vector<json::RawMember> top;
  thread_local std::vector<json::NestedMember> nested;
  if (!json::validMembers(body, top, nested)) return std::nullopt;
  SaveBody out;
  if (const json::RawMember* rev = json::pickRawMember(top, "rev"); rev != nullptr && rev->raw != "null") {
    if (rev->raw.front() != '"') return std::nullopt;
    out.rev = literalText(rev->raw);
  }
  const json::RawMember* data = json::pickRawMember(top, "data");
  if (data == nullptr) return std::nullopt;
  out.data = data->raw;
  // The last "id" of the order, as the parser keeps it (only an object has members).
  const std::size_t at = static_cast<std::size_t>(data - top.data());
  const json::NestedMember* id = nullptr;
  for (const auto& m : nested)
    if (m.parent == at && m.key == "id") id = &m;
  if (id != nullptr && id->raw.front() == '"') out.id = literalText(id->raw);
  return out;
}

}  // namespace tessary::zuriredu
