#pragma once
// The program's icon: a Windows icon file of seven 32-bit images (16 to 256 pixels), drawn once
// in memory and served at /favicon.ico.

#include <string>

#include "shared/web/response.h"

namespace tessary::acctsync {

const std::string& iconFile();
// Any method: the icon, "image/x-icon", cached for a day.
void serveFavicon(web::ResponseWriter& w, web::Request& r);

}  // namespace tessary::acctsync
