#pragma once
// JSON values, a strict parser and an encoder whose output is byte-compatible with the files
// and web apps the suite already has: numbers keep their exact text, object keys sort by bytes,
// stored records can be spliced in as raw bytes, and floats print in the shortest JavaScript form.

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/core/error.h"

namespace tessary::json {

class Value;
using Array = std::vector<Value>;
// Sorted by bytes, with lookup by string_view.
using Object = std::map<std::string, Value, std::less<>>;

enum class Type { Null, Bool, Number, String, Array, Object, Raw };

// Integer types written as numbers (bool and char are not numbers).
template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}                              // NOLINT: a value type
  Value(bool b) : v_(std::in_place_index<kBool>, b) {}  // NOLINT
  template <Integer T>
  Value(T n) : Value(integerText(n)) {}  // NOLINT
  // The shortest text that reads back as d, written as JavaScript does (1e+21, 1e-7).
  // NaN and the infinities have no JSON form: they become null.
  Value(double d);                                                                 // NOLINT
  Value(std::string s) : v_(std::in_place_index<kString>, std::move(s)) {}         // NOLINT
  Value(std::string_view s) : v_(std::in_place_index<kString>, std::string(s)) {}  // NOLINT
  Value(const char* s) : Value(std::string_view(s)) {}                             // NOLINT
  Value(Array a) : v_(std::in_place_index<kArray>, std::move(a)) {}                // NOLINT
  Value(Object o) : v_(std::in_place_index<kObject>, std::move(o)) {}              // NOLINT

  // A number from its JSON text, kept as given; text that is not a JSON number is refused.
  static Result<Value> number(std::string_view text);
  // Pre-encoded JSON written out unchanged. The bytes are not checked: they must be valid JSON.
  static Value raw(std::string bytes);
  // Empty containers (named apart from the array() and object() accessors).
  static Value newArray() { return Value(Array{}); }
  static Value newObject() { return Value(Object{}); }

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isNumber() const { return type() == Type::Number; }
  bool isString() const { return type() == Type::String; }
  bool isArray() const { return type() == Type::Array; }
  bool isObject() const { return type() == Type::Object; }
  bool isRaw() const { return type() == Type::Raw; }

  // True only for the value true.
  bool asBool() const { return isBool() && std::get<kBool>(v_); }
  // The number's text; empty for other types.
  const std::string& numberText() const { return textOr<kNumber>(); }
  // The string; empty for other types.
  const std::string& str() const { return textOr<kString>(); }
  // The raw bytes; empty for other types.
  const std::string& rawText() const { return textOr<kRaw>(); }

  // The elements or members; empty for other types.
  const Array& array() const;
  const Object& object() const;
  // Mutable access: a value of another type is replaced by an empty container first.
  Array& array();
  Object& object();

  // Object member lookup; a missing member (or a non-object) gives a null value.
  const Value& operator[](std::string_view key) const { return get(key); }
  const Value& get(std::string_view key) const;
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Array element; out of range (or a non-array) gives a null value.
  const Value& at(std::size_t i) const;

  // Typed reading of one member, each with one rule: a missing member, or one of another type,
  // reads as empty text, empty number text or false; nothing is converted (a number is not text,
  // "true" is not a bool). The member's name must match exactly unless NameCase::Ignore is asked:
  // then an exact match wins, else the first name equal under simple case folding (as findCI).
  enum class NameCase { Exact, Ignore };
  // Text only: the member's string.
  std::string memberText(std::string_view key, NameCase c = NameCase::Exact) const;
  // Number only: the member's number as its exact text.
  std::string memberNumber(std::string_view key, NameCase c = NameCase::Exact) const;
  // Bool only: true only for the value true.
  bool memberBool(std::string_view key, NameCase c = NameCase::Exact) const;
  // Text only, without the white space around it (Unicode spaces included).
  std::string memberTrimmed(std::string_view key, NameCase c = NameCase::Exact) const;
  // The member as shown on a page: text as it is, a number as its exact text, true as "true";
  // anything else (false included) as "".
  std::string memberShown(std::string_view key, NameCase c = NameCase::Exact) const;
  // Text as it is, a number rounded to a whole number ("%.0f": halves to even, 2.5 is "2");
  // anything else "" (the customer portal reads its records' members so).
  std::string memberTextOrWhole(std::string_view key, NameCase c = NameCase::Exact) const;
  // Every member reader of the suite is one of these (or a member list, members.h): a program
  // writes no reader of its own.

  // Sets a member (the value becomes an object if it is not one) and returns it.
  Value& set(std::string_view key, Value v);
  // Removes a member; true when it was there.
  bool erase(std::string_view key);
  // Appends an element (the value becomes an array if it is not one) and returns it.
  Value& push(Value v);
  // Elements of an array or members of an object; 0 otherwise.
  std::size_t size() const;

  // Conversions of a number. asInt accepts any integral value that fits 64 bits, whatever
  // its notation ("2.0", "1e3"), and refuses fractions and overflow.
  Result<std::int64_t> asInt() const;
  // Refuses numbers beyond the double range; tiny numbers become 0.
  Result<double> asDouble() const;
  // Money. Every record stores whole cents (an invoice's `total`, a line's `price`, a paid
  // record's `amount`); dollars come only from what people type and from the accounting ledger's
  // reports (`payments.json` `amount` and `balance`). Each reader says the unit it reads, and
  // rounds half away from zero on the number's decimal text, never on a binary product.
  // A stored number of cents as whole cents (12.5 -> 13).
  Result<std::int64_t> storedCents() const;
  // A number of dollars, typed or read from a ledger, as whole cents (108.24 -> 10824).
  Result<std::int64_t> dollarsAsCents() const;
  // Any decimal number in hundredths (a quantity 2.345 -> 235).
  Result<std::int64_t> asHundredths() const;

  // Structural equality; numbers compare by their text ("1.0" differs from "1").
  bool operator==(const Value& o) const;

 private:
  enum : std::size_t { kNull, kBool, kNumber, kString, kArray, kObject, kRaw };
  struct NumberTag {};
  Value(NumberTag, std::string text) : v_(std::in_place_index<kNumber>, std::move(text)) {}
  template <Integer T>
  static Value integerText(T n);
  template <std::size_t I>
  const std::string& textOr() const {
    if (const std::string* p = std::get_if<I>(&v_)) return *p;
    return emptyText();
  }
  static const std::string& emptyText();

  std::variant<std::monostate, bool, std::string, std::string, Array, Object, std::string> v_;

  friend class Builder;
};

// True when text is a JSON number (RFC 8259 grammar).
bool validNumber(std::string_view text);
// The JavaScript-style shortest text of a finite double ("0.1", "1e+21", "1e-7"); -0 keeps its
// sign ("-0"), as the suite's stored files have it.
std::string formatDouble(double d);
// Dollar text (JSON number grammar, "108.24") as whole cents, rounded half away from zero.
Result<std::int64_t> dollarTextAsCents(std::string_view decimal);

struct ParseOptions {
  std::size_t maxDepth = 1000;  // nesting levels; larger values are capped at 2000
  // Read one value from the front and ignore whatever follows it.
  bool firstValueOnly = false;
  std::size_t maxBytes = 0;  // 0: no limit; larger input fails with ErrTooBig
};

// Strict RFC 8259: UTF-8 checked, no comments or trailing commas, duplicate keys keep the last.
Result<Value> parse(std::string_view text, ParseOptions opts = {});
// True exactly when parse(text, opts) would succeed, checked without building the value.
bool valid(std::string_view text, ParseOptions opts = {});

struct EncodeOptions {
  int indent = 0;  // 0: compact; 1 or 2: blanks per level
  // Write <, > and & as \u003c, \u003e, \u0026 (U+2028 and U+2029 are always escaped).
  bool escapeHtml = true;
  // The stored records' form: numbers other than whole numbers that fit 64 bits are written in
  // the shortest form of the double they read as ("1.50" as 1.5, "1e2" as 100), and raw text is
  // read again rather than copied: its strings escaped by these options, its numbers by this rule.
  bool shortestNumbers = false;
};

// No trailing line break. Invalid UTF-8 inside strings is written as \ufffd.
std::string encode(const Value& v, EncodeOptions opts = {});
void encodeTo(std::string& out, const Value& v, EncodeOptions opts = {});
// A JSON string literal (with quotes) for s.
void appendQuoted(std::string& out, std::string_view s, bool escapeHtml = true);

// Streams a document whose member order is given by the calls. Misuse (a key inside an array,
// unbalanced ends) is not checked.
class Writer {
 public:
  explicit Writer(EncodeOptions opts = {}) : opts_(opts) {}

  Writer& beginObject();
  Writer& endObject();
  Writer& beginArray();
  Writer& endArray();
  Writer& key(std::string_view k);

  Writer& null();
  Writer& value(std::nullptr_t) { return null(); }
  Writer& value(bool b);
  template <Integer T>
  Writer& value(T n) {
    char buf[24];
    return number(std::string_view(buf, std::to_chars(buf, buf + sizeof buf, n).ptr));
  }
  Writer& value(double d);
  Writer& value(std::string_view s);
  Writer& value(const std::string& s) { return value(std::string_view(s)); }
  Writer& value(const char* s) { return value(std::string_view(s)); }
  Writer& value(const Value& v);
  // Pre-encoded JSON, spliced in as given (re-laid out when indenting).
  Writer& raw(std::string_view bytes);
  // key(k) then value(v).
  template <class T>
  Writer& member(std::string_view k, T&& v) {
    key(k);
    return value(std::forward<T>(v));
  }

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }
  void reserve(std::size_t n) { out_.reserve(n); }

 private:
  void beforeValue();
  void newline(std::size_t depth);
  Writer& number(std::string_view text);

  EncodeOptions opts_;
  std::string out_;
  std::vector<bool> empty_;  // per open container: nothing written into it yet
  bool afterKey_ = false;
};

// Request-body binding. Members are looked up ignoring letter case: an exact match wins, else
// the first key (in byte order) equal under simple Unicode case folding. Other members are
// ignored. A missing member and a null one count as absent. Type mismatches are errors that
// name the member.
const Value* findCI(const Value& obj, std::string_view name);

Result<std::string> getString(const Value& obj, std::string_view name);
Result<std::int64_t> getInt(const Value& obj, std::string_view name);
Result<double> getDouble(const Value& obj, std::string_view name);
Result<bool> getBool(const Value& obj, std::string_view name);
Result<std::int64_t> getDollarsAsCents(const Value& obj, std::string_view name);

Result<std::optional<std::string>> optString(const Value& obj, std::string_view name);
Result<std::optional<std::int64_t>> optInt(const Value& obj, std::string_view name);
Result<std::optional<double>> optDouble(const Value& obj, std::string_view name);
Result<std::optional<bool>> optBool(const Value& obj, std::string_view name);
Result<std::optional<std::int64_t>> optDollarsAsCents(const Value& obj, std::string_view name);

// ---- inline details ----

template <Integer T>
Value Value::integerText(T n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return Value(NumberTag{}, std::string(buf, r.ptr));
}

}  // namespace tessary::json
