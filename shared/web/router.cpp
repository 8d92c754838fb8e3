/*
 * Chooses a handler by path, trying in turn a redirect to the clean form, an exact pattern, a
 * redirect to the path plus "/", the longest subtree prefix and a 404. Each request is looked up
 * anew, so the handler made from a router also sees patterns registered after it was made.
 */
#include "shared/web/router.h"

#include <algorithm>

#include <vector>

namespace tessary::web {

std::string cleanPath(std::string_view p) {
  if (p.empty()) return "/";
  std::vector<std::string_view> parts;
  size_t i = 0;
  // Runs once more at i == size, where the segment is empty and dropped; j + 1 then ends the loop.
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view seg = p.substr(i, j - i);
    if (seg == "..") {
      // At the root there is nothing to pop, so "/../x" becomes "/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string out = "/";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out.push_back('/');
    out += parts[k];
  }
  // The size check keeps "/" from becoming "//".
  if (p.back() == '/' && out.size() > 1) out.push_back('/');  // keep the trailing slash written
  return out;
}

bool Router::handle(const std::string& pattern, Handler h) {
  if (pattern.empty() || pattern.front() != '/' || !h) return false;
  auto& table = pattern.back() == '/' ? subtree_ : exact_;
  return table.emplace(pattern, std::move(h)).second;
}

Handler Router::find(Request& r, std::string* pattern) const {
  if (pattern) pattern->clear();
  auto withQuery = [&](const std::string& path) {
    std::string url = escapePath(path);
    if (!r.rawQuery.empty()) url += "?" + r.rawQuery;
    return url;
  };
  std::string clean = cleanPath(r.path);
  if (clean != r.path) return redirectHandler(withQuery(clean), 301);
  if (auto it = exact_.find(r.path); it != exact_.end()) {
    if (pattern) *pattern = it->first;
    return it->second;
  }
  // "/x" with only "/x/" registered: send the client to the subtree.
  if (subtree_.contains(r.path + "/")) return redirectHandler(withQuery(r.path + "/"), 301);
  // Longest subtree pattern that is a prefix of the path.
  for (size_t len = r.path.size(); len > 0; --len) {
    // Subtree keys end in "/", so "/admin/x/y.js" is looked up only as "/admin/x/", "/admin/" and
    // "/".
    if (r.path[len - 1] != '/') continue;
    if (auto it = subtree_.find(std::string_view(r.path).substr(0, len)); it != subtree_.end()) {
      if (pattern) *pattern = it->first;
      return it->second;
    }
  }
  return notFoundHandler();
}

void Router::serve(ResponseWriter& w, Request& r) const { find(r)(w, r); }

std::vector<std::string> Router::patterns() const {
  std::vector<std::string> out;
  for (const auto& m : {&exact_, &subtree_})
    for (const auto& [p, h] : *m) out.push_back(p);
  // Each map is ordered, but the two lists joined are not.
  std::sort(out.begin(), out.end());
  return out;
}

Handler Router::handler() const {
  return [this](ResponseWriter& w, Request& r) { serve(w, r); };
}

}  // namespace tessary::web
