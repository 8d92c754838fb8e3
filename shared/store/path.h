#pragma once
// Lexical path helpers (POSIX: "/" separators) and the file-name pattern matcher used by Glob.

#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"

namespace tessary::store {

// The malformed-pattern failure of Glob and matchPattern.
extern const ErrorKind ErrBadPattern;  // "syntax error in pattern"

// The shortest equivalent path: "/" separators, no "." or empty segments, ".." folded where
// possible; "" becomes ".".
std::string cleanPath(std::string_view p);
// True when p is in its clean form already (cleanPath answers it unchanged).
bool isCleanPath(std::string_view p);
// Joins the non-empty elements with "/" and cleans the result ("" when all are empty).
std::string joinPath(std::string_view a, std::string_view b);
std::string joinPath(std::string_view a, std::string_view b, std::string_view c);
// The name of p's lock file: p cleaned, then ".lock".
std::string lockFileOf(std::string_view p);
// Everything before the last element, cleaned ("." for a bare name, "/" for the root).
std::string dirName(std::string_view p);
// The last element ("." for "", "/" for the root).
std::string baseName(std::string_view p);
// Splits at "/" (no cleaning).
std::vector<std::string> splitPath(std::string_view p);

// True when pattern holds any of * ? [ and the escape \.
bool hasMeta(std::string_view pattern);
// Matches one path element against a pattern: * (any run without "/"), ? (one character other
// than "/"), [class] with ranges and a leading ^ for negation, \ escaping the next character.
// A malformed pattern fails with ErrBadPattern.
Result<bool> matchPattern(std::string_view pattern, std::string_view name);

}  // namespace tessary::store
