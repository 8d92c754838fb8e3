/*
 * Implements Value's accessors and the number arithmetic behind them. A number is held as its JSON
 * text and converted only when asked for: splitDecimal reduces the text to digits and a power of
 * ten, and scaledInt turns that into an int64 or an error, so integers and cents never pass
 * through a double. The cents readers all end in dollarTextAsCents, which rounds. Reading through
 * a const Value of the wrong type gives shared empty objects, while the mutable array() and
 * object() change the value's type in place.
 */
#include <charconv>
#include <cmath>
#include <limits>

#include "shared/json/detail.h"
#include "shared/json/json.h"

namespace tessary::json {

static_assert(std::is_nothrow_move_constructible_v<Value>, "arrays must move, not copy, when they grow");

using detail::Decimal;
using detail::splitDecimal;

namespace {

// Returned by reference when there is nothing to return, so callers get a reference that outlives
// the Value they asked.
const Value kNullValue;
const Array kEmptyArray;
const Object kEmptyObject;

// Defined for any char, where std::isdigit is not for negative values.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number's text for messages, cut so that a huge number cannot flood a log line.
std::string shown(std::string_view text) {
  if (text.size() <= 40) return std::string(text);
  return std::string(text.substr(0, 40)) + "...";
}

}  // namespace

// The phrases are worded to follow "expected a number, found " in the accessors' errors.
const char* detail::typeName(Type t) {
  switch (t) {
    case Type::Null:
      return "null";
    case Type::Bool:
      return "true or false";
    case Type::Number:
      return "a number";
    case Type::String:
      return "a string";
    case Type::Array:
      return "an array";
    case Type::Object:
      return "an object";
    case Type::Raw:
      return "raw JSON";
  }
  return "an unknown value";
}

namespace {

// digits * 10^exp as an int64, or an error naming the number's text.
Result<std::int64_t> scaledInt(const Decimal& d, std::int64_t exp, std::string_view text) {
  // Zero is settled before the exponent is looked at, since no power of ten can make it fractional
  // or too large.
  if (d.digits.empty()) return 0;
  // Relies on splitDecimal having stripped trailing zeros: 1.0 arrives as 1 with exponent 0 and
  // passes, 1.50 as 15 with exponent -1 and fails.
  if (exp < 0) return failMsg("the number " + shown(text) + " is not a whole number");
  // 19 digits always fit in a uint64; the signed range is checked below.
  if (static_cast<std::int64_t>(d.digits.size()) + exp > 19) {
    return failMsg("the number " + shown(text) + " is outside the 64-bit integer range");
  }
  std::uint64_t mag = 0;
  for (char c : d.digits) mag = mag * 10 + static_cast<std::uint64_t>(c - '0');
  for (std::int64_t i = 0; i < exp; ++i) mag *= 10;
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The negative side reaches one further, to 9223372036854775808.
  if (mag > kMax + (d.neg ? 1 : 0)) {
    return failMsg("the number " + shown(text) + " is outside the 64-bit integer range");
  }
  // Negating while still unsigned lets the smallest int64 through; negating it as a signed value
  // would overflow.
  return d.neg ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
}

}  // namespace

// ---- number text ----

bool validNumber(std::string_view t) {
  // One pass over the JSON grammar, with i standing at the first byte not yet accepted.
  std::size_t i = 0, n = t.size();
  if (i < n && t[i] == '-') ++i;
  if (i == n) return false;
  // A leading zero ends the integer part, so 01 stops at its second byte and fails the final test
  // that all input was used.
  if (t[i] == '0') {
    ++i;
  } else if (t[i] >= '1' && t[i] <= '9') {
    while (i < n && isDigit(t[i])) ++i;
  } else {
    return false;
  }
  if (i < n && t[i] == '.') {
    ++i;
    if (i == n || !isDigit(t[i])) return false;
    while (i < n && isDigit(t[i])) ++i;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (i == n || !isDigit(t[i])) return false;
    while (i < n && isDigit(t[i])) ++i;
  }
  return i == n;
}

// Expects text that validNumber would accept, as it checks nothing itself. The result has neither
// leading nor trailing zeros: -0.0120e3 collects 120 with four fraction digits, drops one zero,
// and ends as negative 12 with exponent 3 - 4 + 1 = 0.
Decimal detail::splitDecimal(std::string_view t) {
  Decimal d;
  std::size_t i = 0, n = t.size();
  if (i < n && t[i] == '-') {
    d.neg = true;
    ++i;
  }
  std::int64_t fracLen = 0;
  bool inFrac = false;
  for (; i < n; ++i) {
    char c = t[i];
    if (c == '.') {
      inFrac = true;
      continue;
    }
    if (!isDigit(c)) break;
    // Counted before leading zeros are skipped, because they still move the point: 0.05 is 5 with
    // exponent -2.
    if (inFrac) ++fracLen;
    if (c == '0' && d.digits.empty()) continue;  // leading zeros carry no value
    d.digits.push_back(c);
  }
  std::int64_t exp = 0;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool expNeg = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) expNeg = t[i++] == '-';
    // Exponents beyond any sensible range are clamped; the result is then plainly too
    // large or too small, and the arithmetic below cannot overflow.
    constexpr std::int64_t kClamp = 1'000'000'000'000LL;
    for (; i < n && isDigit(t[i]); ++i) {
      // Further digits are still consumed but no longer counted, so the exponent stays below
      // 10^13.
      if (exp < kClamp) exp = exp * 10 + (t[i] - '0');
    }
    if (expNeg) exp = -exp;
  }
  std::size_t keep = d.digits.size();
  while (keep > 0 && d.digits[keep - 1] == '0') --keep;
  d.exp = exp - fracLen + static_cast<std::int64_t>(d.digits.size() - keep);
  d.digits.resize(keep);
  if (d.digits.empty()) d.exp = 0;
  return d;
}

// Expects a finite d; the Value constructor turns the others into null before calling.
void detail::appendDouble(std::string& out, double d) {
  if (d == 0) {
    // -0.0 compares equal to 0, so the sign has to be read from the bit.
    out += std::signbit(d) ? "-0" : "0";
    return;
  }
  // The shortest round-trip digits come from the scientific form; fixed notation is built from
  // them by hand, because to_chars' fixed form writes every digit of a large integer-valued
  // double (2^60 as 1152921504606846976, not 1152921504606847000).
  char buf[64];
  char* end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific).ptr;
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::size_t ePos = sci.find('e');
  std::string_view mant = sci.substr(0, ePos);
  int exp = 0;
  std::string_view expText = sci.substr(ePos + 1);
  // from_chars does not accept a leading plus, which to_chars writes for exponents of zero and
  // above.
  if (expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exp);

  if (mant.front() == '-') {
    out.push_back('-');
    mant.remove_prefix(1);
  }
  double a = std::fabs(d);
  // Outside this range the exponent is kept, but written again without to_chars' padding: 1e-07
  // becomes 1e-7. The bounds themselves give 0.000001 and 1e+21.
  if (a < 1e-6 || a >= 1e21) {
    out += mant;
    out += exp < 0 ? "e-" : "e+";
    char eb[8];
    out.append(eb, std::to_chars(eb, eb + sizeof eb, exp < 0 ? -exp : exp).ptr);
    return;
  }
  char digits[32];
  std::size_t n = 0;
  for (char c : mant) {
    if (c != '.') digits[n++] = c;
  }
  // 1.5e-04 has digits 15 and exponent -4, so three zeros follow the point: 0.00015.
  if (exp < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out.append(digits, n);
  } else if (static_cast<std::size_t>(exp) + 1 >= n) {
    // All digits lie left of the point, and zeros fill the rest: 1.5e+03 is 15 plus two zeros.
    out.append(digits, n);
    out.append(static_cast<std::size_t>(exp) + 1 - n, '0');
  } else {
    // The point falls among the digits: 1.2345e+02 splits after three, giving 123.45.
    out.append(digits, static_cast<std::size_t>(exp) + 1);
    out.push_back('.');
    out.append(digits + exp + 1, n - static_cast<std::size_t>(exp) - 1);
  }
}

std::string formatDouble(double d) {
  std::string s;
  detail::appendDouble(s, d);
  return s;
}

// Rounds to the nearest cent, halves away from zero, on the decimal digits: 1.005 is 1005 with
// exponent -3, one digit is dropped, and the 5 lifts 100 to 101. For -1.005 the result is -101.
Result<std::int64_t> dollarTextAsCents(std::string_view text) {
  if (!validNumber(text)) return failMsg("\"" + shown(text) + "\" is not a number");
  Decimal d = splitDecimal(text);
  std::int64_t exp = d.exp + 2;
  if (exp >= 0) return scaledInt(d, exp, text);
  // Drop the digits below one cent; the first dropped digit decides the rounding.
  std::size_t drop = static_cast<std::size_t>(-exp);
  bool up = false;
  // Equality matters: 0.005 drops its only digit, and that 5 still rounds up to one cent. If more
  // places are dropped than there are digits, as in 0.0004, the amount is below a tenth of a cent
  // and becomes 0.
  if (drop <= d.digits.size()) {
    up = d.digits[d.digits.size() - drop] >= '5';
    d.digits.resize(d.digits.size() - drop);
  } else {
    d.digits.clear();
  }
  Result<std::int64_t> cents = scaledInt(d, 0, text);
  if (!cents || !up) return cents;
  // One more step away from zero would overflow at either end of the range.
  if (*cents == std::numeric_limits<std::int64_t>::max() ||
      *cents == std::numeric_limits<std::int64_t>::min()) {
    return failMsg("the number " + shown(text) + " is outside the 64-bit integer range");
  }
  return d.neg ? *cents - 1 : *cents + 1;
}

// ---- Value ----

const std::string& Value::emptyText() {
  static const std::string empty;
  return empty;
}

Value::Value(double d) {
  if (!std::isfinite(d)) return;  // no JSON form: null
  std::string s;
  detail::appendDouble(s, d);
  v_.emplace<kNumber>(std::move(s));
}

Result<Value> Value::number(std::string_view text) {
  if (!validNumber(text)) return failMsg("\"" + shown(text) + "\" is not a JSON number");
  return Value(NumberTag{}, std::string(text));
}

Value Value::raw(std::string bytes) {
  Value v;
  // Chosen by index, since number text and raw JSON are both built from a std::string.
  v.v_.emplace<kRaw>(std::move(bytes));
  return v;
}

const Array& Value::array() const {
  if (const Array* a = std::get_if<kArray>(&v_)) return *a;
  return kEmptyArray;
}

const Object& Value::object() const {
  if (const Object* o = std::get_if<kObject>(&v_)) return *o;
  return kEmptyObject;
}

Array& Value::array() {
  if (Array* a = std::get_if<kArray>(&v_)) return *a;
  // Whatever the value held before is destroyed, so a mutable call on a string loses the string.
  // The mutable object() does the same, and push and set depend on it.
  return v_.emplace<kArray>();
}

Object& Value::object() {
  if (Object* o = std::get_if<kObject>(&v_)) return *o;
  return v_.emplace<kObject>();
}

// A missing key and a member that is null look alike here; find tells them apart by returning a
// null pointer for the missing one.
const Value& Value::get(std::string_view key) const {
  const Value* v = find(key);
  return v ? *v : kNullValue;
}

const Value* Value::find(std::string_view key) const {
  const Object* o = std::get_if<kObject>(&v_);
  if (!o) return nullptr;
  auto it = o->find(detail::KeyRef{key});
  return it == o->end() ? nullptr : &it->second;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

const Value& Value::at(std::size_t i) const {
  const Array* a = std::get_if<kArray>(&v_);
  return a && i < a->size() ? (*a)[i] : kNullValue;
}

Value& Value::set(std::string_view key, Value v) {
  Object& o = object();
  // One search serves both outcomes: the position is either the existing member or the hint for
  // inserting in key order.
  auto it = o.lower_bound(detail::KeyRef{key});
  if (it != o.end() && it->first == key) {
    it->second = std::move(v);
    return it->second;
  }
  return o.emplace_hint(it, std::string(key), std::move(v))->second;
}

bool Value::erase(std::string_view key) {
  // Goes around object(), so erasing from a value of another type leaves it unchanged and returns
  // false.
  Object* o = std::get_if<kObject>(&v_);
  if (!o) return false;
  auto it = o->find(detail::KeyRef{key});
  if (it == o->end()) return false;
  o->erase(it);
  return true;
}

Value& Value::push(Value v) { return array().emplace_back(std::move(v)); }

std::size_t Value::size() const {
  if (const Array* a = std::get_if<kArray>(&v_)) return a->size();
  if (const Object* o = std::get_if<kObject>(&v_)) return o->size();
  return 0;
}

Result<std::int64_t> Value::asInt() const {
  if (!isNumber()) return failMsg(std::string("expected a number, found ") + detail::typeName(type()));
  const std::string& t = numberText();
  // The common case, a plain integer, needs no decimal analysis.
  std::int64_t n = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), n);
  // from_chars stops at a point or an exponent, so 1.0 and 1e3 fail the end test and take the
  // decimal route, as do integers out of range, which get their error there.
  if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return n;
  Decimal d = splitDecimal(t);
  return scaledInt(d, d.exp, t);
}

Result<double> Value::asDouble() const {
  if (!isNumber()) return failMsg(std::string("expected a number, found ") + detail::typeName(type()));
  const std::string& t = numberText();
  double d = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), d);
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow has no double.
    Decimal dec = splitDecimal(t);
    // from_chars reports the same error for too small and too large. Digit count plus exponent
    // places the number: 1e-400 gives -399 and reads as zero, 1e400 gives 401 and is an error.
    if (static_cast<std::int64_t>(dec.digits.size()) + dec.exp <= 0) return dec.neg ? -0.0 : 0.0;
    return failMsg("the number " + shown(t) + " is too large for a floating-point number");
  }
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
    return failMsg("the number " + shown(t) + " could not be read");
  }
  return d;
}

Result<std::int64_t> Value::asHundredths() const {
  if (!isNumber()) return failMsg(std::string("expected a number, found ") + detail::typeName(type()));
  return dollarTextAsCents(numberText());
}

Result<std::int64_t> Value::dollarsAsCents() const { return asHundredths(); }

Result<std::int64_t> Value::storedCents() const {
  if (!isNumber()) return failMsg(std::string("expected a number, found ") + detail::typeName(type()));
  // A hundredth of the number read as dollars: the exponent moves two places, the digits stay.
  const std::string& t = numberText();
  std::string mant = t;
  std::int64_t exp = 0;
  if (auto e = t.find_first_of("eE"); e != std::string::npos) {
    mant = t.substr(0, e);
    std::string_view x = std::string_view(t).substr(e + 1);
    // The plus sign is legal in JSON but not for from_chars.
    if (!x.empty() && x.front() == '+') x.remove_prefix(1);
    auto r = std::from_chars(x.data(), x.data() + x.size(), exp);
    if (r.ec != std::errc() || r.ptr != x.data() + x.size() || exp > 100000 || exp < -100000)
      return failMsg("the number " + shown(t) + " is outside the 64-bit integer range");
  }
  // The text now has exactly one exponent, as the mantissa was cut before its own. 1234.5 becomes
  // 1234.5e-2, that is 12.345 dollars, which rounds to 1235 cents.
  return dollarTextAsCents(mant + "e" + std::to_string(exp - 2));
}

// Numbers compare by their text, so 1 and 1.0 are different values.
bool Value::operator==(const Value& o) const { return v_ == o.v_; }

}  // namespace tessary::json
