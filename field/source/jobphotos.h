#pragma once
// Job photos from the phone: pictures kept with a work order (no survey needed), captioned and
// removed by the technician, read by dispatch, the "done" note and the invoice attachments.

#include <string>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::field {

// The work order when it is this technician's; else the sentence why not.
Result<json::Value> jobOrderForTech(const std::string& dir, const std::string& id, const std::string& tech);
// The work order's list object: {order, photos: [...], removed?, updated?}.
json::Value jobPhotoList(const std::string& dir, const std::string& id);
// Writes the list (its earlier copy kept in the store's dated backups).
Status saveJobPhotos(const std::string& dir, const std::string& id, const json::Value& list);

// GET /api/wo/photos, GET/HEAD/POST /api/wo/photo, POST /api/wo/photo/edit.
void handleJobPhotoList(web::ResponseWriter& w, web::Request& r);
void handleJobPhoto(web::ResponseWriter& w, web::Request& r);
void handleJobPhotoEdit(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::field
