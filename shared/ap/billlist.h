#pragma once
// The bill list's answer, kept from one request to the next while nothing it is made of changed:
// the bills' folder, the program's folder (the categories), the accounting exchange folder with
// its results and outbox, and the day.

#include <memory>
#include <string>

#include "shared/core/error.h"
#include "shared/web/sealed.h"

namespace tessary::ap {

// {asOf, bills, unreadable, categories, qbOn}, with a line break after it when newline; the
// bills' listing error (ErrApRead) when they can't be listed.
Result<std::shared_ptr<const web::SegmentedBody>> apListAnswer(const std::string& dataDir, bool newline);

}  // namespace tessary::ap
