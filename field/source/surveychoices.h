#pragma once
// Answers technicians typed into survey drop-downs, kept for everybody in rovarin/surveychoices.json
// (field name to its added answers), and parts numbers and prices typed on the phones filling the
// gaps of the office price list.

#include <string>

#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The added answers by field name, read fresh; {} when the file is missing or doesn't decode.
json::Value svChoices(const std::string& dataDir);

// POST /api/survey/choice: add, delete or rename an added answer.
void handleSurveyChoice(web::ResponseWriter& w, web::Request& r);
// POST /api/parts/fromfield: a listed part's empty part number or price filled in.
void handlePartFromField(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
