#pragma once
// Libraries a program may never need in a run (the PostgreSQL client when the office data is in
// folders, the HTTPS client until an outside service is asked, the picture, QR code and regular
// expression libraries until a photo, a code or a matched text), loaded at their first use instead
// of at start: the two clients each pull in a dozen libraries of their own (TLS, Kerberos, LDAP)
// whose loading alone costs a program ~4 MB of resident memory and time at start, and each library
// loaded keeps its tables and the code around its start-up resident.

namespace tessary::lazylib {

// The address of name in library (a soname), the library loaded at the first ask. A library or a
// symbol that isn't there is a broken installation, as it would be at start: the program says so
// and stops.
void* symbol(const char* library, const char* name);

// A function of library as the type F of its declaration.
template <class F>
F* function(const char* library, const char* name) {
  return reinterpret_cast<F*>(symbol(library, name));
}

}  // namespace tessary::lazylib

// Defines the library's C function `name` (of the soname kLib, a constant of the including file)
// as a call of its own, looked up at the first call; written against the library's declaration,
// so a signature that doesn't match it doesn't build.
#define TESSARY_LAZY_C(ret, name, params, args)                                        \
  extern "C" ret name params {                                                         \
    static auto* const real = tessary::lazylib::function<decltype(name)>(kLib, #name); \
    return real args;                                                                  \
  }
