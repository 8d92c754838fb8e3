#include "accountingsync/source/qbo.h"
#include "accountingsync/source/sage50.h"
#include "accountingsync/source/startup.h"

int main(int argc, char** argv) {
  tessary::acctsync::registerQBO();
  tessary::acctsync::registerSage50();
  return tessary::acctsync::run(argc, argv);
}
