#include "accountingsync/source/startup.h"

int main(int argc, char** argv) { return tessary::acctsync::run(argc, argv); }
