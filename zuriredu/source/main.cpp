/*
 * Makes the heap call before run, whose result becomes the exit status.
 */
#include "zuriredu/source/startup.h"
#include "shared/core/heap.h"

int main(int argc, char** argv) {
  tessary::returnFreedMemory();
  return tessary::zuriredu::run(argc, argv);
}
