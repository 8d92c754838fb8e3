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

struct SurveyMount {
  std::string prefix;  // "/api" or "/admin/api"
  // Put around all eight routes (the setup page's this-computer check); none when empty.
  std::function<web::Handler(web::Handler)> wrap;
  // The fixed text written as who changed a survey.
  std::string actor;
  // The program's form of JSON answers.
  web::JsonForm form;
  // The data folder in use.
  std::function<std::string()> dir;
  // Takes the survey's record lock for a change; when empty, the store's lock in dir(). An
  // error (ErrBusy: held elsewhere) is answered, never gone around.
  std::function<Result<Held>(const std::string& id)> lock;
  // Held while a route only reads; none when empty.
  std::function<std::shared_ptr<void>()> readHold;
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
Result<std::string> fsvPatch(const SurveyMount& m, const std::string& id, const SurveyChange& change);
// 200 {ok, data: the stored survey as written, customer, order}, not to be cached.
void fsvAnswer(const SurveyMount& m, web::ResponseWriter& w, const std::string& dir, const std::string& stored);
// A failed patch: 503 for the data folder, 409 with the busy sentence or the error's text.
void answerPatchError(const SurveyMount& m, web::ResponseWriter& w, const Error& e);

inline constexpr const char* kNotInFolder = "This survey isn't in the data folder.";
inline constexpr const char* kWasDeleted = "This survey was deleted.";
inline constexpr const char* kUnreachable = "The data folder can't be reached right now.";

// Registers /fsurveys, /fsurvey and /fphoto (the reading routes) under the prefix.
void fsvReadRoutes(web::Router& router, const SurveyMount& m);
// Registers /fsurvey/save, /fsurvey/new, /fsurvey/delete, /fphoto/add and /fphoto/del.
void fsvRoutes(web::Router& router, const SurveyMount& m);
// All eight.
void mountSurveys(web::Router& router, const SurveyMount& m);

// The handlers behind the routes, for the photo routes' file.
void handleFieldPhoto(const SurveyMount& m, web::ResponseWriter& w, web::Request& r);
void handleFieldPhotoAdd(const SurveyMount& m, web::ResponseWriter& w, web::Request& r);
void handleFieldPhotoDel(const SurveyMount& m, web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::survey
