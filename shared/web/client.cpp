/*
 * Sends each HTTP request through a libcurl easy handle and turns the outcome into a Response or
 * an Error. send() checks the request, borrows a handle from the pool, sets its options anew, and
 * gives it back reset after the transfer. While curl_easy_perform runs, onHeader and onBody fill a
 * Transfer on the caller's stack; transferError then maps curl's code for a failure. getJson and
 * postJson only prepare the request and pass send()'s result through readJson. Between threads, a
 * client shares only its pool.
 */
#include "shared/web/client.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace tessary::web {

const ErrorKind ErrTimedOut{"timed out"};
const ErrorKind ErrConnect{"could not connect"};
const ErrorKind ErrCertificate{"the server's certificate could not be verified"};

namespace {

// A long, because curl_easy_setopt is variadic and reads this option as one.
constexpr long kMaxRedirects = 10;
// Limits the idle handles kept, not the requests that may run at once.
constexpr std::size_t kPoolSize = 8;

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;

struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using List = std::unique_ptr<curl_slist, ListFree>;

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// "https://host:port" for messages: the path and query (which may carry keys) are left out.
std::string origin(const std::string& url) {
  std::unique_ptr<CURLU, UrlFree> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return "(bad address)";
  std::string out;
  for (auto [part, sep] :
       {std::pair{CURLUPART_SCHEME, ""}, std::pair{CURLUPART_HOST, "://"}, std::pair{CURLUPART_PORT, ":"}}) {
    char* v = nullptr;
    if (curl_url_get(u.get(), part, &v, 0) == CURLUE_OK && v != nullptr) {
      out += sep;
      out += v;
      curl_free(v);
    }
  }
  return out;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

struct Transfer {
  std::size_t cap = 0;
  bool tooBig = false;
  Client::Response resp;
};

std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t len = size * n;
  // The body never exceeds the cap, so the subtraction cannot wrap. With a cap of 1000 and 900
  // bytes held, a piece of 200 is over the 100 left and refused whole; tooBig then tells this stop
  // from other write errors.
  if (len > t->cap - t->resp.body.size()) {
    t->tooBig = true;
    return 0;  // stops the transfer
  }
  t->resp.body.append(data, len);
  return len;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t len = size * n;
  std::string_view line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // Each answer (an interim 100, every redirect) starts with its status line.
  if (line.starts_with("HTTP/")) {
    // Dropping what came before leaves only the last answer's headers. A return other than len
    // would make curl abort.
    t->resp.headers.clear();
    return len;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return len;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  t->resp.headers.add(line.substr(0, colon), value);
  return len;
}

std::string secondsText(std::chrono::milliseconds d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g s", std::chrono::duration<double>(d).count());
  return buf;
}

Error transferError(CURLcode rc, const char* detail, const Client::Request& req, const Transfer& t) {
  std::string where = req.method + " " + origin(req.url);
  std::string why = detail != nullptr && detail[0] != '\0' ? detail : curl_easy_strerror(rc);
  switch (rc) {
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
      // curl reports FILESIZE_EXCEEDED itself from an announced length; onBody's stop shows up as
      // a plain write error, so that one needs the flag.
      if (rc == CURLE_FILESIZE_EXCEEDED || t.tooBig) {
        return Error::wrap(where, Error(ErrTooBig, "the answer is larger than " +
                                                       std::to_string(req.maxResponseBytes) + " bytes"));
      }
      break;
    case CURLE_OPERATION_TIMEDOUT:
      return Error::wrap(where, Error(ErrTimedOut, "no complete answer within " + secondsText(req.timeout)));
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return Error::wrap(where, Error(ErrConnect, "could not connect: " + why));
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
      return Error::wrap(where,
                         Error(ErrCertificate, "the server's certificate could not be verified: " + why));
    case CURLE_TOO_MANY_REDIRECTS:
      return Error::wrap(where, Error::msg("more than " + std::to_string(kMaxRedirects) + " redirects"));
    default:
      break;
  }
  return Error::wrap(where, Error::msg(why));
}

}  // namespace

// Easy handles kept between requests: curl_easy_reset keeps a handle's open connections, so a
// client that talks to the same service again reuses them.
struct Client::Pool {
  std::mutex mu;
  std::vector<Easy> idle;

  // Takes the handle returned last. A new one is made outside the lock and may be null, which
  // send() checks.
  Easy take() {
    {
      std::lock_guard lock(mu);
      if (!idle.empty()) {
        Easy h = std::move(idle.back());
        idle.pop_back();
        return h;
      }
    }
    return Easy(curl_easy_init());
  }
  void give(Easy h) {
    // Reset before the handle is shared again: its options still point to the last request's
    // Transfer, error buffer and header list. With the pool full the handle is simply freed,
    // closing its connections.
    curl_easy_reset(h.get());
    std::lock_guard lock(mu);
    if (idle.size() < kPoolSize) idle.push_back(std::move(h));
  }
};

const std::string& processCAFile() {
  static const std::string file = [] {
    const char* v = std::getenv("TESSARY_TEST_CA");
    return std::string(v != nullptr ? v : "");
  }();
  return file;
}

Client::Client() : pool_(std::make_shared<Pool>()) { globalInit(); }

Result<Client::Response> Client::send(const Request& req) const {
  if (!req.url.starts_with("http://") && !req.url.starts_with("https://")) {
    return failMsg("not a web address: " + origin(req.url));
  }
  // The method goes into the request line as it is, so a blank or line break would change that
  // line's form.
  if (req.method.empty() || hasLineBreak(req.method) || req.method.find(' ') != std::string::npos) {
    return failMsg("bad request method");
  }
  List headers;
  bool haveAgent = false;
  for (const auto& [name, value] : req.headers.fields()) {
    // A line break would start another header and a colon would move the end of the name. The
    // message names the header but leaves out its value.
    if (name.empty() || hasLineBreak(name) || hasLineBreak(value) || name.find(':') != std::string::npos) {
      return failMsg(req.method + " " + origin(req.url) + ": bad header \"" + name + "\"");
    }
    haveAgent = haveAgent || equalFold(name, "User-Agent");
    // "Name;" is curl's way to send a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next == nullptr) return failMsg("out of memory");
    // Appending to a non-empty list returns the same head, so the owner must let go first; reset()
    // alone would free the list it goes on to hold. On null the old list is still owned and gets
    // freed.
    headers.release();
    headers.reset(next);
  }
  // No "Expect: 100-continue" round trip before larger bodies.
  if (curl_slist* next = curl_slist_append(headers.get(), "Expect:")) {
    headers.release();
    headers.reset(next);
  }

  Easy h = pool_->take();
  if (!h) return failMsg("out of memory");
  CURL* c = h.get();
  Transfer t;
  t.cap = req.maxResponseBytes;
  char detail[CURL_ERROR_SIZE] = "";

  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect never leaves TLS once the request started on it.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, req.url.starts_with("https://") ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // required for use from many threads
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (!haveAgent) curl_easy_setopt(c, CURLOPT_USERAGENT, "Tessary");
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // gzip and friends, decoded before the cap
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  // Refuses by the announced length before the body is read; onBody still has to count, since a
  // length may be missing or describe the compressed body.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.maxResponseBytes));

  // The first checks the chain of trust, the second that the certificate is for the host asked
  // for; neither replaces the other.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (const std::string& ca = req.caFile.empty() ? processCAFile() : req.caFile; !ca.empty()) {
    // Only this CA: the system's folder of certificates is switched off too.
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }

  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, req.followRedirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Credentials given by header or login stay with the host they were meant for.
  curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);

  if (req.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (req.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    // POST stays a plain POST so that a 303 turns it into a GET as browsers do.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    // curl keeps this pointer without copying, so req.body has to stay unchanged until the
    // transfer ends. The size set above lets the body hold zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
    // Changes only the word in the request line; the body is still sent the way a POST's is.
    if (req.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }

  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    Error e = transferError(rc, detail, req, t);
    pool_->give(std::move(h));
    return fail(std::move(e));
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  char* where = nullptr;
  curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &where);
  t.resp.status = static_cast<int>(status);
  // The address belongs to the handle, so it is copied before give() resets it.
  t.resp.url = where != nullptr ? where : req.url;
  pool_->give(std::move(h));
  return std::move(t.resp);
}

namespace {

// Passes a failed transfer on as it is. An empty or all-whitespace body gives a null value
// whatever the status, so a 204 succeeds.
Result<Client::JsonResponse> readJson(Result<Client::Response> r, const Client::Request& req) {
  if (!r) return fail(r.error());
  Client::JsonResponse out;
  out.status = r->status;
  out.headers = std::move(r->headers);
  bool blank = r->body.find_first_not_of(" \t\r\n") == std::string::npos;
  if (blank) return out;
  auto v = json::parse(r->body);
  if (v) {
    out.body = std::move(*v);
  } else if (r->ok()) {
    // An error page from a proxy or server is no reason to fail; a broken success answer is.
    return fail(Error::wrap(req.method + " " + origin(req.url) + ": the answer is not JSON", v.error()));
  }
  return out;
}

}  // namespace

// The request is taken by value, so the changes here stay out of the caller's copy; an Accept
// header already set is kept.
Result<Client::JsonResponse> Client::getJson(Request req) const {
  req.method = "GET";
  if (!req.headers.has("Accept")) req.headers.set("Accept", "application/json");
  return readJson(send(req), req);
}

Result<Client::JsonResponse> Client::postJson(Request req, const json::Value& value) const {
  if (req.method == "GET" || req.method.empty()) req.method = "POST";
  req.body = json::encode(value, {.escapeHtml = false});
  req.headers.set("Content-Type", "application/json");
  if (!req.headers.has("Accept")) req.headers.set("Accept", "application/json");
  return readJson(send(req), req);
}

}  // namespace tessary::web
