// The HTTPS client library's functions the suite calls, each going to the library loaded at the
// first call, written against the library's own declarations.

#include <curl/curl.h>

#include <cstdarg>

#include "shared/lazylib/lazylib.h"

namespace {
constexpr const char* kLib = "libcurl.so.4";
}

// The names in parentheses: the library's header may make them macros that check argument types.
TESSARY_LAZY_C(void, curl_easy_cleanup, (CURL * curl), (curl))
TESSARY_LAZY_C(CURL*, curl_easy_init, (void), ())
TESSARY_LAZY_C(CURLcode, curl_easy_perform, (CURL * curl), (curl))
TESSARY_LAZY_C(void, curl_easy_reset, (CURL * curl), (curl))
TESSARY_LAZY_C(const char*, curl_easy_strerror, (CURLcode code), (code))
TESSARY_LAZY_C(void, curl_free, (void* p), (p))
TESSARY_LAZY_C(CURLcode, curl_global_init, (long flags), (flags))
TESSARY_LAZY_C(struct curl_slist*, curl_slist_append, (struct curl_slist * list, const char* data), (list, data))
TESSARY_LAZY_C(void, curl_slist_free_all, (struct curl_slist * list), (list))
TESSARY_LAZY_C(CURLU*, curl_url, (void), ())
TESSARY_LAZY_C(void, curl_url_cleanup, (CURLU * handle), (handle))
TESSARY_LAZY_C(CURLUcode, curl_url_get, (CURLU * handle, CURLUPart what, char** part, unsigned int flags),
             (handle, what, part, flags))
TESSARY_LAZY_C(CURLUcode, curl_url_set, (CURLU * handle, CURLUPart what, const char* part, unsigned int flags),
             (handle, what, part, flags))

// An option's one argument is of the kind its number's range gives, as the library reads it.
extern "C" CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
  static auto* const real = tessary::lazylib::function<decltype(curl_easy_setopt)>(kLib, "curl_easy_setopt");
  va_list ap;
  va_start(ap, option);
  CURLcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = real(curl, option, va_arg(ap, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    rc = real(curl, option, va_arg(ap, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    using AnyFunction = void (*)();
    rc = real(curl, option, va_arg(ap, AnyFunction));
  } else if (option < CURLOPTTYPE_BLOB) {
    rc = real(curl, option, va_arg(ap, curl_off_t));
  } else {
    rc = real(curl, option, va_arg(ap, void*));
  }
  va_end(ap);
  return rc;
}

// Every kind of information is answered through a pointer.
extern "C" CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
  static auto* const real = tessary::lazylib::function<decltype(curl_easy_getinfo)>(kLib, "curl_easy_getinfo");
  va_list ap;
  va_start(ap, info);
  CURLcode rc = real(curl, info, va_arg(ap, void*));
  va_end(ap);
  return rc;
}
