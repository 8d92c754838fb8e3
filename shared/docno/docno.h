#pragma once
// Document numbers (year-serial, 25-1002) that never repeat across computers and programs. A
// number is claimed by creating its marker file exclusively under zuriredu/numbers/<kind>;
// work orders and invoices share one sequence, each claim also reserving the twin kind.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shared/core/clock.h"
#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::docno {

// Answers true when a record already uses the number, so it is skipped.
using DocNoTaken = std::function<bool(const std::string& no)>;

// Claims the next free number of kind "wo", "inv", "po" or "q". now gives the year and the
// time written into the marker (the local clock). A listing of the numbers taken that keeps
// failing ends the claim with ErrBusy.
Result<std::string> claimDocNo(const std::string& dataDir, std::string_view kind,
                               const DocNoTaken& taken = {}, TimePoint now = tessary::now());

// True when the path's file information can be read through the routed file system.
bool exists0(const std::string& path);

// The invoice number for a work order: the order's own number when it is a year-serial number
// no other order's invoice carries, else a newly claimed invoice number.
Result<std::string> invoiceNoFor(const std::string& dataDir, const std::string& orderNo,
                                 const std::string& orderID);

// True when a work order other than orderID has an invoice whose `no` is exactly no.
bool invoiceNoUsed(const std::string& dataDir, const std::string& no, const std::string& orderID);

// A document number that older records hold as a JSON number and newer ones as a string;
// "" for null, absent or any other type.
std::string flexNo(const json::Value* v);

// Sort key: "PO-", "WO-" and "INV-" prefixes dropped; year-serial numbers sort after plain ones,
// by year then serial; anything else is its decimal value or 0.
int64_t docNoKey(std::string_view no);

}  // namespace tessary::docno
