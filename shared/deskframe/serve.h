#pragma once
// The end of a desk program's start: serving on the listener it took, and the page opened a
// moment after serving begins.

#include <chrono>
#include <functional>
#include <string>

#include "shared/web/server.h"

namespace tessary::deskframe {

// Serves on listener, prints startedLine() (with a line end) once serving, then waits as long as the
// listener lasts; the program ends with it. program leads the error lines ("<program>: ..."), and
// where says which listener stopped ("on 127.0.0.1:47321"). The exit status: always 1, since
// serving never ends on purpose.
int serveToEnd(web::Server& server, web::Server::ListenerId listener, const std::string& program,
               const std::string& where, const std::function<std::string()>& startedLine);

// Runs fn on its own thread after pause (the window opens once the server answers).
void afterPause(std::chrono::milliseconds pause, std::function<void()> fn);

}  // namespace tessary::deskframe
