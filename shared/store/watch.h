#pragma once
// Whether a folder on this computer's own disk changed, from the kernel's change events: a listing
// of a folder that has not changed since it was made can be used again instead of looking at every
// file once more (the feeds that screens and phones poll every few seconds).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessary::store {

// A number that stays the same while nothing in the folder changes and moves on when anything
// does: a file made, written, touched, renamed or removed there, or the folder itself replaced.
// A change that ends before a call begins gives that call a number unlike any given before the
// change. nullopt when the folder can't be watched: missing, or on a file system whose changes
// this computer does not all see (a network share written by other computers), or no watch left.
std::optional<uint64_t> folderGeneration(const std::string& folder);

// The names in a folder that changed after the number `since` (one folderGeneration gave), and the
// number that holds now: a listing made under `since` is current once those names are looked at
// again. nullopt when that can't be told (the folder is not watched, the watch began after
// `since`, or too much changed to remember it name by name).
struct FolderChanges {
  uint64_t gen = 0;
  std::vector<std::string> names;  // each once; "" for the folder itself
  // Of names, those whose last change took them away (removed or moved out), in name order.
  std::vector<std::string> gone;
};
std::optional<FolderChanges> folderChangesSince(const std::string& folder, uint64_t since);

// For each folder at once (one look at the kernel's events for all): the number of the folder, or
// for one that isn't there (nothing at all at its path) that of the nearest folder above it that
// is, where making it is a change; with how many levels up that is. nullopt for a folder that
// can't be watched, or whose path holds something else than a folder.
struct FolderMark {
  uint64_t gen = 0;
  uint64_t up = 0;
  std::string at;  // the folder whose number it is
};
std::vector<std::optional<FolderMark>> folderMarks(const std::vector<std::string>& folders);

// While one lives on a thread (one answer being made), the kernel's events are read at its first
// look alone and the later looks take the numbers as they stand: the answer shows every change
// that ended before it began, and one made while it is being made moves the numbers at the next
// answer's first look. Scopes within it count as it.
class OneLook {
 public:
  OneLook();
  ~OneLook();
  OneLook(const OneLook&) = delete;
  OneLook& operator=(const OneLook&) = delete;
};

}  // namespace tessary::store
