/*
 * Reads typed members out of a parsed object in two styles. The member readers of Value are
 * lenient: an absent member, or one of a type they do not take, gives an empty or false result.
 * The opt and get functions are strict and return errors that name the member. They run through
 * optMember, which finds the member and converts it, and the get forms then pass the result to
 * required.
 */
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/json/detail.h"
#include "shared/json/json.h"
#include "shared/json/members.h"

namespace tessary::json {

namespace {

std::string memberName(std::string_view name) { return "member \"" + std::string(name) + "\""; }

Error mismatch(std::string_view name, const char* want, const Value& v) {
  return Error::msg(memberName(name) + " must be " + want + ", not " + detail::typeName(v.type()));
}

// Looks the member up and converts it; absent and null members give nullopt.
template <class T, class Convert>
Result<std::optional<T>> optMember(const Value& obj, std::string_view name, Convert convert) {
  const Value* v = findCI(obj, name);
  if (!v || v->isNull()) return std::optional<T>();
  Result<T> r = convert(*v);
  if (!r) return std::unexpected(r.error());
  return std::optional<T>(std::move(*r));
}

// An error from the conversion passes through as it is; only an empty optional becomes "is
// missing", so a null member is reported as missing too.
template <class T>
Result<T> required(Result<std::optional<T>> r, std::string_view name) {
  if (!r) return std::unexpected(r.error());
  if (!*r) return failMsg(memberName(name) + " is missing");
  return std::move(**r);
}

// A number conversion whose error names the member.
template <class F>
auto numberOf(std::string_view name, F f) {
  // The lambda keeps name as a view, so the characters behind it must outlive the call; optMember
  // runs it at once.
  return [name, f](const Value& v) -> decltype(f(v)) {
    // The type is checked first, so a string gives "must be a number", while a number that does
    // not convert keeps its own cause: 2.5 read as an integer gives the name, a colon and that
    // cause.
    if (!v.isNumber()) return std::unexpected(mismatch(name, "a number", v));
    auto r = f(v);
    if (!r) return std::unexpected(Error::wrap(memberName(name), r.error()));
    return r;
  };
}

}  // namespace

const Value* findCI(const Value& obj, std::string_view name) {
  if (const Value* v = obj.find(name)) return v;
  // This linear scan runs only when the exact lookup fails. Among several folded matches the first
  // in the object's order wins, so "name" finds "NAME" before "Name".
  for (const auto& [k, v] : obj.object()) {
    if (text::equalFold(k, name)) return &v;
  }
  return nullptr;
}

namespace {

const Value* memberOf(const Value& obj, std::string_view key, Value::NameCase c) {
  return c == Value::NameCase::Ignore ? findCI(obj, key) : obj.find(key);
}

}  // namespace

std::string Value::memberText(std::string_view key, NameCase c) const {
  const Value* v = memberOf(*this, key, c);
  return v != nullptr ? v->str() : std::string();
}

std::string Value::memberNumber(std::string_view key, NameCase c) const {
  const Value* v = memberOf(*this, key, c);
  return v != nullptr ? v->numberText() : std::string();
}

bool Value::memberBool(std::string_view key, NameCase c) const {
  const Value* v = memberOf(*this, key, c);
  return v != nullptr && v->asBool();
}

std::string Value::memberTrimmed(std::string_view key, NameCase c) const {
  return std::string(text::trimSpace(memberText(key, c)));
}

std::string Value::memberShown(std::string_view key, NameCase c) const {
  const Value* v = memberOf(*this, key, c);
  if (v == nullptr) return std::string();
  switch (v->type()) {
    case Type::String:
      return v->str();
    case Type::Number:
      return v->numberText();
    case Type::Bool:
      // False gives the same empty text as an absent member, so the two cannot be told apart here.
      return v->asBool() ? "true" : "";
    default:
      return std::string();
  }
}

std::string Value::memberTextOrWhole(std::string_view key, NameCase c) const {
  const Value* v = memberOf(*this, key, c);
  if (v == nullptr) return std::string();
  if (v->isString()) return v->str();
  if (!v->isNumber()) return std::string();
  char out[64];
  // Rounds to a whole number and writes no exponent: 12.7 gives "13". A number that does not
  // convert to a double gives "0".
  std::snprintf(out, sizeof out, "%.0f", v->asDouble().value_or(0));
  return out;
}

Error mustBe(const char* want, const Value& v) {
  return Error::msg(std::string("must be ") + want + ", not " + detail::typeName(v.type()));
}

Error memberError(std::string_view name, const Error& what) {
  std::string m = what.message();
  // Text that starts as mustBe writes it reads on straight after the name, as in member "qty" must
  // be a string; other errors are joined by wrap.
  if (m.starts_with("must be ")) return Error::msg(memberName(name) + " " + m);
  return Error::wrap(memberName(name), what);
}

Result<std::optional<std::string>> optString(const Value& obj, std::string_view name) {
  return optMember<std::string>(obj, name, [name](const Value& v) -> Result<std::string> {
    if (!v.isString()) return std::unexpected(mismatch(name, "a string", v));
    return v.str();
  });
}

Result<std::optional<bool>> optBool(const Value& obj, std::string_view name) {
  return optMember<bool>(obj, name, [name](const Value& v) -> Result<bool> {
    if (!v.isBool()) return std::unexpected(mismatch(name, "true or false", v));
    return v.asBool();
  });
}

Result<std::optional<std::int64_t>> optInt(const Value& obj, std::string_view name) {
  return optMember<std::int64_t>(obj, name, numberOf(name, [](const Value& v) { return v.asInt(); }));
}

Result<std::optional<double>> optDouble(const Value& obj, std::string_view name) {
  return optMember<double>(obj, name, numberOf(name, [](const Value& v) { return v.asDouble(); }));
}

Result<std::optional<std::int64_t>> optDollarsAsCents(const Value& obj, std::string_view name) {
  return optMember<std::int64_t>(obj, name, numberOf(name, [](const Value& v) { return v.dollarsAsCents(); }));
}

Result<std::string> getString(const Value& obj, std::string_view name) {
  // The name goes in twice because either step may have to put it in a message.
  return required(optString(obj, name), name);
}
Result<std::int64_t> getInt(const Value& obj, std::string_view name) {
  return required(optInt(obj, name), name);
}
Result<double> getDouble(const Value& obj, std::string_view name) {
  return required(optDouble(obj, name), name);
}
Result<bool> getBool(const Value& obj, std::string_view name) { return required(optBool(obj, name), name); }
Result<std::int64_t> getDollarsAsCents(const Value& obj, std::string_view name) {
  return required(optDollarsAsCents(obj, name), name);
}

}  // namespace tessary::json
