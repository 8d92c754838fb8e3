#pragma once
// What the customer's key-system record says about billing and the kind of customer: a PO number
// it needs on every invoice, tax exemption, and its type. Every reader that bills or opens work
// for a customer asks here, so all of them read the record the same way.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/json/json.h"

namespace tessary::custrules {

// The record's poRequired is true; false for an id outside ^[A-Za-z0-9_-]{3,64}$, a record that
// can't be read, or a value that isn't a boolean.
bool systemPoRequired(const std::string& dataDir, std::string_view customerID);
// The same for taxExempt.
bool systemTaxExempt(const std::string& dataDir, std::string_view customerID);
// "Commercial", "Residential" or "Government" when the record's custType is one of them
// (custTypeClean); "" otherwise, and for a value that isn't text.
std::string systemCustType(const std::string& dataDir, std::string_view customerID);

// The customer type the trimmed text names, ignoring case (Unicode case folding), spelt as the
// type list spells it; none for any other text.
std::optional<std::string> custTypeClean(std::string_view s);

// The bill-to block of a record: exactly name, attn, addr1, addr2, city, state, zip, phone and
// email, each text trimmed and cut to its limit in characters (state upper-cased after the cut);
// a missing or non-text member is empty. bill may be anything; it is not changed.
json::Value cleanBillTo(const json::Value& bill);

// A registration number as masters are matched by it: no white space, upper case.
std::string regKey(std::string_view regNo);

struct RegMaster {
  json::Value rec;  // null when none
  std::string id;   // "" when none
};
// The master key system of a registration number: a record that is no job site (no keySys) and no
// customer only, whose regKey is the number's. The first one whose keys are set up wins, else the
// first one still pending (records in id order). A listing that fails finds none.
RegMaster findRegMaster(const std::string& dataDir, std::string_view regNo);

// The names on the signature card that counts for a customer (its key system's card for a job
// site), one per line or ";"-separated, trimmed; none when the card is not required or the record
// can't be read. A card that lists names makes key orders need the caller's identity checked.
std::vector<std::string> sigCardNames(const std::string& dataDir, const std::string& customerID);

}  // namespace tessary::custrules
