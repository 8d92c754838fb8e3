#pragma once
// A desk program's start: its server on the loopback port (or the port handed over by another
// copy), serving on the listener it took, and the page opened a moment after serving begins.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shared/web/server.h"

namespace tessary::deskframe {

// Serves on listener, prints startedLine() (with a line end) once serving, then waits as long as the
// listener lasts; the program ends with it. program leads the error lines ("<program>: ..."), and
// where says which listener stopped ("on 127.0.0.1:47321"). The exit status: always 1, since
// serving never ends on purpose.
int serveToEnd(web::Server& server, web::Server::ListenerId listener, const std::string& program,
               const std::string& where, const std::function<std::string()>& startedLine);

// The server of a desk program that listens before it serves: its handler is set once the data
// folder is chosen and the routes are built, and nothing is served before that.
struct DeskStart {
  std::shared_ptr<web::Handler> chain;
  std::unique_ptr<web::Server> server;
  std::string address;  // "127.0.0.1:<port>"
  web::Server::ListenerId listener = 0;
};
// The port held by another copy: the listener this copy gets from it, or nothing when this copy
// should end (the other keeps serving).
using HandOver = std::function<std::optional<web::Server::ListenerId>(web::Server&, const std::string& address)>;
// Makes the server and takes 127.0.0.1:port, or what handOver gives; nothing: this copy ends.
std::optional<DeskStart> listenDesk(int port, const web::ServerOptions& opts, const HandOver& handOver);
// Opens the page 200 ms after serving begins when window is set, then serves to the end, the
// started line saying "<program> <version> on <page>, data folder <folder>".
int serveDesk(DeskStart& s, const std::string& program, const std::string& version,
              const std::function<std::string()>& pageURL, const std::function<void(const std::string&)>& openWindow,
              bool window);

// Runs fn on its own thread after pause (the window opens once the server answers).
void afterPause(std::chrono::milliseconds pause, std::function<void()> fn);

}  // namespace tessary::deskframe
