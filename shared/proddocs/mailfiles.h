#pragma once
// A quote's or survey's library documents as e-mail attachments, as far as the room allows.

#include <cstdint>
#include <string>
#include <vector>

#include "shared/json/json.h"
#include "shared/mail/mime.h"

namespace tessary::proddocs {

struct ProdMail {
  std::vector<mail::File> files;      // in the record's list order
  std::vector<std::string> leftOut;   // names of documents too large for the room left
};

// The record's prodDocs documents that fit into room bytes, each looked up again in the library.
// A document whose content can't be read is left out without a word; this never fails.
ProdMail prodMailFiles(const std::string& dataDir, const json::Value& record, int64_t room);

}  // namespace tessary::proddocs
