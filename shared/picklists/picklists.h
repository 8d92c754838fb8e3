#pragma once
// The pick lists of names typed on jobs that are not on the price list: the typed-in names file,
// the names typed on quotes and surveys (minus the office's deletions), and the price each name
// was last used at, with the routes /api/fieldparts, /api/customtasks and
// /api/customtasks/delete that the office and key shop programs serve.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/host.h"
#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::picklists {

// The four lists of the answer ("parts" holds the category "part").
struct Lists {
  std::vector<std::string> parts, labor, service, key;
  std::vector<std::string>* of(std::string_view category);
};

// The remembered price of one name.
struct FieldPrice {
  std::int64_t price = 0;  // cents
  std::string at;          // the source's day or moment
  std::string from;        // "Invoice 1042", "Quote 26-1001", "Survey Acme"
  std::string no;          // part number, "" when none
};
// Category ("part", "labor", "service", "key") to name (spelled as in its list) to price.
using Prices = std::map<std::string, std::map<std::string, FieldPrice>, std::less<>>;
// Category to names.
using Names = std::map<std::string, std::vector<std::string>, std::less<>>;

// The typed-in names file read into the four lists.
Lists taskLists(const std::string& dataDir);
// Names typed on quotes that aren't cancelled, without the ones deleted since; cached 20 seconds.
std::shared_ptr<const Names> quoteTypedNames(const std::string& dataDir);
// Part names typed on surveys, without the ones deleted since; not cached.
std::vector<std::string> surveyTypedParts(const std::string& dataDir);
// The remembered prices of the lists' names from invoices, quotes and surveys; cached 20 seconds
// for the same names.
std::shared_ptr<const Prices> fieldPrices(const std::string& dataDir, const Lists& lists);
// The office's lists: the typed-in names with the quote and survey names added.
Lists officeLists(const std::string& dataDir);
// Records that the office deleted a name (lower case) from a category, and forgets the quote
// names so the next lists leave it out.
void fieldRemoved(const std::string& dataDir, std::string_view category, const std::string& lowerName);

// {"parts", "labor", "service", "key"} and, when prices are given, "prices".
std::string listsJSON(const Lists& lists, const Prices* prices);

// /api/fieldparts, /api/customtasks and, in the office, /api/customtasks/delete behind the
// permission key "picklists". The office's /api/fieldparts carries the quote and survey names and the prices;
// the key shop's answers only the typed-in names file. A change holds the host's change locks
// on the names file (else its data lock).
void pickListRoutes(web::Router& router, const web::Host& host);
void handleFieldParts(const web::Host& site, web::ResponseWriter& w, web::Request& r);
void handleCustomTasks(const web::Host& site, web::ResponseWriter& w, web::Request& r);
void handleCustomTaskDelete(const web::Host& site, web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::picklists
