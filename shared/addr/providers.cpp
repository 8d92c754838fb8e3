// The provider calls of the address look-up: Google's autocomplete and place details, Photon's
// search, and the one sender they share.

#include <array>
#include <cstdlib>
#include <set>

#include "shared/addr/addr.h"
#include "shared/core/text.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/json/json.h"
#include "shared/web/client.h"

namespace tessary::addr {
namespace {

// Applied by addrDo as the response limit. An answer beyond 2 MiB is reported as unexpected, not
// as a connection failure.
constexpr std::size_t kMaxAnswer = 2 * 1024 * 1024;
// Google returns only the fields named in this mask, so a member that addrGoogleSuggest starts to
// read must be added here too, or it arrives empty.
constexpr const char* kSuggestMask =
    "suggestions.placePrediction.placeId,suggestions.placePrediction.text.text,"
    "suggestions.placePrediction.structuredFormat";

// The 50 states, the District of Columbia and Puerto Rico.
constexpr std::array<std::pair<std::string_view, std::string_view>, 52> kStates{{
    {"alabama", "AL"},        {"alaska", "AK"},        {"arizona", "AZ"},
    {"arkansas", "AR"},       {"california", "CA"},    {"colorado", "CO"},
    {"connecticut", "CT"},    {"delaware", "DE"},      {"district of columbia", "DC"},
    {"florida", "FL"},        {"georgia", "GA"},       {"hawaii", "HI"},
    {"idaho", "ID"},          {"illinois", "IL"},      {"indiana", "IN"},
    {"iowa", "IA"},           {"kansas", "KS"},        {"kentucky", "KY"},
    {"louisiana", "LA"},      {"maine", "ME"},         {"maryland", "MD"},
    {"massachusetts", "MA"},  {"michigan", "MI"},      {"minnesota", "MN"},
    {"mississippi", "MS"},    {"missouri", "MO"},      {"montana", "MT"},
    {"nebraska", "NE"},       {"nevada", "NV"},        {"new hampshire", "NH"},
    {"new jersey", "NJ"},     {"new mexico", "NM"},    {"new york", "NY"},
    {"north carolina", "NC"}, {"north dakota", "ND"},  {"ohio", "OH"},
    {"oklahoma", "OK"},       {"oregon", "OR"},        {"pennsylvania", "PA"},
    {"puerto rico", "PR"},    {"rhode island", "RI"},  {"south carolina", "SC"},
    {"south dakota", "SD"},   {"tennessee", "TN"},     {"texas", "TX"},
    {"utah", "UT"},           {"vermont", "VT"},       {"virginia", "VA"},
    {"washington", "WA"},     {"west virginia", "WV"}, {"wisconsin", "WI"},
    {"wyoming", "WY"},
}};

// A variable that is set but empty counts as unset. Trailing slashes come off because the callers
// append paths that begin with one.
std::string baseFrom(const char* env, std::string_view fallback) {
  const char* v = std::getenv(env);
  std::string base = v != nullptr && *v != '\0' ? v : std::string(fallback);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// One client for every provider call; each request carries the 8-second limit.
const web::Client& client() {
  // Built at the first call and then shared; C++ makes this initialisation safe when several
  // threads arrive together.
  static const web::Client c;
  return c;
}

// Sends the request and decodes the answer; statuses below 500 are decoded too, so that Google's
// error object reaches the caller.
Result<json::Value> addrDo(web::Client::Request req) {
  // Both limits are set here and replace whatever the caller put into the request.
  req.timeout = std::chrono::seconds(8);
  req.maxResponseBytes = kMaxAnswer;
  auto resp = client().send(req);
  constexpr const char* kOdd = "The address look-up sent back something unexpected.";
  if (!resp) {
    // An oversized answer means the service was reached, so it must be told apart before the
    // general "couldn't be reached" message.
    if (resp.error().is(ErrTooBig)) return failMsg(kOdd);
    return failMsg("The address look-up couldn't be reached - type the address in.");
  }
  // Tested before decoding, because the body of a server failure need not be JSON and would
  // otherwise be reported as an unexpected answer.
  if (resp->status >= 500) return failMsg("The address look-up isn't answering right now - type the address in.");
  auto v = json::parse(resp->body);
  if (!v) return failMsg(kOdd);
  return std::move(*v);
}

// Google's error object as an error, or none.
std::optional<Error> googleError(const json::Value& v) {
  const json::Value* e = v.isObject() ? v.find("error") : nullptr;
  if (e == nullptr || !e->isObject()) return std::nullopt;
  const std::string& msg = (*e)["message"].str();
  if (msg.empty()) return std::nullopt;
  return failMsg("Google: " + msg).error();
}

// The 5 is the length of ", USA": "Austin, TX, USA" becomes "Austin, TX". The country in any other
// place or spelling stays.
std::string cutUSA(std::string s) {
  if (s.ends_with(", USA")) s.resize(s.size() - 5);
  return s;
}

// Only the text is lowered, so the word looked for must be given in lower case.
bool hasCI(std::string_view text, std::string_view what) {
  return text::simpleLower(text).find(what) != std::string::npos;
}

std::string trimmed(std::string_view s) { return std::string(text::trimSpace(s)); }

// Whole numbers are printed as integers so that an id has one stable spelling; a number that
// doesn't convert keeps its own text, and other values are read as strings.
std::string numberOrText(const json::Value& v) {
  if (v.isNumber()) {
    if (auto n = v.asInt()) return std::to_string(*n);
    return v.numberText();
  }
  return v.str();
}

}  // namespace

// Only a full state name is translated, whatever its case: " Texas " gives "TX". Anything else
// comes back trimmed but otherwise unchanged, so "TX" stays "TX".
std::string stateAbbr(std::string_view name) {
  std::string t = trimmed(name);
  std::string low = text::simpleLower(t);
  for (const auto& [full, code] : kStates)
    if (full == low) return std::string(code);
  return t;
}

// Accepts 8 to 64 characters, each a letter, a digit, an underscore or a hyphen. An empty token
// fails here, although the Google calls below accept one and leave it out.
bool addrSessOK(std::string_view token) {
  if (token.size() < 8 || token.size() > 64) return false;
  // The unsigned type matters: std::isalnum is undefined for the negative values a plain char can
  // hold.
  for (unsigned char c : token)
    if (!std::isalnum(c) && c != '_' && c != '-') return false;
  return true;
}

std::string addrGoogleBase() { return baseFrom("WDL_PLACES_URL", "https://places.googleapis.com/v1"); }
std::string addrPhotonBase() { return baseFrom("WDL_PHOTON_URL", "https://photon.komoot.io"); }

Result<std::vector<addrSug>> addrGoogleSuggest(const std::string& key, const std::string& query,
                                               const std::string& token) {
  json::Value body = json::Value::newObject();
  body.set("input", query);
  // Google groups the autocomplete calls and the place call that carry the same token into one
  // session, so the token used here should also go to addrGooglePlace.
  if (!token.empty()) body.set("sessionToken", token);
  json::Value regions = json::Value::newArray();
  regions.push("us");
  body.set("includedRegionCodes", std::move(regions));
  body.set("languageCode", "en");
  web::Client::Request req;
  req.method = "POST";
  req.url = addrGoogleBase() + "/places:autocomplete";
  req.body = json::encode(body, {.escapeHtml = false});
  req.headers.set("Content-Type", "application/json");
  req.headers.set("X-Goog-Api-Key", key);
  req.headers.set("X-Goog-FieldMask", kSuggestMask);
  auto v = addrDo(std::move(req));
  if (!v) return fail(v.error());
  // Refused requests, such as one with a bad key, come through addrDo as decoded answers, so
  // Google's own message is picked out here before the suggestions are read.
  if (auto e = googleError(*v)) return fail(*e);
  std::vector<addrSug> out;
  for (const auto& s : (*v)["suggestions"].array()) {
    const json::Value& p = s["placePrediction"];
    const std::string& id = p["placeId"].str();
    // Without an id the suggestion couldn't be looked up later, so the entry is dropped.
    if (!p.isObject() || id.empty()) continue;
    addrSug sug;
    // The prefix marks the source, as "o:" does for Photon. addrGooglePlace puts its id into the
    // URL as given, so it needs the id without the prefix. No address is filled in here; that
    // takes the place call.
    sug.id = "g:" + id;
    sug.main = p["structuredFormat"]["mainText"]["text"].str();
    if (sug.main.empty()) sug.main = p["text"]["text"].str();
    sug.sub = cutUSA(p["structuredFormat"]["secondaryText"]["text"].str());
    out.push_back(std::move(sug));
  }
  return out;
}

Result<addrOut> addrGooglePlace(const std::string& key, const std::string& placeId, const std::string& token) {
  web::Client::Request req;
  // Escaped as a single path segment, so a slash or question mark in the id can't change which
  // resource is asked for.
  req.url = addrGoogleBase() + "/places/" + text::segmentEscape(placeId);
  if (!token.empty()) req.url += "?sessionToken=" + text::queryEscape(token);
  req.headers.set("X-Goog-Api-Key", key);
  req.headers.set("X-Goog-FieldMask", "addressComponents,formattedAddress");
  auto v = addrDo(std::move(req));
  if (!v) return fail(v.error());
  if (auto e = googleError(*v)) return fail(*e);

  std::string number, street, unit, city, city2, state, zip, suffix;
  // The first district or neighborhood wins, while for the other types a later component replaces
  // an earlier one.
  bool haveCity2 = false;
  for (const auto& c : (*v)["addressComponents"].array()) {
    // A component can carry several types, so each of them is tested rather than the first alone.
    for (const auto& t : c["types"].array()) {
      const std::string& type = t.str();
      if (type == "street_number") number = c["longText"].str();
      else if (type == "route") street = c["shortText"].str();
      else if (type == "subpremise") unit = c["longText"].str();
      else if (type == "locality") city = c["longText"].str();
      else if ((type == "sublocality" || type == "sublocality_level_1" || type == "neighborhood") && !haveCity2) {
        city2 = c["longText"].str();
        haveCity2 = true;
      } else if (type == "administrative_area_level_1") state = c["shortText"].str();
      else if (type == "postal_code") zip = c["longText"].str();
      else if (type == "postal_code_suffix") suffix = c["longText"].str();
    }
  }
  addrOut a;
  // Trimmed because either half may be missing; with both missing the result is empty and the
  // fallback further down applies.
  a.addr1 = trimmed(number + " " + street);
  a.city = city.empty() ? city2 : city;
  a.state = state;
  // "78701" with suffix "1234" gives "78701-1234". A suffix without a postal code is ignored.
  a.zip = !zip.empty() && !suffix.empty() ? zip + "-" + suffix : zip;
  a.formatted = cutUSA((*v)["formattedAddress"].str());
  a.addr2 = unit;
  // A bare "200" becomes "Suite 200", while "#200", "Unit 5" and "suite 9" already say what they
  // are and stay as they came.
  if (!unit.empty() && !unit.starts_with("#") && !hasCI(unit, "suite") && !hasCI(unit, "unit"))
    a.addr2 = "Suite " + unit;
  // A place with neither number nor street takes the formatted address up to its first comma, or
  // all of it when there is no comma.
  if (a.addr1.empty()) a.addr1 = a.formatted.substr(0, a.formatted.find(','));
  return a;
}

// Needs no key and no second call: each suggestion carries its complete address in addr.
Result<std::vector<addrSug>> addrPhotonSuggest(const std::string& query) {
  web::Client::Request req;
  // The box runs west, south, east, north. It also covers parts of neighboring countries, and the
  // limit of 8 applies before the country filter below, so fewer than 8 suggestions can remain.
  req.url = addrPhotonBase() + "/api/?limit=8&lang=en&bbox=-171,17,-64,72&q=" + text::queryEscape(query);
  req.headers.set("User-Agent", "Tessary/1.0");
  auto v = addrDo(std::move(req));
  if (!v) return fail(v.error());
  std::vector<addrSug> out;
  std::set<std::string> seen;
  for (const auto& f : (*v)["features"].array()) {
    const json::Value& p = f["properties"];
    if (text::simpleLower(p["countrycode"].str()) != "us") continue;
    const std::string& name = p["name"].str();
    const std::string& street = p["street"].str();
    const std::string& type = p["type"].str();
    std::string line = trimmed(p["housenumber"].str() + " " + street);
    // A result that is itself a street has its name in "name" and may have no "street" member.
    if (street.empty() && type == "street") line = name;
    // Results without a street line, such as whole cities, can't serve as a mailing address.
    if (line.empty()) continue;
    std::string city = p["city"].str();
    if (city.empty()) city = p["locality"].str();
    if (city.empty()) city = p["district"].str();
    std::string state = stateAbbr(p["state"].str());
    std::string zip = p["postcode"].str();

    addrSug s;
    s.main = line;
    // A named place shows both, as in "City Library - 12 Main St"; for houses and streets the line
    // alone is enough.
    if (!name.empty() && name != line && type != "street" && type != "house") s.main = name + " - " + line;
    std::string sub = city + ", " + trimmed(state + " " + zip);
    // Strips the separators left by missing parts: ", TX 78701" becomes "TX 78701" and "Austin, "
    // becomes "Austin". If all parts are missing, nothing but separators is found and the result
    // is empty.
    std::size_t b = sub.find_first_not_of(", ");
    std::size_t e = sub.find_last_not_of(", ");
    s.sub = b == std::string::npos ? "" : sub.substr(b, e - b + 1);
    // Entries that would look the same to the user, apart from case, are shown once; the first is
    // kept.
    if (!seen.insert(text::simpleLower(s.main + "|" + s.sub)).second) continue;
    // OpenStreetMap numbers nodes, ways and relations separately, so the number is unique only
    // together with its type.
    s.id = "o:" + p["osm_type"].str() + numberOrText(p["osm_id"]);
    s.addr = addrOut{.addr1 = line, .addr2 = "", .city = city, .state = state, .zip = zip,
                     .formatted = line + ", " + s.sub};
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace tessary::addr
