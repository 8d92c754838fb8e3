#pragma once
// Stack traces for the crash log: glibc's backtrace with demangled names.

#include <string>

namespace tessary::webguard {

// The stack of the calling thread, one frame a line, lines joined by CR LF (no trailing one).
// skip leaves out that many innermost frames.
std::string stackTrace(int skip = 0);

// The stack recorded when this thread last threw the exception object obj, or "" when the last
// throw was of another object (or not recorded).
std::string throwStack(const void* obj);

}  // namespace tessary::webguard
