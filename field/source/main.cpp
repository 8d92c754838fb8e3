#include <openssl/crypto.h>

#include "field/source/startup.h"
#include "shared/core/heap.h"

int main(int argc, char** argv) {
  tessary::returnFreedMemory();
  // The crypto library set up without its error texts, before its first use would load them: they
  // stay resident for the whole run (near half a megabyte). Its configuration file is still read:
  // the system's policy for the program's mail connections lives there.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS, nullptr);
  return tessary::field::run(argc, argv);
}
