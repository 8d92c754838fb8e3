#pragma once
// Customer messages and pictures: a picture is staged on its own per phone, then a message (or a
// service request) names the pictures it carries and they move to their final place; staged
// pictures are swept after a day. The thread is one file per message, shared with the office.

#include <mutex>
#include <string>
#include <vector>

#include "portal/source/session.h"
#include "shared/store/coll.h"
#include "shared/web/request.h"
#include "shared/web/response.h"

namespace tessary::portal {

// Held for the whole read-check-write of a customer message, a service request and a key record.
std::mutex& writeMu();

inline constexpr std::int64_t kPictureMax = 12582912;  // 12 MiB
inline constexpr size_t kStagedMax = 80;
inline constexpr size_t kMovedMax = 12;

// A device's staging collection.
store::Coll stagingOf(std::string_view device);
// An account's thread pictures.
store::Coll threadPicsOf(std::string_view account);

// POST /api/photo?p=<id>[&t=1].
void handlePhotoUp(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);
// Moves the named staged pictures (and their thumbnails) of the device to the target, in order,
// at most twelve, each once; the ids moved.
std::vector<std::string> takePhotos(const std::string& dir, std::string_view device,
                                    const std::vector<std::string>& ids, const store::Coll& to);
// Removes staged pictures stored more than 24 hours ago; errors are passed over.
void sweepUploads(const std::string& dir);
// A note from the customer's phone into the account's thread (a key, a quote, a document):
// id prefix, local time and 6 hex digits; a failed write is passed over.
void noteFromPhone(const std::string& dir, const Session& s, std::string_view prefix, const std::string& text);
// Office messages later than the customer's read marker.
int unreadFor(const std::string& dir, std::string_view account);
// GET (optionally ?read=1) and POST /api/msgs.
void handleMsgs(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);
// GET /api/msgphoto?p=<id>[&t=1].
void handleMsgPhoto(web::ResponseWriter& w, web::Request& r, const std::string& dir, const Session& s);

}  // namespace tessary::portal
