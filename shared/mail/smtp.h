#pragma once
// Our SMTP client on sockets and OpenSSL: implicit TLS on port 465, STARTTLS on every other port,
// authentication by PLAIN, LOGIN or XOAUTH2, and one message per session. Nothing ever goes over
// an unencrypted connection, and no message is sent without signing in.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/core/error.h"
#include "shared/mail/settings.h"

namespace tessary::mail {

// How the client reaches servers. Tests replace the dial step (to see the address and to point it
// at a peer of their own), the trusted roots and the time limits.
struct Transport {
  // A connected TCP socket for "host:port" ("[v6]:port") within the limit, or an error whose text
  // names the cause ("no such host", "connection refused", "i/o timeout").
  std::function<Result<int>(const std::string& address, std::chrono::milliseconds limit)> dial;
  std::string caFile;  // PEM roots to trust; empty: the system's store
  std::chrono::milliseconds connectLimit{std::chrono::seconds(20)};
  std::chrono::milliseconds sessionLimit{std::chrono::seconds(90)};
};

// The process-wide transport (the system's defaults unless a test set another).
Transport transport();
void setTransport(std::optional<Transport> t);  // nullopt: the defaults again

// The default dial step.
Result<int> dialTcp(const std::string& address, std::chrono::milliseconds limit);

// "host:port", the host in square brackets when it holds a colon.
std::string joinHostPort(std::string_view host, int64_t port);

// An SMTP authenticator: start gives the mechanism and its initial response (none: no initial
// response); next answers a challenge (more: a 334 challenge; otherwise the final text), none
// ending the exchange.
class Auth {
 public:
  virtual ~Auth() = default;
  virtual Result<std::pair<std::string, std::optional<std::string>>> start(bool tls) = 0;
  virtual Result<std::optional<std::string>> next(std::string_view challenge, bool more) = 0;
};
std::unique_ptr<Auth> plainAuth(std::string user, std::string pass);
std::unique_ptr<Auth> loginAuth(std::string user, std::string pass);
std::unique_ptr<Auth> xoauth2(std::string user, std::string token);

// True when m (upper case) is one of the blank-separated words of the AUTH list, upper-cased.
bool hasMech(std::string_view mechs, std::string_view m);

// Gives the access token of a Microsoft sign-in; its error text is for the user as it stands.
using TokenSource = std::function<Result<std::string>(const Settings&)>;

// One SMTP session that delivers msg from `from` to rcpts (in order). The result's text is the
// sentence for the user (advice texts applied). Done only when the server answered 250 after the
// data; the connection is closed on every way out.
Status deliver(const Settings& ms, const std::string& from, const std::vector<std::string>& rcpts,
               std::string_view msg, const TokenSource& token);

}  // namespace tessary::mail
