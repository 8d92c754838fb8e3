/*
 * Hands the command line to run, whose result becomes the exit status.
 */
#include "portal/source/startup.h"

int main(int argc, char** argv) { return tessary::portal::run(argc, argv); }
