#include <openssl/crypto.h>

#include "field/source/startup.h"
#include "shared/core/heap.h"

int main(int argc, char** argv) {
  tessary::returnFreedMemory();
  // The crypto library set up without its configuration file and its error texts, before its first
  // use would load both: they stay resident for the whole run (half a megabyte) for a program that
  // only decrypts its settings, hashes and seals.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS, nullptr);
  return tessary::field::run(argc, argv);
}
