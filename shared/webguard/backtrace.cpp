/*
 * Turns return addresses into readable stack text. Both public functions only pick the frames,
 * from the live stack or from the thread's last recorded throw, and pass them to formatFrames.
 * That asks dladdr for module and symbol first and, when libbacktrace is built in, prefers its
 * name with file and line.
 */
#include "shared/webguard/backtrace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "shared/webguard/throw_hook.h"

#ifdef TESSARY_HAVE_LIBBACKTRACE
#include <backtrace.h>

#include <mutex>
#endif

namespace tessary::webguard {

namespace {

// A name that isn't a mangled C++ one, such as main, fails to demangle and is returned unchanged.
std::string demangle(const char* name) {
  if (!name) return "?";
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> dem(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                  std::free);
  return status == 0 && dem ? dem.get() : name;
}

#ifdef TESSARY_HAVE_LIBBACKTRACE
// Names from the debug information (local functions and inlined calls too), file and line.
backtrace_state* debugState() {
  // One state serves the whole process, because libbacktrace has no call to free it; call_once
  // lets threads race to the first use.
  static std::once_flag once;
  static backtrace_state* state = nullptr;
  std::call_once(once, [] {
    state = backtrace_create_state(
        nullptr, 1, [](void*, const char*, int) {}, nullptr);
  });
  return state;
}

std::string describe(uintptr_t pc) {
  backtrace_state* st = debugState();
  if (!st) return {};
  std::string out;
  // Calls back once per function at this address, innermost inlined one first, and returning 0
  // asks for the next. The result reads like "inner at a.h:5 <- outer at b.cpp:9".
  backtrace_pcinfo(
      st, pc,
      [](void* data, uintptr_t, const char* file, int line, const char* fn) -> int {
        auto& o = *static_cast<std::string*>(data);
        if (!fn) return 0;
        if (!o.empty()) o += " <- ";  // inlined into the next one
        o += demangle(fn);
        if (file) o += std::string(" at ") + file + ":" + std::to_string(line);
        return 0;
      },
      [](void*, const char*, int) {}, &out);
  // Without debug information the symbol table may still know the enclosing function, though not
  // its line.
  if (out.empty()) {
    backtrace_syminfo(
        st, pc,
        [](void* data, uintptr_t, const char* sym, uintptr_t, uintptr_t) {
          if (sym) *static_cast<std::string*>(data) = demangle(sym);
        },
        [](void*, const char*, int) {}, &out);
  }
  return out;
}
#endif

std::string formatFrames(void* const* frames, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    Dl_info info{};
    std::string name = "?";
    std::string module = "?";
    uintptr_t off = 0;
    if (dladdr(frames[i], &info)) {
      if (info.dli_fname) module = info.dli_fname;
      if (info.dli_sname) {
        name = demangle(info.dli_sname);
        off = reinterpret_cast<uintptr_t>(frames[i]) - reinterpret_cast<uintptr_t>(info.dli_saddr);
      } else if (info.dli_fbase) {
        // With no symbol the distance from the module's load address is given, which can be looked
        // up later.
        off = reinterpret_cast<uintptr_t>(frames[i]) - reinterpret_cast<uintptr_t>(info.dli_fbase);
      }
    }
#ifdef TESSARY_HAVE_LIBBACKTRACE
    // A return address points after its call: look up the byte before it.
    if (std::string d = describe(reinterpret_cast<uintptr_t>(frames[i]) - 1); !d.empty()) {
      name = d;
      off = 0;
    }
#endif
    char line[64];
    // A frame at 0x401a2c in foo, which starts at 0x401a10, reads "#3  0x401a2c foo+0x1c (app)".
    std::snprintf(line, sizeof line, "#%-2d %p ", i, frames[i]);
    if (!out.empty()) out += "\r\n";
    out += line;
    out += name;
    if (off) {
      char offText[32];
      std::snprintf(offText, sizeof offText, "+0x%lx", static_cast<unsigned long>(off));
      out += offText;
    }
    out += " (" + module + ")";
  }
  return out;
}

}  // namespace

std::string stackTrace(int skip) {
  void* frames[64];
  int n = backtrace(frames, 64);
  // With 10 frames and skip 2, from is 3 and 7 are printed; a skip past the end gives an empty
  // text.
  int from = std::min(n, skip + 1);  // leave out this function too
  return formatFrames(frames + from, n - from);
}

// Compares addresses only and never reads obj. The record belongs to the thread, so ask on the
// thread that threw, before it throws anything else.
std::string throwStack(const void* obj) {
  const ThrowRecord& t = lastThrow();
  if (t.object != obj || t.count <= 0) return {};
  // Frame 0 is the hook itself.
  return formatFrames(t.frames + 1, t.count - 1);
}

}  // namespace tessary::webguard
