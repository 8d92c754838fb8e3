#include "accountingsync/source/qbo.h"
#include "accountingsync/source/startup.h"

int main(int argc, char** argv) {
  tessary::acctsync::registerQBO();
  return tessary::acctsync::run(argc, argv);
}
