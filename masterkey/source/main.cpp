/*
 * Calls returnFreedMemory first, then exits with what run returns.
 */
#include "masterkey/source/startup.h"
#include "shared/core/heap.h"

int main(int argc, char** argv) {
  tessary::returnFreedMemory();
  return tessary::masterkey::run(argc, argv);
}
