#pragma once
// The phones' door-and-lock surveys at the office: where they are kept, their summaries, a phone's
// save merged into the stored record (so the office's and other phones' changes stand), and
// deletion into the deleted folders. Saves and deletions hold writeMu, then the record's lock.

#include <mutex>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/store/records.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The file of a live survey record.
std::string surveyPath(const std::string& dataDir, const std::string& id);
// One entry of the survey list (15 keys).
json::Value surveySummary(const std::string& dataDir, const json::Value& rec);
// Every readable survey's summary, newest `updated` first.
std::vector<json::Value> listSurveys(const std::string& dataDir);
// A new draft survey started by tech.
json::Value newSurveyMap(const std::string& id, const std::string& tech);

// The locks a survey change holds: writeMu, then the record's store lock (busy: ErrBusy).
struct SurveyLocks {
  std::unique_lock<std::mutex> mu;
  store::Unlock rec;
};
Result<SurveyLocks> lockSurvey(const std::string& dataDir, const std::string& id);

struct SavedSurvey {
  std::string data, rev;
};
inline constexpr const char* kSurveyUnreadable = "This survey can't be read at the office - nothing was changed.";
inline constexpr const char* kSurveyNotHere = "This survey isn't in the office data folder.";

// A phone's whole survey merged against base (null: none) into the stored one; the caller holds
// lockSurvey. Fails with the sentence to show; nothing is written then.
Result<SavedSurvey> saveSurveyLocked(const std::string& dataDir, const std::string& id, const std::string& tech,
                                     const std::string& who, const json::Value& incoming, const json::Value& base);
// Moves the survey and its photos to the deleted folders; office skips the creator check.
Status deleteSurveyLocked(const std::string& dataDir, const std::string& id, const std::string& tech,
                          const std::string& who, bool office);
// "This survey was deleted by <who>." or "This survey was deleted."
std::string deletedMsg(const std::string& dataDir, const std::string& id);
bool surveyDeleted(const std::string& dataDir, const std::string& id);

// "3 openings, 1 photo".
std::string surveyCounts(const json::Value& survey);

// /api/surveys and /api/survey (GET, PUT, DELETE), behind requireAuth.
void handleSurveys(web::ResponseWriter& w, web::Request& r);
void handleSurvey(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
