#pragma once
// The customer's door-and-lock survey report as a Letter PDF: letterhead, customer and survey,
// notes, floor plans, one block per opening (door facts, hardware now and recommended, work,
// hardware and labor with prices, photos) and the totals. Nothing is stored.

#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::surveyreport {

// Draws the report of a survey record. The key system and the photo and plan files are read
// from dataDir; senderEmail replaces the company's own address when given; logo is the shop's
// print logo (JPEG, empty for none). Whatever is missing or can't be read is left out; only the
// PDF writer's failure when the document is written comes back as an error.
Result<std::string> buildSurveyPDF(const std::string& dataDir, const json::Value& survey,
                                   std::string_view senderEmail, std::string_view logo);

}  // namespace tessary::surveyreport
