#pragma once
// What the mail sender notes on the records a sent job names: the purchase order (a draft becomes
// ordered), the quote (a draft becomes sent) and the work order (a history note, and its invoice
// marked sent by e-mail when the job carried it). A note that can't be written is logged; the job
// stays sent.

#include <functional>
#include <string>

#include "shared/mailout/mailout.h"

namespace tessary::field {

// Who acted, from the job's by and the program that queued it: "<by> (phone)" or "phone" for
// this program's jobs, "<by> (key shop)" or "Key shop" for the key shop's, "<by> (dispatch)" or
// "zuriredu" for the office's.
std::string dmailBy(const mailout::Job& job);

// The notes of one sent job in their order: purchase order, quote, work order (each only when the
// job names one). from is the sender address, "" when none is set.
void zurireduMailNotes(const std::string& dataDir, const mailout::Job& job, const std::string& from);
// Under poMu and quoteMu; each written only while the record is as read, else read again and
// applied again (4 tries).
void zurireduMailPONote(const std::string& dataDir, const mailout::Job& job, const std::string& from);
void zurireduMailQuoteNote(const std::string& dataDir, const mailout::Job& job, const std::string& from);
// Under writeMu, through the store's read-change-write.
void zurireduMailOrderNote(const std::string& dataDir, const mailout::Job& job, const std::string& from);

// Tests: runs between a note's read and its write (the record's id).
void setBeforeMailNoteWrite(std::function<void(const std::string&)> fn);

}  // namespace tessary::field
