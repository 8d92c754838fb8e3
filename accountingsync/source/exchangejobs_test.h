#pragma once
// The exchange folder as the sync tests see it: jobs queued as the office queues them, the files
// the sync program wrote, and whether a job still waits in the outbox.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "shared/exchange/exchange.h"
#include "shared/json/json.h"

namespace tessary::acctsync {

struct ExchangeJobs {
  void queue(std::string_view kind, std::string_view id, std::string_view job) {
    ASSERT_TRUE(exchange::queueJob(x_, kind, id, json::parse(job).value()));
  }
  json::Value file(std::string_view rel) const {
    json::Value v;
    x_.read(rel, v);
    return v;
  }
  bool queued(std::string_view kind, std::string_view id) const {
    return x_.exists("outbox/" + std::string(kind) + "-" + std::string(id) + ".json");
  }
  exchange::store x_;
};

}  // namespace tessary::acctsync
