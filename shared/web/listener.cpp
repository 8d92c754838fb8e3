/*
 * Turns an address string into a bound, listening socket and can then give that listener a TLS
 * context. Each set-up step that fails returns an error naming the address, and no accept is
 * started here. For TLS, the context calls back into the listener during a handshake to pick a
 * certificate.
 */
#include "shared/web/listener.h"

#include <openssl/ssl.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/strand.hpp>
#include <charconv>
#include <string>

namespace tessary::web {

namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

// Splits at the last colon, so "[::1]:443" gives host "[::1]", then "::1" once the brackets are
// off, and port 443. Apart from "localhost", host names are refused, since nothing is resolved
// here.
Result<tcp::endpoint> parseAddress(std::string_view a) {
  size_t colon = a.rfind(':');
  if (colon == std::string_view::npos)
    return failMsg("address " + std::string(a) + ": missing port in address");
  std::string host(a.substr(0, colon));
  std::string_view portText = a.substr(colon + 1);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // The whole port text must be digits: "80x" and an empty port fail, as does 65536. Port 0
  // passes.
  if (ec != std::errc() || end != portText.data() + portText.size() || port > 65535)
    return failMsg("address " + std::string(a) + ": invalid port");
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return tcp::endpoint(net::ip::address_v6::any(), static_cast<uint16_t>(port));
  if (host == "localhost") host = "127.0.0.1";
  boost::system::error_code e;
  auto addr = net::ip::make_address(host, e);
  if (e) return failMsg("address " + std::string(a) + ": not an IP address");
  return tcp::endpoint(addr, static_cast<uint16_t>(port));
}

int sniCallback(SSL* ssl, int*, void* arg) {
  auto* l = static_cast<Listener*>(arg);
  const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
  // A client that sends no name is looked up as the empty string; when no certificate comes back,
  // the handshake ends with a fatal alert.
  auto e = l->certs ? l->certs->choose(name ? name : "") : nullptr;
  if (!e) return SSL_TLSEXT_ERR_ALERT_FATAL;
  SSL_set_SSL_CTX(ssl, CertStore::context(*e));
  return SSL_TLSEXT_ERR_OK;
}

}  // namespace

Listener::Listener(net::io_context& ioc) : acceptor(net::make_strand(ioc)) {}

Result<std::shared_ptr<Listener>> openListener(net::io_context& ioc, std::string_view address) {
  auto ep = parseAddress(address);
  if (!ep) return std::unexpected(ep.error());
  auto l = std::make_shared<Listener>(ioc);
  boost::system::error_code ec;
  // Reads ec by reference when called, so it must run before another socket call overwrites the
  // failure.
  auto what = [&](const char* op) {
    Error e = Error::msg("listen tcp " + std::string(address) + ": " + op + ": " + ec.message());
    if (ec == net::error::address_in_use) e = Error(ErrBusy, e.message());
    return std::unexpected(e);
  };
  l->acceptor.open(ep->protocol(), ec);
  if (ec) return what("socket");
  // An address without a host, such as ":8080", becomes the IPv6 wildcard; clearing v6_only before
  // the bind lets that one socket take IPv4 clients too.
  if (ep->address().is_v6() && ep->address().is_unspecified())
    l->acceptor.set_option(net::ip::v6_only(false), ec);
  l->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  l->acceptor.bind(*ep, ec);
  if (ec) return what("bind");
  l->acceptor.listen(1024, ec);
  if (ec) return what("listen");
  // Read back from the socket because a requested port 0 makes the system choose one.
  l->port = l->acceptor.local_endpoint(ec).port();
  return l;
}

void setUpTls(Listener& l, std::shared_ptr<CertStore> certs) {
  auto ctx = std::make_unique<ssl::context>(ssl::context::tls_server);
  ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                   ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  l.certs = std::move(certs);
  SSL_CTX_set_tlsext_servername_callback(ctx->native_handle(), sniCallback);
  // The context keeps a plain pointer to l, so l must stay at this address for as long as
  // handshakes use the context.
  SSL_CTX_set_tlsext_servername_arg(ctx->native_handle(), &l);
  l.sslctx = std::move(ctx);
}

}  // namespace tessary::web
