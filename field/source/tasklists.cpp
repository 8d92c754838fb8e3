/*
 * Builds the pick lists a phone offers for invoice lines and keeps the names technicians type that
 * no list has yet. Three sources meet here: the fixed names below, the office's price list, and
 * the remembered names in the data folder. Going out, tasksForPhone sends the three side by side
 * without merging them. Coming in, addCustomTasks compares typed names with the first two through
 * knownNames and hands that set to the shared writer, which adds the rest. Nothing is cached
 * between calls, so a change to either file shows at the next call.
 */
#include "field/source/tasklists.h"

#include <set>

#include "field/source/appstate.h"
#include "field/source/surveychoices.h"
#include "shared/core/text.h"
#include "shared/fieldtasks/fieldtasks.h"
#include "shared/json/json.h"
#include "shared/store/files.h"
#include "shared/webguard/webguard.h"

namespace tessary::field {
namespace {

// These names go out in this order, and they also count as known when a technician types one. A
// test looks up the sixth entry by its position.
constexpr const char* kCommonService[] = {
    "Service call / trip charge",     "After-hours service call", "Emergency service call",
    "Weekend / holiday service call", "Return trip",              "Shop service (customer drop-off)",
};

// A name added here reaches the phones and is no longer remembered when typed, since knownNames
// reads this array too. The data feed test expects exactly 53 entries, so a change here needs that
// number changed as well.
constexpr const char* kCommonLabor[] = {
    "Labor (per hour)",
    "Lockout - residential",
    "Lockout - commercial",
    "Lockout - automotive",
    "Rekey cylinder",
    "Rekey mortise cylinder",
    "Rekey rim cylinder",
    "Rekey IC core",
    "Rekey padlock",
    "Pin cylinder to master key system",
    "Set up master key system",
    "Cut key (duplicate)",
    "Cut key to code",
    "Restricted key (cut)",
    "Transponder / car key programmed",
    "Replace cylinder",
    "Replace IC core",
    "Replace lever lockset",
    "Replace knob lockset",
    "Replace deadbolt",
    "Install lever lockset",
    "Install deadbolt",
    "Install mortise lock",
    "Replace mortise lock",
    "Repair mortise lock",
    "Repair lockset",
    "Lubricate and service lock",
    "Install exit device (panic bar)",
    "Repair exit device",
    "Replace exit device trim",
    "Install door closer",
    "Replace door closer",
    "Adjust door closer",
    "Repair door closer arm",
    "Adjust door / strike alignment",
    "Replace strike plate",
    "Install electric strike",
    "Install mag lock",
    "Install keypad / electronic lock",
    "Program keypad / access codes",
    "Replace batteries (electronic lock)",
    "Replace hinge",
    "Install continuous hinge",
    "Install kick plate",
    "Install door viewer",
    "Install door stop",
    "Install padlock / hasp",
    "Install lock guard / latch protector",
    "Safe opening",
    "Safe combination change",
    "Safe service",
    "Mailbox lock replaced",
    "File cabinet / desk lock replaced",
};

// The office's price list (zuriredu/parts.json); a missing or unreadable file reads as no lists.
json::Value readPricing(const std::string& dataDir) {
  auto text = store::Read(dataDir + "/zuriredu/parts.json");
  if (!text) return json::Value::newObject();
  auto doc = json::parse(*text);
  // A document that parses but isn't an object, such as a bare list, is treated like a missing
  // file, so callers can look up members without checking.
  if (!doc || !doc->isObject()) return json::Value::newObject();
  return std::move(*doc);
}

// A list of the price list, [] when it is missing or no list.
json::Value priceList(const json::Value& pricing, std::string_view member) {
  // A member that is absent, null or of another type gives [], so the phone gets a list for each
  // name whatever the file holds.
  const json::Value& v = pricing[member];
  return v.isArray() ? v : json::Value::newArray();
}

// The lower-case names a category knows besides its remembered ones.
std::set<std::string, std::less<>> knownNames(const json::Value& pricing, std::string_view cat) {
  // Each name goes through nameKey before it is stored, so a lookup has to use the same form.
  // "Rekey cylinder" and a typed "REKEY cylinder" then meet as one entry.
  std::set<std::string, std::less<>> out;
  auto addItems = [&](std::string_view member) {
    // The list is held in a local because the loop walks inside it; looping over the call's result
    // directly could leave the loop reading a value that is already gone.
    const json::Value items = priceList(pricing, member);
    for (const auto& item : items.array())
      if (item.isObject() && item["name"].isString()) out.insert(fieldtasks::nameKey(item["name"].str()));
  };
  // Labor and service have built-in names as well as price list ones; parts and keys have only the
  // price list. A category not named here gets an empty set, so none of its names would be held
  // back.
  if (cat == "labor") {
    for (const char* n : kCommonLabor) out.insert(fieldtasks::nameKey(n));
    addItems("labor");
  } else if (cat == "service") {
    for (const char* n : kCommonService) out.insert(fieldtasks::nameKey(n));
    addItems("service");
  } else if (cat == "part") {
    addItems("parts");
  } else if (cat == "key") {
    addItems("keyTypes");
  }
  return out;
}

json::Value textList(const std::vector<std::string>& names) {
  json::Value out = json::Value::newArray();
  for (const auto& n : names) out.push(n);
  return out;
}

}  // namespace

TypedTasks readCustomTasks(const std::string& dataDir) {
  fieldtasks::Lists lists = fieldtasks::readTasks(dataDir);
  TypedTasks out;
  // Each category gets an entry even when nothing is remembered for it, so callers may use at()
  // and the phone sees an empty list instead of a missing member.
  for (auto cat : fieldtasks::kCategories) {
    auto it = lists.find(cat);
    out[std::string(cat)] = it == lists.end() ? std::vector<std::string>{} : it->second;
  }
  return out;
}

void addCustomTasks(const std::string& dataDir, const TypedTasks& typed) {
  // Read once, before the shared change begins, so all categories are judged against the same
  // price list.
  json::Value pricing = readPricing(dataDir);
  auto wrote = fieldtasks::changeTasks(
      dataDir,
      [&](fieldtasks::Lists& lists) {
        size_t added = 0;
        for (auto cat : fieldtasks::kCategories) {
          auto names = typed.find(std::string(cat));
          // Categories with nothing typed are skipped before their known names are gathered.
          if (names == typed.end() || names->second.empty()) continue;
          auto known = knownNames(pricing, cat);
          // The set is passed by address and lives until the end of this round, which covers the
          // call. Sorting comes before the cut to the category's limit, so in a full category a
          // typed name that sorts last is itself the one dropped.
          added += fieldtasks::addNames(lists, cat, names->second, {.known = &known, .cutAfterSort = true});
        }
        // False means no category gained a name, and the file is then not written again, so its
        // revision stays the same.
        return added > 0;
      },
      {.tag = kWriterTag});
  if (!wrote) webguard::logCrash("task names typed on an invoice were not remembered: " + wrote.error().message());
}

std::string tasksForPhone(const std::string& dataDir) {
  json::Value pricing = readPricing(dataDir);
  json::Value common = json::Value::newObject();
  json::Value service = json::Value::newArray(), labor = json::Value::newArray();
  for (const char* n : kCommonService) service.push(n);
  for (const char* n : kCommonLabor) labor.push(n);
  common.set("service", std::move(service));
  common.set("labor", std::move(labor));
  common.set("part", json::Value::newArray());
  common.set("key", json::Value::newArray());
  json::Value custom = json::Value::newObject();
  // The remembered names keep their own member, apart from the built-in and price list names.
  for (const auto& [cat, names] : readCustomTasks(dataDir)) custom.set(cat, textList(names));

  json::Value out = json::Value::newObject();
  out.set("common", std::move(common));
  out.set("custom", std::move(custom));
  out.set("parts", priceList(pricing, "parts"));
  // The office's file calls this list "hidden", while the phone gets it as "hiddenParts"; the
  // other price list members keep their names.
  out.set("hiddenParts", priceList(pricing, "hidden"));
  out.set("labor", priceList(pricing, "labor"));
  out.set("service", priceList(pricing, "service"));
  out.set("hiddenLabor", priceList(pricing, "hiddenLabor"));
  out.set("hiddenService", priceList(pricing, "hiddenService"));
  out.set("keyTypes", priceList(pricing, "keyTypes"));
  out.set("svChoices", svChoices(dataDir));
  // HTML escaping is off, so a character such as & in a name is written as itself.
  return json::encode(out, {.escapeHtml = false});
}

}  // namespace tessary::field
