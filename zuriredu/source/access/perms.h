#pragma once
// The route permission table: for each API path, what a reading request (GET, HEAD) and what a
// changing request needs. One ordered table; the first row whose path test accepts the request
// and that decides for its kind of method is the one used. New routes add their rows here.

#include <string>
#include <string_view>
#include <vector>

#include "shared/json/json.h"
#include "shared/operators/operators.h"

namespace tessary::zuriredu::access {

enum class Decision {
  Next,       // this row does not decide for this kind of method
  Allow,      // any signed-in operator
  Need,       // the action in any one of the sections
  ChangeLog,  // admins only, with the change-log refusal
  AdminOnly,  // admins only, "Only an admin can do that."
  Order,      // judged by what the work order save changes
};

struct Rule {
  Decision decision = Decision::Next;
  operators::Action action = operators::Action::See;
  std::vector<std::string_view> sections;
};

struct PermRow {
  enum class Match { Exact, Prefix, ARQuery } match;
  std::vector<std::string_view> paths;  // Exact: any of them; Prefix: the one prefix
  Rule reading;
  Rule changing;
};

const std::vector<PermRow>& permTable();

// What the request needs: the first deciding row, else allowed for reading and admin-only for
// changing. query is the request's raw query (only the "/api/ar" row looks at it).
Rule ruleFor(std::string_view method, std::string_view path, const std::string& rawQuery);

// "You don't have permission to <verb> <labels>. Ask an admin ..."
std::string needMessage(operators::Action act, const std::vector<std::string_view>& sections);

// The value with every number in its shortest form (1.0 and 1 alike, 1e3 as 1000), as the office
// app may write either.
json::Value canonValue(const json::Value& v);

// The canonical bytes of a raw JSON value for comparison (absent = null; re-encoded with sorted
// members and numbers in their shortest form; undecodable text compared as it is).
std::string dCanon(const json::Value* raw);

// The need of a work order save: the new order's data and the stored order (null when none).
Rule orderRule(const json::Value& newData, const json::Value* stored);

}  // namespace tessary::zuriredu::access
