#pragma once
// One parsed value of a source PDF, as the reader hands it around.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::pagegraft {

enum class Kind {
  Null = 0,
  Numeric = 1,
  Token = 2,  // names, keywords, operators
  HexString = 3,
  String = 4,
  Dictionary = 5,
  Array = 6,
  ObjDec = 7,     // "N G obj"
  Reference = 8,  // "N G R"
  Object = 9,     // a resolved indirect object; its value in `inner`
  Stream = 10,    // a resolved object with stream data: dictionary in `inner`, data in `bytes`
  Boolean = 11,
  Real = 12,
};

struct Value {
  Kind type = Kind::Null;
  std::string str;  // a string's bytes as written, or the token
  int64_t i = 0;
  double real = 0;
  bool b = false;
  std::vector<std::pair<std::string, Value>> dict;
  std::vector<Value> array;
  int64_t id = 0, gen = 0;
  std::shared_ptr<Value> inner;
  std::string bytes;

  // A dictionary entry (of this dictionary, or of the dictionary an object or stream holds).
  const Value* get(std::string_view key) const;
  // The dictionary of a dictionary, object or stream value; null for anything else.
  const Value* asDict() const;
  bool isNumber() const { return type == Kind::Numeric || type == Kind::Real; }
  double number() const { return type == Kind::Numeric ? static_cast<double>(i) : real; }
};

}  // namespace tessary::pagegraft
