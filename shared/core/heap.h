#pragma once
// How the programs' heap gives memory back: their feeds make and drop answers of many megabytes,
// and the C library would otherwise keep freed blocks of that size (per thread arena) for ever.

namespace tessary {

// Called once at the start of main, before any thread: blocks from 256 KiB on are mapped on their
// own (and unmapped when freed), free memory at the heap's top goes back from 1 MiB on, and the
// threads share a few arenas instead of one each.
void returnFreedMemory();

}  // namespace tessary
