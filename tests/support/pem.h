#pragma once
// Tests only: the PEM text an OpenSSL writer puts into a memory buffer.

#include <openssl/bio.h>

#include <string>

namespace tessary::testing {

// write(BIO*) writes the PEM block, e.g. [&](BIO* b) { PEM_write_bio_X509(b, cert); }.
inline std::string pemText(auto write) {
  BIO* b = BIO_new(BIO_s_mem());
  write(b);
  char* p = nullptr;
  long len = BIO_get_mem_data(b, &p);
  std::string s(p, static_cast<size_t>(len));
  BIO_free(b);
  return s;
}

}  // namespace tessary::testing
