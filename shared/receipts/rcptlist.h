#pragma once
// The receipt list (/api/receipts): newest first, the office's whole, a technician's own of the
// last 120 days with the waiting ones of any age. The rows are kept by each receipt's revision
// and the office's answer while the folder is unchanged.

#include <memory>
#include <string>

#include "shared/web/sealed.h"

namespace tessary::receipts {

// The office's answer document; newline: a line break after it.
std::shared_ptr<const web::SegmentedBody> rcptListAnswer(const std::string& dataDir, bool newline);
// A technician's answer document: the receipts of tech that are new or dated since (RFC 3339) on.
std::string rcptListOf(const std::string& dataDir, const std::string& tech, const std::string& since);

}  // namespace tessary::receipts
