#pragma once
// Tables of a program's routes: every /api/ route a router serves is handed to the check with its
// line of the table, and a route the table lacks fails the test, so each new route gets a line.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shared/web/router.h"

namespace tessary::testing {

template <class Line, class Check>
void forEachApiRoute(const web::Router& router, const std::map<std::string, Line>& table, Check check) {
  for (const std::string& path : router.patterns()) {
    if (!path.starts_with("/api/")) continue;
    SCOPED_TRACE(path);
    auto it = table.find(path);
    if (it == table.end()) {
      ADD_FAILURE() << "a route with no line in the table";
      continue;
    }
    check(path, it->second);
  }
}

}  // namespace tessary::testing
