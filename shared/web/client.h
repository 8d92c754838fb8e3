#pragma once
// The outbound HTTP client (maps, ledgers, sign-in providers, the pay service, updates), over
// libcurl. TLS is always verified, against the system's certificate store or a given CA file;
// every request has a whole-request time limit and a cap on the answer's size. Redirects are
// followed only when asked, and an Authorization header never goes to another host.
//
// One Client may be used from many threads at once. Copies share a small pool of connections.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/web/headers.h"

namespace tessary::web {

// No complete answer within the request's time limit.
extern const ErrorKind ErrTimedOut;  // "timed out"
// The server could not be reached (name not found, connection refused or cut).
extern const ErrorKind ErrConnect;  // "could not connect"
// The server's certificate could not be verified, or the TLS handshake failed.
extern const ErrorKind ErrCertificate;  // "the server's certificate could not be verified"
// An answer over the request's size cap fails with ErrTooBig (shared/core/error.h).

// The CA that requests without a caFile of their own trust instead of the system store: the PEM
// file named by TESSARY_TEST_CA, read once per process ("" when unset). A test run sets it to point
// programs started as processes at HTTPS fakes on 127.0.0.1; certificates are checked all the same.
const std::string& processCAFile();

class Client {
 public:
  struct Request {
    std::string method = "GET";
    std::string url;  // http:// or https:// only
    Headers headers;
    std::string body;
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};  // the whole request
    std::size_t maxResponseBytes = 16 * 1024 * 1024;              // of the (decoded) body
    bool followRedirects = false;                                 // at most 10 when on
    // PEM file of the CA to trust instead of the system store; empty: processCAFile().
    std::string caFile;
  };

  struct Response {
    int status = 0;
    Headers headers;  // of the last answer when redirects were followed
    std::string body;
    std::string url;  // where the answer came from (after redirects)
    bool ok() const { return status >= 200 && status < 300; }
  };

  // An answer with a JSON body. body is null when the answer was empty, or when an answer
  // outside 2xx was not JSON.
  struct JsonResponse {
    int status = 0;
    Headers headers;
    json::Value body;
    bool ok() const { return status >= 200 && status < 300; }
  };

  Client();

  // Any status the server gives is a Response; errors are for transfers that failed.
  Result<Response> send(const Request& req) const;

  // GET with "Accept: application/json". req.method is ignored.
  Result<JsonResponse> getJson(Request req) const;
  // POST of value (compact, "Content-Type: application/json"), reading a JSON answer.
  // req.method is kept when set to something other than GET (PUT, PATCH); req.body is replaced.
  Result<JsonResponse> postJson(Request req, const json::Value& value) const;

 private:
  struct Pool;
  std::shared_ptr<Pool> pool_;
};

}  // namespace tessary::web
