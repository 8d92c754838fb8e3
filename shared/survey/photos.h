#pragma once
// Door photos and floor plans: pictures are stored as JPEG scaled down (longest side 1600 pixels
// at quality 85) with a thumbnail (360 pixels at quality 72); PDF plans as sent.

#include <cstdint>
#include <string>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/picture/picture.h"

namespace tessary::survey {

// Pictures with more pixels than this are refused from their header, before decoding.
inline constexpr int64_t kSurveyMaxPixels = 100'000'000;

// The picture as JPEG with its longer side at most longest pixels: each target pixel the mean of
// a few samples of its box in 16-bit premultiplied colour, where see-through parts count as
// white. "empty image" for a picture without pixels.
Result<std::string> fsvShrink(const picture::Image& img, int longest, int quality);

// The list without the entries whose id is photo (and without entries that are not objects);
// those go to removed, marked as taken off opening by actor at now.
json::Value fsvTakeOff(const json::Value& list, const std::string& photo, const std::string& opening,
                       const std::string& actor, const std::string& now, json::Array& removed);

}  // namespace tessary::survey
