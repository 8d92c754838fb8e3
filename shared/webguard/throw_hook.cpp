// Kept apart from <cxxabi.h>, whose declaration of the runtime's throw this file replaces.
#include "shared/webguard/throw_hook.h"

#include <dlfcn.h>
#include <execinfo.h>

namespace std {
class type_info;
}

namespace tessary::webguard {

namespace {
thread_local ThrowRecord tRecord;
}

const ThrowRecord& lastThrow() { return tRecord; }

}  // namespace tessary::webguard

extern "C" {

using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

// Records the frames (addresses only; names are looked up when an entry is written) and throws
// through the runtime's own function.
[[noreturn]] void __cxa_throw(void* obj, std::type_info* type, void (*dest)(void*)) {
  static CxaThrow real = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  if (!real) __builtin_trap();  // no runtime to throw with: nothing sane is left to do
  auto& r = tessary::webguard::tRecord;
  r.object = obj;
  r.count = backtrace(r.frames, 48);
  real(obj, type, dest);
  __builtin_unreachable();
}

}  // extern "C"
