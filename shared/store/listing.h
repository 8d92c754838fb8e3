#pragma once
// A collection's record ids and revisions for the feeds that screens and phones poll every few
// seconds: one pass over the folder with no map and no revision on the heap, each file looked up
// relative to the open folder; and on this computer's own disk a folder that has not changed since
// its last listing is not looked at again. With them, one record read as List reads it, for a feed
// that reads only the records changed.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/store/coll.h"
#include "shared/store/records.h"

namespace tessary::store {

// One record's id and revision; the revision ("ns-size") kept in place.
struct IdRev {
  std::string id;
  std::array<char, 44> rev{};
  uint8_t revLen = 0;

  std::string_view revText() const { return {rev.data(), revLen}; }
  void setRev(std::string_view r);
};

// What Revs gives (id and revision of every ".json" file), as a list by id in byte order, shared
// and read-only: the same list again while the folder is unchanged.
std::shared_ptr<const std::vector<IdRev>> RevList(const std::string& dataDir, const Coll& c);

// The same list made afresh and not kept, for a caller that keeps what it makes of it instead.
std::vector<IdRev> RevListFresh(const std::string& dataDir, const Coll& c);

// A shared listing with what it is current at: its lineage (a number given to each listing made
// whole, kept while it is only brought up to date by the names changed) and the folder's change
// number. Lineage 0: a listing made afresh, whose changes can't be asked for.
template <class T>
struct Listing {
  std::shared_ptr<const std::vector<T>> list;
  uint64_t lineage = 0, gen = 0;
};

// RevList with what it is current at.
Listing<IdRev> RevListing(const std::string& dataDir, const Coll& c);

// The ids of the records in a folder that changed after its change number since, each once:
// a listing current at since differs from a later one of its lineage in those alone. nullopt when
// that can't be told.
std::optional<std::vector<std::string>> ChangedIDs(const std::string& folder, uint64_t since);

// Ids in the order of their file names, the order List gives ("a-b" before "a").
bool FileNameBefore(std::string_view a, std::string_view b);

// The folder's Stamp (count, total size and newest time of its ".json" files) from its listing,
// which holds the same files: on this computer's disk the two agree.
std::string StampOf(const std::vector<IdRev>& list);

// The list as a JSON object of revisions by id ({"id":"rev",...}), appended to out in one pass.
void AppendRevMap(std::string& out, const std::vector<IdRev>& revs);

// One record read afresh as List gives it, by its id (the file name without ".json", as
// ChangedIDs gives it): none when the file is gone, is a folder, can't be read or isn't JSON past
// repair.
std::optional<Rec> ListedRec(const std::string& dataDir, const Coll& c, std::string_view id);

// The change numbers of folders taken together, for keeping what is made from the files in them
// (a feed's answer) until one of them changes: equal stamps mean that nothing in those folders
// changed in between. A folder that isn't there counts by the folder above it (where making it is
// a change). nullopt when one of them can't be watched: not on this computer's own disk, on a
// file system whose changes this computer does not all see, or holding a link (whose file can
// change without an event in the folder).
std::optional<std::vector<uint64_t>> FolderStamps(const std::vector<std::string>& folders);
// A whole read of folder that began at its number gen saw no link in it: its stamps take that
// instead of listing the folder again (what changes after gen is looked at name by name).
void noteLinkFree(const std::string& folder, uint64_t gen);

}  // namespace tessary::store
