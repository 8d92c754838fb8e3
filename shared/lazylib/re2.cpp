// The regular expression library's functions the suite calls, each going to the library loaded
// at the first call. The matching functions are written against the library's own declarations;
// the constructors and the destructor, which C++ can't forward as functions, by their linker names
// (a declaration that changes changes its name, and the suite then doesn't link).

#include <re2/re2.h>

#include <string>

#include "shared/lazylib/lazylib.h"

namespace {
constexpr const char* kLib = "libre2.so.9";

template <class F>
F* real(const char* name) {
  return tessary::lazylib::function<F>(kLib, name);
}
}  // namespace

namespace re2 {

bool RE2::FullMatchN(const StringPiece& text, const RE2& re, const Arg* const args[], int n) {
  static auto* const f = real<decltype(FullMatchN)>("_ZN3re23RE210FullMatchNERKNS_11StringPieceERKS0_PKPKNS0_3ArgEi");
  return f(text, re, args, n);
}

bool RE2::PartialMatchN(const StringPiece& text, const RE2& re, const Arg* const args[], int n) {
  static auto* const f =
      real<decltype(PartialMatchN)>("_ZN3re23RE213PartialMatchNERKNS_11StringPieceERKS0_PKPKNS0_3ArgEi");
  return f(text, re, args, n);
}

bool RE2::FindAndConsumeN(StringPiece* input, const RE2& re, const Arg* const args[], int n) {
  static auto* const f =
      real<decltype(FindAndConsumeN)>("_ZN3re23RE215FindAndConsumeNEPNS_11StringPieceERKS0_PKPKNS0_3ArgEi");
  return f(input, re, args, n);
}

bool RE2::Replace(std::string* str, const RE2& re, const StringPiece& rewrite) {
  static auto* const f = real<decltype(Replace)>(
      "_ZN3re23RE27ReplaceEPNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKS0_RKNS_11StringPieceE");
  return f(str, re, rewrite);
}

int RE2::GlobalReplace(std::string* str, const RE2& re, const StringPiece& rewrite) {
  static auto* const f = real<decltype(GlobalReplace)>(
      "_ZN3re23RE213GlobalReplaceEPNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKS0_RKNS_11StringPieceE");
  return f(str, re, rewrite);
}

// A member function takes its object as its first argument.
bool RE2::Match(const StringPiece& text, size_t startpos, size_t endpos, Anchor anchor, StringPiece* submatch,
                int nsubmatch) const {
  using F = bool(const RE2*, const StringPiece&, size_t, size_t, Anchor, StringPiece*, int);
  static auto* const f = real<F>("_ZNK3re23RE25MatchERKNS_11StringPieceEmmNS0_6AnchorEPS1_i");
  return f(this, text, startpos, endpos, anchor, submatch, nsubmatch);
}

namespace re2_internal {
template <>
bool Parse(const char* str, size_t n, std::string* dest) {
  static auto* const f = real<bool(const char*, size_t, std::string*)>(
      "_ZN3re212re2_internal5ParseINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEEEbPKcmPT_");
  return f(str, n, dest);
}
}  // namespace re2_internal

}  // namespace re2

// The constructors and the destructor: a C++ one would make and unmake the members around the
// library's own, so these are functions under the linker names the suite's calls go to.
#define TESSARY_RE2_SPECIAL(cname, symbol, params, args)                     \
  extern "C" void cname params __asm__(symbol);                              \
  extern "C" void cname params {                                             \
    static auto* const f = real<void params>(symbol);                        \
    f args;                                                                  \
  }

TESSARY_RE2_SPECIAL(tessary_re2_new_cstr, "_ZN3re23RE2C1EPKc", (re2::RE2 * self, const char* pattern),
                    (self, pattern))
TESSARY_RE2_SPECIAL(tessary_re2_new_piece, "_ZN3re23RE2C1ERKNS_11StringPieceE",
                    (re2::RE2 * self, const re2::StringPiece& pattern), (self, pattern))
TESSARY_RE2_SPECIAL(tessary_re2_new_string, "_ZN3re23RE2C1ERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
                    (re2::RE2 * self, const std::string& pattern), (self, pattern))
TESSARY_RE2_SPECIAL(tessary_re2_delete, "_ZN3re23RE2D1Ev", (re2::RE2 * self), (self))
