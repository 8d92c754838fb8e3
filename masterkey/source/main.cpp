#include "masterkey/source/startup.h"

int main(int argc, char** argv) { return tessary::masterkey::run(argc, argv); }
