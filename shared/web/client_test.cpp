/*
 * Runs the client against real servers on loopback and checks what reaches them and what comes
 * back. TestServer speaks plain HTTP from fixed routes, some of which play back the request so
 * that a test can see what the client sent; TlsServer creates certificates and runs the openssl
 * command for the trust checks. Each ClientTest case gets its own TestServer and Client from the
 * fixture, with at() building a request for a route. Ports are picked by the system, so nothing
 * depends on a fixed one being free. The openssl program must be on the PATH for the TLS case.
 */
#include "shared/web/client.h"
#include "tests/support/tempdir.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace tessary::web {
namespace {

using namespace std::chrono_literals;

// A small HTTP/1.1 server on loopback with fixed routes; one thread per connection, and every
// answer closes its connection.
class TestServer {
 public:
  TestServer() {
    // Binding to port 0 lets the system choose, and getsockname reads the choice back. The socket
    // listens before the constructor returns, so a client may connect before the first accept.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 64);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, once fd_ and port_ hold their final values, which the other threads read
    // without a lock.
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~TestServer() {
    {
      // The order matters: the flag and the wake-up end waiting routes, the acceptor is joined
      // before conns_ is walked because it alone adds to it, and the socket is closed once no
      // thread polls it.
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    acceptor_.join();
    for (auto& t : conns_) t.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void acceptLoop() {
    for (;;) {
      {
        std::lock_guard lock(mu_);
        if (stop_) return;
      }
      pollfd p{fd_, POLLIN, 0};
      // A wait of 20 ms at most, so that stop_ is looked at again soon even when nobody connects.
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) conns_.emplace_back([this, c] { serve(c); });
    }
  }

  // Waits up to d, or less when the server stops.
  void pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, d, [this] { return stop_; });
  }

  void serve(int c) {
    std::string in;
    char buf[8192];
    std::size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) return (void)::close(c);
      in.append(buf, n);
    }
    std::string head = in.substr(0, end);
    std::string body = in.substr(end + 4);
    std::size_t cl = 0;
    // 18 is the length of the searched text, line break included. The last read may already have
    // brought part of the body, so only the rest is waited for.
    if (auto at = head.find("\r\nContent-Length: "); at != std::string::npos)
      cl = std::stoul(head.substr(at + 18));
    while (body.size() < cl) {
      ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      body.append(buf, n);
    }
    std::string method = head.substr(0, head.find(' '));
    // For "PUT /echo?q=1 HTTP/1.1" the method has 3 characters and the second blank is at 13, so
    // 13 - 3 - 1 = 9 characters from position 4 give "/echo?q=1".
    std::string target =
        head.substr(method.size() + 1, head.find(' ', method.size() + 1) - method.size() - 1);
    std::string path = target.substr(0, target.find('?'));
    std::string query = target.size() > path.size() ? target.substr(path.size() + 1) : "";
    std::string out = answer(method, path, query, head, body);
    for (std::size_t put = 0; put < out.size();) {
      // send may take only part of the data. MSG_NOSIGNAL turns a client that has hung up, as
      // after a size cap or time limit, into an error here instead of a SIGPIPE that would end the
      // test program.
      ssize_t n = ::send(c, out.data() + put, out.size() - put, MSG_NOSIGNAL);
      if (n <= 0) break;
      put += n;
    }
    ::close(c);
  }

  static std::string reply(const std::string& status, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }

  std::string answer(const std::string& method, const std::string& path, const std::string& query,
                     const std::string& head, const std::string& body) {
    std::size_t n = query.starts_with("n=") ? std::stoul(query.substr(2)) : 0;
    if (path == "/echo")
      return reply("201 Created", "X-Reply: yes\r\nx-lower: v\r\n", head + "\r\n\r\n" + body);
    if (path == "/big") return reply("200 OK", "", std::string(n, 'b'));
    if (path == "/chunked") {
      // No length given, so only the count of bytes received can stop it.
      std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
      for (std::size_t left = n; left > 0;) {
        // Each chunk is its size in hex, the data and a line break. For n=20000 that is four
        // chunks of 4096 ("1000") and one of 3616 ("e20"), then the zero chunk that ends the body.
        std::size_t part = std::min<std::size_t>(left, 4096);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", part);
        out += size + std::string(part, 'c') + "\r\n";
        left -= part;
      }
      return out + "0\r\n\r\n";
    }
    if (path == "/slow") {
      pause(5s);
      return reply("200 OK", "", "late");
    }
    if (path == "/mirror") {
      auto header = [&](const std::string& name) {
        // The 4 counts the line break before the name and the ": " after it; searching from at + 2
        // skips that first break and finds the one ending the value. A missing header gives an
        // empty string.
        auto at = head.find("\r\n" + name + ": ");
        return at == std::string::npos
                   ? ""
                   : head.substr(at + name.size() + 4, head.find("\r\n", at + 2) - at - name.size() - 4);
      };
      // The body is repeated in a header because JsonHelpers gets only parsed JSON and would not
      // see the exact text. This works while the body is a single line.
      return reply("200 OK",
                   "X-Method: " + method + "\r\nX-Content-Type: " + header("Content-Type") +
                       "\r\nX-Body: " + body + "\r\n",
                   body);
    }
    if (path == "/redirect") return reply("302 Found", "Location: /echo\r\n", "");
    if (path == "/see-other") return reply("303 See Other", "Location: /echo\r\n", "");
    if (path == "/redirect-other") {
      // The same server under another host name, which is enough for curl to treat it as a
      // different host.
      return reply("302 Found", "Location: http://localhost:" + std::to_string(port_) + "/echo\r\n", "");
    }
    if (path == "/loop") return reply("302 Found", "Location: /loop\r\n", "");
    if (path == "/json") return reply("200 OK", "Content-Type: application/json\r\n", R"({"a":1,"b":"x"})");
    if (path == "/json-error") return reply("400 Bad Request", "", R"({"error":"invalid_grant"})");
    if (path == "/html-error") return reply("502 Bad Gateway", "", "<html>proxy</html>");
    if (path == "/bad-json") return reply("200 OK", "", "{oops");
    if (path == "/empty") return reply("204 No Content", "", "");
    return reply("404 Not Found", "", method + " " + path);
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> conns_;  // only the acceptor thread adds, before the join
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
};

// Runs a tool from an argument vector with its output thrown away; the exit status, or -1.
int runTool(const std::vector<std::string>& argv, pid_t* background = nullptr) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  // Here 0 means only that the program started; the caller now owns the process and has to end and
  // reap it.
  if (background != nullptr) {
    *background = pid;
    return 0;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A tool ended by a signal has no exit status and counts as -1, like one that could not be
  // started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lets the system pick a port as TestServer does, then closes the socket, so this function leaves
// nothing listening on the number returned.
int freePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

bool canConnect(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

class ClientTest : public ::testing::Test {
 protected:
  // Declared before the client, so the server is still running when the client and its kept
  // connections are destroyed.
  TestServer server;
  Client client;
  Client::Request at(const std::string& path) {
    Client::Request r;
    r.url = server.url(path);
    r.timeout = 5s;
    return r;
  }
};

TEST_F(ClientTest, StatusHeadersAndBody) {
  Client::Request req = at("/echo?q=1");
  req.method = "PUT";
  req.headers.set("X-Custom", "one");
  req.headers.set("X-Empty", "");
  // The explicit length of 13 (7 + 1 + 5) keeps the zero byte and what follows it, which a plain C
  // string would cut off.
  req.body = std::string("payload\0bytes", 13);
  auto r = client.send(req);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->headers.get("x-reply"), "yes");
  EXPECT_EQ(r->headers.get("X-LOWER"), "v");
  EXPECT_TRUE(r->body.starts_with("PUT /echo?q=1 HTTP/1.1\r\n")) << r->body;
  EXPECT_NE(r->body.find("\r\nX-Custom: one\r\n"), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("\r\nX-Empty:"), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("\r\nUser-Agent: Tessary\r\n"), std::string::npos) << r->body;
  EXPECT_TRUE(r->body.ends_with("\r\n\r\n" + req.body));

  // Any status is an answer, not an error.
  auto missing = client.send(at("/nothing"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_FALSE(missing->ok());
}

TEST_F(ClientTest, SizeCap) {
  struct Case {
    std::string path;
    std::size_t cap;
    bool tooBig;
  };
  // The first four sit on both sides of the limit: exactly the cap passes, one byte more fails,
  // with and without an announced length.
  const Case cases[] = {
      {"/big?n=1000", 1000, false},        {"/big?n=1001", 1000, true},  // refused from the announced length
      {"/chunked?n=20000", 20000, false},  {"/chunked?n=20001", 20000, true},  // refused while reading
      {"/chunked?n=5000000", 10000, true},
  };
  for (const auto& c : cases) {
    auto req = at(c.path);
    req.maxResponseBytes = c.cap;
    auto r = client.send(req);
    if (c.tooBig) {
      ASSERT_FALSE(r) << c.path;
      EXPECT_TRUE(r.error().is(ErrTooBig)) << c.path << ": " << r.error().message();
    } else {
      ASSERT_TRUE(r) << c.path << ": " << r.error().message();
      EXPECT_EQ(r->body.size(), c.cap) << c.path;
    }
  }
}

TEST_F(ClientTest, TimeLimitCoversTheWholeRequest) {
  auto req = at("/slow");
  // Far below the route's 5 s pause and the 3 s bound below, so passing shows the client gave up
  // by itself. The server's destructor cuts the pause short.
  req.timeout = 200ms;
  auto began = std::chrono::steady_clock::now();
  auto r = client.send(req);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrTimedOut)) << r.error().message();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
}

TEST_F(ClientTest, Redirects) {
  auto off = client.send(at("/redirect"));
  ASSERT_TRUE(off);
  EXPECT_EQ(off->status, 302);
  EXPECT_EQ(off->headers.get("Location"), "/echo");

  auto req = at("/redirect");
  req.followRedirects = true;
  auto on = client.send(req);
  ASSERT_TRUE(on) << on.error().message();
  EXPECT_EQ(on->status, 201);
  EXPECT_EQ(on->url, server.url("/echo"));
  EXPECT_EQ(on->headers.get("Location"), "") << "headers are the last answer's";

  // A 303 after a POST fetches the new place with GET.
  req = at("/see-other");
  req.followRedirects = true;
  req.method = "POST";
  req.body = "x=1";
  auto seeOther = client.send(req);
  ASSERT_TRUE(seeOther);
  EXPECT_TRUE(seeOther->body.starts_with("GET /echo ")) << seeOther->body;

  req = at("/loop");
  req.followRedirects = true;
  EXPECT_FALSE(client.send(req));
}

TEST_F(ClientTest, AuthorizationStaysWithItsHost) {
  auto req = at("/redirect-other");
  req.followRedirects = true;
  req.headers.set("Authorization", "Bearer secret-token");
  auto r = client.send(req);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->status, 201);
  // Shows that the second host was really reached; without it the missing token below would prove
  // nothing.
  EXPECT_NE(r->body.find("Host: localhost:"), std::string::npos) << r->body;
  EXPECT_EQ(r->body.find("secret-token"), std::string::npos) << r->body;
}

TEST_F(ClientTest, RefusedBeforeSending) {
  const std::pair<const char*, Client::Request> cases[] = {
      {"file scheme", {.url = "file:///etc/passwd"}},
      {"ftp scheme", {.url = "ftp://127.0.0.1/"}},
      {"method with a blank", {.method = "GET /x", .url = server.url("/echo")}},
  };
  for (const auto& [what, req] : cases) EXPECT_FALSE(client.send(req)) << what;

  auto req = at("/echo");
  req.headers.set("X-Bad", "a\r\nInjected: yes");
  EXPECT_FALSE(client.send(req));
}

TEST(Client, ConnectionFailureNamesTheServerButNotTheQuery) {
  std::string port = std::to_string(freePort());  // nobody listens there

  auto r = Client().send({.url = "http://127.0.0.1:" + port + "/geo?key=API-KEY-123"});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrConnect)) << r.error().message();
  // The address has to appear in the message while the key in its query must not, which origin()
  // in the client sees to.
  EXPECT_NE(r.error().message().find("127.0.0.1:" + port), std::string::npos) << r.error().message();
  EXPECT_EQ(r.error().message().find("API-KEY-123"), std::string::npos) << r.error().message();
}

// A throw-away CA, a certificate it signed for localhost and 127.0.0.1, a second unrelated CA,
// and `openssl s_server -www` serving with that certificate on loopback.
class TlsServer {
 public:
  TlsServer() {
    auto p = [&](const char* name) { return (dir_ / name).string(); };
    std::ofstream(p("ext.cnf")) << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    for (const char* ca : {"ca", "other-ca"}) {
      // -nodes leaves the key without a passphrase, so no tool asks for one. Once a step fails,
      // ok_ skips the later ones.
      ok_ = ok_ && runTool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                            "-nodes", "-keyout", p(ca) + ".key", "-out", p(ca) + ".pem", "-days", "2",
                            "-subj", std::string("/CN=Tessary test ") + ca}) == 0;
    }
    ok_ =
        ok_ &&
        runTool({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-keyout", p("server.key"), "-out", p("server.csr"), "-subj", "/CN=localhost"}) == 0 &&
        runTool({"openssl", "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
                 "-CAcreateserial", "-days", "2", "-extfile", p("ext.cnf"), "-out", p("server.pem")}) == 0;
    port_ = freePort();
    ok_ = ok_ &&
          runTool({"openssl", "s_server", "-quiet", "-www", "-accept", "127.0.0.1:" + std::to_string(port_),
                   "-cert", p("server.pem"), "-key", p("server.key")},
                  &pid_) == 0;
    bool up = false;
    // Starting the program doesn't mean it listens yet, so the port is tried up to 250 times with
    // 20 ms between, about 5 s in all.
    for (int i = 0; ok_ && !up && i < 250; ++i) {
      up = canConnect(port_);
      if (!up) std::this_thread::sleep_for(20ms);
    }
    ok_ = ok_ && up;
  }
  ~TlsServer() {
    // s_server runs until it is killed, and waitpid then reaps it. A pid_ of -1 means it was never
    // started, and kill with -1 would signal every process this user may reach.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ok_; }
  int port() const { return port_; }
  std::string file(const char* name) const { return (dir_ / name).string(); }

 private:
  tessary::testing::TempDir tmp_;
  // Initialized from tmp_, which therefore has to be declared first.
  std::filesystem::path dir_ = tmp_.path();
  bool ok_ = true;
  int port_ = 0;
  pid_t pid_ = -1;
};

TEST(Client, TlsIsVerifiedAgainstTheGivenCa) {
  TlsServer tls;
  ASSERT_TRUE(tls.ready()) << "could not set up the TLS server with the openssl command";
  std::string port = std::to_string(tls.port());
  struct Case {
    const char* what;
    std::string url;
    std::string caFile;
    bool good;
  };
  const Case cases[] = {
      {"our CA, by name", "https://localhost:" + port + "/", tls.file("ca.pem"), true},
      {"our CA, by address", "https://127.0.0.1:" + port + "/", tls.file("ca.pem"), true},
      {"the system store", "https://localhost:" + port + "/", "", false},
      {"another CA", "https://localhost:" + port + "/", tls.file("other-ca.pem"), false},
      {"a missing CA file", "https://localhost:" + port + "/", tls.file("nothing.pem"), false},
  };
  // One client takes all cases in turn, so a CA left on a reused handle from a good case would
  // make a bad one pass.
  Client client;
  for (const auto& c : cases) {
    Client::Request req{.url = c.url, .timeout = 10s, .caFile = c.caFile};
    auto r = client.send(req);
    if (c.good) {
      ASSERT_TRUE(r) << c.what << ": " << r.error().message();
      EXPECT_EQ(r->status, 200) << c.what;
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_TRUE(r.error().is(ErrCertificate)) << c.what << ": " << r.error().message();
    }
  }
}

TEST_F(ClientTest, JsonHelpers) {
  auto got = client.getJson(at("/json"));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body["b"].str(), "x");

  json::Value sent(json::Object{{"name", "<Ann & Bo>"}, {"n", 2}});
  auto posted = client.postJson(at("/mirror"), sent);
  ASSERT_TRUE(posted) << posted.error().message();
  EXPECT_EQ(posted->headers.get("X-Method"), "POST");
  EXPECT_EQ(posted->headers.get("X-Content-Type"), "application/json");
  // Pins the exact text sent: keys in sorted order, no spaces between tokens, and <, > and & left
  // unescaped.
  EXPECT_EQ(posted->headers.get("X-Body"), R"({"n":2,"name":"<Ann & Bo>"})");
  EXPECT_EQ(posted->body, sent);

  struct Case {
    std::string path;
    bool fails;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"/json-error", false, 400, "invalid_grant"},  // an error answer's JSON is kept for the caller
      {"/html-error", false, 502, ""},               // a proxy's page is not a failure of its own
      {"/empty", false, 204, ""},
      {"/bad-json", true, 0, ""},  // a success that isn't JSON is
  };
  for (const auto& c : cases) {
    auto r = client.getJson(at(c.path));
    ASSERT_EQ(!r, c.fails) << c.path;
    if (c.fails) continue;
    EXPECT_EQ(r->status, c.status) << c.path;
    // A null body gives an empty string here, as for the HTML page and the empty answer.
    EXPECT_EQ(r->body["error"].str(), c.error) << c.path;
  }
}

TEST_F(ClientTest, ConcurrentUse) {
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int j = 0; j < 10; ++j) {
        auto req = at("/echo");
        req.method = "POST";
        // Each of the 80 bodies is different, so an answer that reached the wrong thread would not
        // be counted.
        req.body = std::to_string(i) + "-" + std::to_string(j);
        auto r = client.send(req);
        if (r && r->status == 201 && r->body.ends_with("\r\n\r\n" + req.body)) ++good;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 80);
}

}  // namespace
}  // namespace tessary::web
