#pragma once
// Fixed program ports shifted by TESSARY_PORT_OFFSET, so tests can run programs side by side.

namespace tessary::web {

// base + the environment's TESSARY_PORT_OFFSET (0 when unset or not a number).
int port(int base);
int portOffset();

}  // namespace tessary::web
