#pragma once
// What the customer's key-system record says about billing and the kind of customer: a PO number
// it needs on every invoice, tax exemption, and its type. Every reader that bills or opens work
// for a customer asks here, so all of them read the record the same way.

#include <string>
#include <string_view>

namespace tessary::custrules {

// The record's poRequired is true; false for an id outside ^[A-Za-z0-9_-]{3,64}$, a record that
// can't be read, or a value that isn't a boolean.
bool systemPoRequired(const std::string& dataDir, std::string_view customerID);
// The same for taxExempt.
bool systemTaxExempt(const std::string& dataDir, std::string_view customerID);
// "Commercial", "Residential" or "Government" when the record's custType is one of them
// (ignoring case and blanks around it), spelt as here; "" otherwise.
std::string systemCustType(const std::string& dataDir, std::string_view customerID);

}  // namespace tessary::custrules
