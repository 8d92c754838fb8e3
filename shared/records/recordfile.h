#pragma once
// The suite's record writers: the quote clock and the one file form in which quotes, purchase
// orders, bills, time cards, paid records and several settings documents are stored.
//
// File form: two blanks of indent per level, one member or element per line, ": " after a name,
// {} and [] for empty containers, no text before and no line break after the value, <, > and &
// (and U+2028/U+2029) escaped, whole numbers without a point and other numbers in their shortest
// form. Objects held as maps (json::Object) come out in byte order of their names. A record type
// with fixed members builds its text with qWriter() in its declared order and hands it over as
// json::Value::raw(...): raw text is laid out again in the file form, numbers included.

#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/store/coll.h"

namespace tessary::records {

// The current moment of the process clock in UTC, always 24 characters:
// "2025-03-04T15:06:07.089Z". Compared as text, two moments sort in time.
std::string qNow();

// The value in the file form.
std::string qEncode(const json::Value& v);

// A streaming writer for records of fixed members, with the file form's options.
json::Writer qWriter();

// Saves the record through the store without a revision test (the collection's folder is made
// when missing, the file replaced atomically). Callers that need a revision test use qPutIf.
Status qPut(const std::string& dataDir, const store::Coll& c, const std::string& id, const json::Value& v);

// The same, but only while the stored revision is still ifRev ("" = must not exist yet);
// ErrConflict otherwise, with nothing written. Gives the new revision.
Result<std::string> qPutIf(const std::string& dataDir, const store::Coll& c, const std::string& id,
                           const json::Value& v, std::string_view ifRev);

// Writes the value to path atomically (no writer tag). The folder must exist.
Status qWrite(const std::string& path, const json::Value& v);

}  // namespace tessary::records
