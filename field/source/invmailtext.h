#pragma once
// Who an invoice e-mail greets and names, shared by the invoice e-mail and its reminders.

#include <string>
#include <string_view>

#include "shared/json/json.h"

namespace tessary::field {

// The key system's signature-card contact; for a customer billed to a third party with a named
// Bill To, the Bill To's attn (even when empty); when still blank, the order's cust.contact.
std::string invContact(const json::Value& order, const json::Value* sys);
// The key system's customer (else the order's cust.name), then " - " and the site when it has one.
std::string invCustomer(const json::Value& order, const json::Value* sys);
// The first blank-separated word.
std::string firstNameOf(std::string_view name);

}  // namespace tessary::field
