#pragma once
// A work order's paperwork and job photos as completing it needs them: the papers the customer
// still has to sign, the job-photo list the field program keeps beside the order, and the count
// of photos as the completion note writes it.

#include <cstddef>
#include <string>
#include <vector>

#include "shared/json/json.h"

namespace tessary::jobpaper {

// The names of the order's docs entries that are objects with sign true and no signed value;
// "the PO paperwork" for one without a name.
std::vector<std::string> unsignedDocs(const json::Value& order);

struct JobPhotos {
  std::string order;
  std::string photos = "[]";  // the list as the field program wrote it
  std::size_t count = 0;
};
// The order's job-photo list (rovarin/jobphotos/<order>/photos.json); a missing or unreadable
// list, or one whose photos isn't a list, is an empty one. The caller has checked the id.
JobPhotos readJobPhotos(const std::string& dataDir, const std::string& orderID);

// "" for 0, else " (3 job photos)" / " (1 job photo)".
std::string photoCountNote(std::size_t count);

}  // namespace tessary::jobpaper
