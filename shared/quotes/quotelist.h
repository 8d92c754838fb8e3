#pragma once
// The office's quote list (/api/quotes): every quote record, highest number first, with the
// folder's revision and the quote types. The answer is kept while the quotes folder and the types
// file are unchanged; after a change only the quotes whose revision moved are read again.

#include <memory>
#include <string>

#include "shared/web/sealed.h"

namespace tessary::quotes {

// The answer's document; newline: a line break after it.
std::shared_ptr<const web::SegmentedBody> quoteListAnswer(const std::string& dataDir, bool newline);

}  // namespace tessary::quotes
