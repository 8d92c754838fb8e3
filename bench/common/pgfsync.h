#pragma once
// The server's fsync setting as a line for a database bench's report: with fsync off (the
// throw-away cluster) a commit waits for no disk sync, so the ratios speak of CPU and round trips.

#include <libpq-fe.h>

#include <string>

namespace tessary::bench {

inline std::string fsyncNote(PGconn* c) {
  PGresult* r = PQexec(c, "SHOW fsync");
  std::string v = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "unknown";
  PQclear(r);
  return "the server runs with fsync = " + v +
         (v == "off" ? " (the throw-away cluster): commits wait for no disk sync on either side" : "");
}

}  // namespace tessary::bench
