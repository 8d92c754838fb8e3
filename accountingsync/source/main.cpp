#include "accountingsync/source/qbo.h"
#include "accountingsync/source/sage50.h"
#include "accountingsync/source/sageacct.h"
#include "accountingsync/source/startup.h"
#include "accountingsync/source/xero.h"

int main(int argc, char** argv) {
  tessary::acctsync::registerQBO();
  tessary::acctsync::registerSage50();
  tessary::acctsync::registerSageAcct();
  tessary::acctsync::registerXero();
  return tessary::acctsync::run(argc, argv);
}
