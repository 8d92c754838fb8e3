#include "shared/lazylib/lazylib.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace tessary::lazylib {

void* symbol(const char* library, const char* name) {
  static std::mutex mu;
  static auto* handles = new std::map<std::string, void*>;  // used until the process ends
  void* handle = nullptr;
  {
    std::lock_guard g(mu);
    void*& slot = (*handles)[library];
    // Local: its symbols don't stand in for anyone else's; ours call it through here.
    if (slot == nullptr) slot = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    handle = slot;
  }
  void* found = handle != nullptr ? ::dlsym(handle, name) : nullptr;
  if (found == nullptr) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "The library %s (%s) can't be loaded: %s. Reinstall the program.\n", library, name,
                 why != nullptr ? why : "not found");
    std::abort();
  }
  return found;
}

}  // namespace tessary::lazylib
