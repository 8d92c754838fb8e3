#pragma once
// Sending one job photo of a work order, as the dispatch and field programs both serve them: the
// bytes decide the type (a phone may keep a PNG under the .jpg name), and only a JPEG or PNG goes
// out. Each program keeps its own gate and cache time.

#include <string>

#include "shared/web/response.h"

namespace tessary::jobpaper {

struct PhotoSend {
  std::string cacheControl;  // the Cache-Control value
  std::string downloadName;  // "" to show it; else sent as an attachment of that name
};

// The photo, or its thumbnail when thumb and one is there: 404 "404 page not found" when it is
// missing, 415 "not an image" for other bytes. The caller has checked both ids.
void sendJobPhoto(web::ResponseWriter& w, const std::string& dataDir, const std::string& order,
                  const std::string& photo, bool thumb, const PhotoSend& how);

}  // namespace tessary::jobpaper
