#pragma once
// The texts that printed and mailed documents show for values taken from free-form JSON records
// (work orders, quotes, customers), and the last step before text reaches the standard PDF fonts.
// None of these fails: a value that doesn't fit gives the empty text or 0.

#include <functional>
#include <string>
#include <string_view>

#include "shared/json/json.h"

namespace tessary::pdftext {

// A member as text: a string unchanged, a number as its stored decimal text (12.50 stays
// 12.50), true as "true"; false, null, missing, objects, lists and no object give "".
std::string pStr(const json::Value* obj, std::string_view member);
// A number computed in memory as text: a whole number without a point (12), else the shortest
// form that reads back, with an exponent at 1000000 or more or below 0.0001 (5e-05).
std::string pStrFloat(double d);
// A member as a number: numbers give their value; anything else (the text "12" too) gives 0.
double pNum(const json::Value* obj, std::string_view member);
// Cents as money, the one form every document, mail and record text shows: "$1,234.56",
// "-$2.50"; rounded to whole cents, halves away from zero (-0.4 is "$0.00").
std::string pMoney(double cents);
// A quantity: 3, 1.5, 2.25; other numbers to two decimals with trailing zeros and point cut.
std::string pQty(double qty);
// An RFC 3339 time as a date in the shop's zone (America/Chicago, else local): "March 5, 2025",
// or with the time "Mar 5, 2025 2:07 PM". Text that doesn't parse gives "".
std::string pDate(std::string_view rfc3339, bool withTime);
// A day "2025-03-07" as "March 7, 2025"; anything that isn't a calendar day in that form comes
// back unchanged ("" stays "").
std::string qDay(std::string_view day);
// The file name of a work order's invoice PDF: "Invoice 25-1042.pdf", "INV_7.pdf", "Invoice.pdf".
std::string invoicePDFName(const json::Value& order);
// Whether an invoice number and a work order number name the same job (their digits agree; a
// work order number without digits matches any invoice number).
bool invSameNo(std::string_view invoiceNo, std::string_view orderNo);

// Typographic marks to the plain characters every font has: x for ×, "-" for dashes and the
// middle dot, straight quotes for curly ones. One pass, left to right.
std::string plainMarks(std::string_view utf8);
// UTF-8 to the Windows-1252 code page of the standard fonts; a character it can't show (and an
// invalid byte) becomes ".".
std::string toWin1252(std::string_view utf8);

// The code-page step a PDF writer does itself (UTF-8 in, single bytes out).
using CodePage = std::function<std::string(std::string_view)>;
// The text a document draws: the marks made plain, then the writer's code page (toWin1252 when
// none is given).
std::string pdfText(std::string_view utf8, const CodePage& codePage = {});

}  // namespace tessary::pdftext
