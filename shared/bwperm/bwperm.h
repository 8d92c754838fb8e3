#pragma once
// The key shop's permissions: the nine sections an administrator grants per person, the ordered
// rule table that maps a request of the key shop program to a section and an action, and Need,
// which applies it. The dispatch program's operator editor and the field program read the same
// Sections table.

#include <span>
#include <string>
#include <string_view>

#include "shared/json/json.h"
#include "shared/web/request.h"

namespace tessary::bwperm {

// What one person may do in one section.
struct Perm {
  bool See = false;
  bool Edit = false;
  bool Del = false;
  bool operator==(const Perm&) const = default;
};

// {"see":true,"edit":true,"del":true} with the false members left out.
json::Value toJSON(const Perm& p);
// Reads see/edit/del; anything else counts as false.
Perm permFromJSON(const json::Value& v);

struct Section {
  std::string_view Key;
  std::string_view Label;
  bool Edit;  // change rights can be granted here
  bool Del;   // delete rights can be granted here
  std::string_view Help;
  Perm Def;   // what a new person gets
  bool Open;  // everyone may read it
};

// The nine sections, in the order the editors show them.
std::span<const Section> Sections();

// The section table as sent to the web apps: key, label, edit, del, help, def, readOpen (only
// when true), in that order.
std::string sectionsJSON();

// One rule: the exact path (or, with prefix, every path beginning with it as plain text), the
// section (empty when open to everyone) and the action ("any", "del", or empty for the method's).
struct Rule {
  std::string_view path;
  bool prefix;
  std::string_view area;
  std::string_view act;
};

std::span<const Rule> rules();

// True for the sections whose reading is open to everyone (pricing, settings).
bool openToRead(std::string_view area);

struct Needed {
  std::string area;  // empty with "any" and "admin"
  std::string act;   // "any", "see", "edit", "del" or "admin"
  bool operator==(const Needed&) const = default;
};

// What a request needs, from its method, path and (for /api/ar) the query values sys and name.
Needed Need(std::string_view method, std::string_view path, std::string_view sys = {},
            std::string_view name = {});
Needed Need(const web::Request& r);

// The first rule that names the path; nullptr when none does.
const Rule* ruleFor(std::string_view path);

// What a request to the field program needs of a key shop person: quotes and surveys, purchase
// orders and vendors; everything else is open.
Needed NeedRovarin(std::string_view method, std::string_view path);
Needed NeedRovarin(const web::Request& r);

}  // namespace tessary::bwperm
