#pragma once
// How the programs' heap gives memory back: their feeds make and drop answers of many megabytes,
// and the C library would otherwise keep freed blocks of that size (per thread arena) for ever.

namespace tessary {

// Called once at the start of main, before any thread: blocks from 2 MiB on are mapped on their
// own (and unmapped when freed), free memory at the heap's top goes back from 128 KiB on, and the
// threads share two arenas instead of one each.
void returnFreedMemory();

// Gives back to the system the whole free pages inside the heap, after a big answer was made
// (whose making freed many small blocks that would otherwise stay with the process): soon, on a
// thread of its own, at most once a second, and once more after the last of many asks. From the
// first ask on, that thread also trims when the resident heap has grown by a megabyte since the
// last trim (looked at once a second): what requests that ask for nothing free goes back too.
void trimHeap();

}  // namespace tessary
