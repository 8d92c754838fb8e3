#include "field/source/startup.h"

int main(int argc, char** argv) { return tessary::field::run(argc, argv); }
