/*
 * Wraps a feature's handlers in the program's permission or sign-in step before registering them
 * with the router, and maps each program to the name its records store.
 */
#include "shared/web/host.h"

#include <utility>

namespace tessary::web {

std::string_view Host::id() const {
  switch (program) {
    case Program::Field:
      return "field";
    case Program::KeyShop:
      return "bitwell";
    case Program::Dispatch:
      break;
  }
  return "zuriredu";
}

Handler Host::guard(std::string_view key, Handler h) const {
  if (permit)
    if (Middleware m = permit(key)) return m(std::move(h));
  return signIn ? signIn(std::move(h)) : h;
}

void Host::add(Router& router, const std::string& path, std::string_view key, Handler h) const {
  router.handle(path, guard(key, std::move(h)));
}

void Host::add(Router& router, const std::string& path, std::string_view key,
               void (*h)(const Host&, ResponseWriter&, Request&)) const {
  // Captures a copy of the host, so the route doesn't depend on the caller's object staying alive.
  add(router, path, key, [host = *this, h](ResponseWriter& w, Request& r) { h(host, w, r); });
}

}  // namespace tessary::web
