#include "zuriredu/source/startup.h"

int main(int argc, char** argv) { return tessary::zuriredu::run(argc, argv); }
