#pragma once
// A record's JSON members listed once: each entry names the member, the field it fills, its
// reading rule and when it is written. The same list reads the record, checks a file before it
// is kept, and writes the record in the list's order, so the two directions can't drift apart.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/utf8.h"
#include "shared/json/json.h"

namespace tessary::json {

// When a member is written.
enum class Emit {
  Always,   // every time
  WhenSet,  // only when not empty text, not false, not 0
};

template <class R>
struct Member {
  std::string name;
  // Reads a present, non-null value into the record, changing nothing when it fails; the error
  // says what the value must be ("must be a string, not a number").
  std::function<Status(const Value&, R&)> read;
  // Writes the member (key and value), or nothing.
  std::function<void(Writer&, std::string_view name, const R&)> write;
};

template <class R>
using Members = std::vector<Member<R>>;

// "must be <want>, not <the value's type>", the reading rules' error.
Error mustBe(const char* want, const Value& v);
// The error of one member, named: member "<name>" <what>.
Error memberError(std::string_view name, const Error& what);

// Reads every member of the list that obj has (a missing or null member keeps its field); a
// member that fails its rule keeps its field too and the others are still read. The first
// failure is returned, naming the member. Names match as Value::memberText matches them.
template <class R>
Status readMembers(const Value& obj, R& rec, const Members<R>& list, Value::NameCase c = Value::NameCase::Exact) {
  Status first;
  for (const Member<R>& m : list) {
    const Value* v = c == Value::NameCase::Ignore ? findCI(obj, m.name) : obj.find(m.name);
    if (v == nullptr || v->isNull()) continue;
    if (Status s = m.read(*v, rec); !s && first) first = std::unexpected(memberError(m.name, s.error()));
  }
  return first;
}

// The record as a JSON object, its members in the list's order.
template <class R>
void writeMembers(Writer& w, const R& rec, const Members<R>& list) {
  w.beginObject();
  for (const Member<R>& m : list) {
    if (m.write) m.write(w, m.name, rec);
  }
  w.endObject();
}

// ---- reading rules ----

// Text only, as it is.
template <class R>
Member<R> textMember(std::string name, std::string R::* field, Emit e = Emit::WhenSet) {
  return {std::move(name),
          [field](const Value& v, R& r) -> Status {
            if (!v.isString()) return std::unexpected(mustBe("a string", v));
            r.*field = v.str();
            return {};
          },
          [field, e](Writer& w, std::string_view k, const R& r) {
            if (e == Emit::Always || !(r.*field).empty()) w.member(k, r.*field);
          }};
}

// Text only, without surrounding white space (as Value::memberTrimmed).
template <class R>
Member<R> trimmedMember(std::string name, std::string R::* field, Emit e = Emit::WhenSet) {
  Member<R> m = textMember(std::move(name), field, e);
  m.read = [field](const Value& v, R& r) -> Status {
    if (!v.isString()) return std::unexpected(mustBe("a string", v));
    r.*field = std::string(text::trimSpace(v.str()));
    return {};
  };
  return m;
}

// true or false only.
template <class R>
Member<R> boolMember(std::string name, bool R::* field, Emit e = Emit::WhenSet) {
  return {std::move(name),
          [field](const Value& v, R& r) -> Status {
            if (!v.isBool()) return std::unexpected(mustBe("true or false", v));
            r.*field = v.asBool();
            return {};
          },
          [field, e](Writer& w, std::string_view k, const R& r) {
            if (e == Emit::Always || r.*field) w.member(k, r.*field);
          }};
}

// A whole number (any notation of an integral value, as Value::asInt).
template <class R, Integer T>
Member<R> wholeMember(std::string name, T R::* field, Emit e = Emit::WhenSet) {
  return {std::move(name),
          [field](const Value& v, R& r) -> Status {
            if (!v.isNumber()) return std::unexpected(mustBe("a number", v));
            auto n = v.asInt();
            if (!n) return std::unexpected(n.error());
            r.*field = static_cast<T>(*n);
            return {};
          },
          [field, e](Writer& w, std::string_view k, const R& r) {
            if (e == Emit::Always || r.*field != 0) w.member(k, r.*field);
          }};
}

// Stored whole cents (as Value::storedCents).
template <class R>
Member<R> centsMember(std::string name, std::int64_t R::* field, Emit e = Emit::WhenSet) {
  Member<R> m = wholeMember(std::move(name), field, e);
  m.read = [field](const Value& v, R& r) -> Status {
    if (!v.isNumber()) return std::unexpected(mustBe("a number", v));
    auto n = v.storedCents();
    if (!n) return std::unexpected(n.error());
    r.*field = *n;
    return {};
  };
  return m;
}

// An object of entries by key, each entry read on its own (readOne false: the entry is left out);
// written when it holds any.
template <class R, class T>
Member<R> keyedMember(std::string name, std::map<std::string, T> R::* field, bool (*readOne)(const Value&, T&),
                      void (*writeOne)(Writer&, const T&)) {
  return {std::move(name),
          [field, readOne](const Value& v, R& r) -> Status {
            if (!v.isObject()) return std::unexpected(mustBe("an object", v));
            for (const auto& [k, e] : v.object()) {
              T one;
              if (readOne(e, one)) (r.*field)[k] = std::move(one);
            }
            return {};
          },
          [field, writeOne](Writer& w, std::string_view k, const R& r) {
            if ((r.*field).empty()) return;
            w.key(k).beginObject();
            for (const auto& [key, one] : r.*field) {
              w.key(key);
              writeOne(w, one);
            }
            w.endObject();
          }};
}

}  // namespace tessary::json
