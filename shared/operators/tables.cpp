// The fixed tables of the operators file: dispatch sections, field and key shop features, and the
// key shop's own permission sections.

#include "shared/operators/operators.h"

#include "shared/bwperm/bwperm.h"

namespace tessary::operators {

// The dispatch sections in table order, built at the first call and shared by reference
// afterwards. The keys are what sectionLabel matches, so a renamed key no longer finds its label.
// In each row the two flags go with changing and deleting: "keys" has both false and is view only,
// and every row whose help speaks of "Delete:" has the second one true.
const std::vector<Section>& opSections() {
  static const std::vector<Section> t = {
      {"board", "Zuriredu board", true, true,
       "Change: status, technician, route order. Delete: delete a cancelled work order"},
      {"call", "Call / order", true, true,
       "Change: take calls and key orders, change work orders. Delete: delete a cancelled work order"},
      {"customers", "Customers", true, false, "Change: customer name, address, phones, contact, terms"},
      {"sigcards", "Signature cards & documents", true, false,
       "Change: names allowed to order keys, signature card pictures, documents"},
      {"keys", "Keys, Key schedule & Key records", false, false, "View only in Zuriredu"},
      {"surveys", "Surveys", true, true,
       "Change: edit surveys from the field. Delete: delete a survey or a photo"},
      {"quotes", "Quotes / PO's", true, false, "Change: quotes and purchase orders"},
      {"invoices", "Invoices", true, true,
       "Change: edit invoices, \xF0\x9F\x92\xB5 Invoice paid. Delete: void an invoice, take a payment off"},
      {"accounting", "Accounting", true, true,
       "Accounts receivable and payable. Change: bills, \xF0\x9F\x92\xB5 Pay. Delete: void a bill, take a "
       "payment off"},
      {"settings", "Settings > General", true, false, "Data folder and the technician list"},
      {"company", "Settings > Company Info", true, false, ""},
      {"vendors", "Settings > Vendors", true, false, ""},
      {"parts", "Settings > Pricing", true, false, ""},
      {"costs", "Settings > Pricing: Our cost", true, false, "What we pay - on each item's card"},
      {"povendors", "Settings > Pricing: Vendor", true, false,
       "Which vendor each part and key comes from - on each item's card"},
      {"employees", "Settings > Employees", true, true, "Pay, time cards, vacation. Delete: remove a punch"},
      {"qb", "Settings > Integration", true, false, ""},
      {"operators", "Settings > Operators", true, true, "Usernames, passwords, PINs and these permissions"},
  };
  return t;
}

// Scans opSections() from the top; the first equal key wins.
std::string_view sectionLabel(std::string_view key) {
  for (const auto& s : opSections())
    if (s.key == key) return s.label;
  // An unknown key is handed back as its own label, so a caller has something to show. That view
  // points at the caller's text, not at the static table, and must not outlive it.
  return key;
}

const std::vector<Feature>& opRVFeatures() {
  // The blank after the escaped bytes also ends the hex escape. Without it the "Acc" of
  // "Accounting" or the "E" of "Email" would be read as more hex digits.
  static const std::vector<Feature> t = {
      {"keyOrders", "Order keys", true},
      {"keyOrdersToShop", "Key orders go straight to the key shop", true},
      {"newCustomers", "Add new customers", true},
      {"newWorkOrders", "Add work orders", true},
      {"acceptPay", "Take payments on their jobs", true},
      {"markPaid", "Mark any invoice paid", true},
      {"claimWOs", "Take unassigned work orders", false},
      {"tradeWOs", "Send work orders to another technician", false},
      {"accounting", "\xF0\x9F\x92\xBC Accounting", false},
      {"sendPO", "\xE2\x9C\x89\xEF\xB8\x8F Email purchase orders to vendors", false},
  };
  return t;
}

// "accounting" and "sendPO" are keys in opRVFeatures() too, so a key alone doesn't tell which of
// the two tables it belongs to.
const std::vector<Feature>& opBWFeatures() {
  static const std::vector<Feature> t = {
      {"accounting", "\xF0\x9F\x92\xBC Accounting", false},
      {"sendPO", "\xE2\x9C\x89\xEF\xB8\x8F Email purchase orders to vendors (Bitwell Mobile)", false},
  };
  return t;
}

// Kept here until the key shop's own permission module exists; it must stay equal to that table.
// The key shop's own section table, in the form the operator editor uses.
const std::vector<BWSection>& bwSections() {
  // The lambda runs once, at the first call, and copies the rows of bwperm::Sections() in their
  // order. Later calls return the same vector without looking at that table again.
  static const std::vector<BWSection> t = [] {
    std::vector<BWSection> out;
    for (const auto& s : bwperm::Sections()) {
      // Filled by position: the section's own Edit and Del come before the help text, and the
      // default permission must stay in the order See, Edit, Del.
      out.push_back({s.Key, s.Label, s.Edit, s.Del, s.Help, Perm{s.Def.See, s.Def.Edit, s.Def.Del}, s.Open});
    }
    return out;
  }();
  return t;
}

}  // namespace tessary::operators
