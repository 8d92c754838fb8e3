#pragma once
// The office's survey routes, the same in the dispatch program, the key shop program and the
// field program's setup page: the list, one survey, a new survey, a save merged against the
// stored record, a delete into the deleted folders, and the photo and floor-plan routes. Every
// change is one locked read-modify-write of the record.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/host.h"
#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"

namespace tessary::survey {

// What a change holds while it reads and writes one survey: the survey's record lock (and,
// after it, whatever the program adds), and the data folder it was taken in.
struct Held {
  std::shared_ptr<void> locks;
  std::string dir;
  bool reachable = true;  // false: the data folder can't be reached; nothing was locked
};

// The survey's customer as the office shows it: from its key system when that can be read.
struct CustomerRef {
  std::string name, site;
  bool onFile = false;
};
CustomerRef fsvCustomer(const std::string& dir, const std::string& systemId, std::string ownName, std::string ownSite);
CustomerRef fsvCustomer(const std::string& dir, const json::Value& survey);

// The work order a survey belongs to, when its record can be read.
struct OrderRef {
  std::string id, no, type;
};
std::optional<OrderRef> fsvOrder(const std::string& dir, const std::string& orderId);

// A change of one stored survey: the survey object, changed in place; an error leaves the record
// as it was.
using SurveyChange = std::function<Status(json::Value& survey)>;

// The locked read-modify-write of survey id: the stored bytes written. Fails with ErrBusy when
// the lock is held elsewhere, with kUnreachable when the data folder can't be reached, else with
// the sentence to show.
Result<std::string> fsvPatch(const web::Host& m, const web::Request& r, const std::string& id,
                             const SurveyChange& change);
// 200 {ok, data: the stored survey as written, customer, order}, not to be cached.
void fsvAnswer(const web::Host& m, web::ResponseWriter& w, const std::string& dir, const std::string& stored);
// A failed patch: 503 for the data folder, 409 with the busy sentence or the error's text.
void answerPatchError(const web::Host& m, web::ResponseWriter& w, const Error& e);

inline constexpr const char* kNotInFolder = "This survey isn't in the data folder.";
inline constexpr const char* kWasDeleted = "This survey was deleted.";
inline constexpr const char* kUnreachable = "The data folder can't be reached right now.";

// Who changed a survey, as its records name the office: a fixed text of each program.
std::string surveyActor(const web::Host& host);

// Registers /fsurveys, /fsurvey and /fphoto (the reading routes), /fsurvey/save, /fsurvey/new,
// /fsurvey/delete, /fphoto/add and /fphoto/del under /api (the phones' program: /admin/api, its
// setup page), behind the permission key "survey". Reads hold the host's data lock for reading;
// a change takes the survey's record lock through the host's change locks.
void surveyRoutes(web::Router& router, const web::Host& m);

// The handlers behind the routes, for the photo routes' file.
void handleFieldPhoto(const web::Host& m, web::ResponseWriter& w, web::Request& r);
void handleFieldPhotoAdd(const web::Host& m, web::ResponseWriter& w, web::Request& r);
void handleFieldPhotoDel(const web::Host& m, web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::survey
