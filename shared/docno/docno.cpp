#include "shared/docno/docno.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <random>
#include <thread>

#include "shared/core/clock.h"
#include "shared/core/timetext.h"
#include "shared/json/json.h"
#include "shared/store/coll.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"

namespace tessary::docno {
namespace {

constexpr int kCandidates = 500;

struct Kind {
  std::string_view name;
  std::string_view twin;  // empty: no twin
};
constexpr std::array<Kind, 4> kKinds{{{"wo", "inv"}, {"inv", "wo"}, {"po", ""}, {"q", ""}}};

const Kind* findKind(std::string_view name) {
  for (const auto& k : kKinds) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct DocNo {
  std::string_view year;
  int64_t serial = 0;
};

// ^([0-9]{2})-([0-9]{4,6})$
std::optional<DocNo> matchDocNo(std::string_view s) {
  if (s.size() < 7 || s.size() > 9 || s[2] != '-') return std::nullopt;
  std::string_view year = s.substr(0, 2), serial = s.substr(3);
  if (!allDigits(year) || !allDigits(serial)) return std::nullopt;
  DocNo d{year, 0};
  std::from_chars(serial.data(), serial.data() + serial.size(), d.serial);
  return d;
}

std::string numbersDir(const std::string& dataDir, std::string_view kind) {
  return dataDir + "/zuriredu/numbers/" + std::string(kind);
}

Status mkdirAll(const std::string& path) { return store::fsMkdirAll(path); }

// After a number was lost to another claim. Claimers that lost together would all try the same
// next one again and one wins each time: a pause of a random part of a span that grows with the
// losses (up to 3.2 ms) spreads them. A claim that loses nothing never waits.
void pauseAfterLoss(int lost) {
  thread_local std::minstd_rand rng{std::random_device{}()};
  const int spanUs = 100 << std::min(lost, 5);
  std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, spanUs)(rng)));
}

// Creates the marker exclusively with its content. ErrExists when another claim has it.
Status createMarker(const std::string& path, std::string_view content) {
  return store::fsWrite(path, content, /*excl=*/true);
}

// Raises next past every this-year number found in dir. A folder that isn't there holds none; a
// listing that fails is tried again, and one that keeps failing ends the claim: counted as empty
// it would hand out a number below the highest (a gap), or try 500 taken ones and fail anyway.
Status scanHighest(const std::string& dir, std::string_view year, int64_t& next) {
  constexpr int kTries = 4;
  Result<std::vector<store::DirEntry>> entries;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(25 << attempt));
    entries = store::fsReadDir(dir);
    if (entries || entries.error().is(ErrNotFound)) break;
  }
  if (!entries) {
    if (entries.error().is(ErrNotFound)) return ok();
    return fail(ErrBusy,
                "couldn't get a new number - the numbers already given couldn't be read. Try again.");
  }
  for (const auto& e : *entries) {
    auto no = matchDocNo(e.name);
    if (no && no->year == year && no->serial >= next) next = no->serial + 1;
  }
  return ok();
}

}  // namespace

bool exists0(const std::string& path) { return store::fsStat(path).has_value(); }

Result<std::string> claimDocNo(const std::string& dataDir, std::string_view kindName, const DocNoTaken& taken,
                               std::chrono::system_clock::time_point now) {
  const Kind* kind = findKind(kindName);
  if (kind == nullptr) return failMsg("unknown number kind");
  std::string year = timefmt::yearTwoDigits(now);
  std::string dir = numbersDir(dataDir, kind->name);
  if (!mkdirAll(dir)) return failMsg("the data folder can't be reached right now");
  std::string twinDir;
  if (!kind->twin.empty()) {
    twinDir = numbersDir(dataDir, kind->twin);
    (void)mkdirAll(twinDir);
  }

  // Both folders: wo and inv share one highest number.
  auto scanBoth = [&](int64_t& next) -> Status {
    if (auto st = scanHighest(dir, year, next); !st) return st;
    if (!twinDir.empty()) return scanHighest(twinDir, year, next);
    return ok();
  };
  // This process's claimers of one run of numbers take turns: racing each other for the same
  // next number, all but one would lose it each time. Other processes' claims still race this
  // one; the marker made only where none is yet decides.
  const auto turn = store::LockInProcess(
      numbersDir(dataDir, twinDir.empty() ? kind->name : std::min(kind->name, kind->twin)));
  int64_t serial = 1000;
  if (auto st = scanBoth(serial); !st) return std::unexpected(st.error());

  std::string stamp = timefmt::rfc3339Local(now);
  int lost = 0;
  bool lostRace = false;
  for (int tried = 0; tried < kCandidates; ++tried, ++serial) {
    // Taken meanwhile by another claim: while many claim at once the numbers taken run ahead
    // faster than one claimer steps through them, so it looks again and goes on from the highest.
    if (lostRace) {
      pauseAfterLoss(++lost);
      int64_t ahead = serial;
      if (scanBoth(ahead)) serial = ahead;
      lostRace = false;
    }
    std::string no = year + "-" + std::to_string(serial);
    if (!twinDir.empty() && exists0(twinDir + "/" + no)) {
      lostRace = true;
      continue;
    }
    if (auto st = createMarker(dir + "/" + no, stamp); !st) {
      if (!st.error().is(ErrExists)) return failMsg("couldn't get a new number: " + st.error().message());
      lostRace = true;
      continue;
    }
    if (!twinDir.empty()) {
      auto st = createMarker(twinDir + "/" + no, std::string(kind->name) + " " + stamp);
      // The other kind got there first: the number now belongs to neither.
      if (!st && st.error().is(ErrExists)) {
        lostRace = true;
        continue;
      }
    }
    if (taken && taken(no)) continue;
    return no;
  }
  return failMsg("couldn't get a new number - try again");
}

Result<std::string> invoiceNoFor(const std::string& dataDir, const std::string& orderNo,
                                 const std::string& orderID) {
  if (!matchDocNo(orderNo) || invoiceNoUsed(dataDir, orderNo, orderID)) {
    return claimDocNo(dataDir, "inv");
  }
  std::string dir = numbersDir(dataDir, "inv");
  if (mkdirAll(dir)) {
    // Usually the work order's own claim wrote this marker already.
    (void)createMarker(dir + "/" + orderNo, "wo " + timefmt::rfc3339Local(tessary::now()));
  }
  return orderNo;
}

bool invoiceNoUsed(const std::string& dataDir, const std::string& no, const std::string& orderID) {
  std::string quoted = "\"" + no + "\"";
  for (const auto& id : store::IDs(dataDir, store::Orders)) {
    if (id == orderID) continue;
    auto text = store::Get(dataDir, store::Orders, id);
    // Only records that mention the number are decoded.
    if (!text || text->find(quoted) == std::string::npos) continue;
    auto rec = json::parse(*text);
    if (!rec || !rec->isObject()) continue;
    const json::Value* recID = json::findCI(*rec, "id");
    const json::Value* invoice = json::findCI(*rec, "invoice");
    if (recID != nullptr && !recID->isString()) continue;  // the decode would fail
    if (recID != nullptr && recID->str() == orderID) continue;
    if (invoice == nullptr || !invoice->isObject()) continue;
    if (flexNo(json::findCI(*invoice, "no")) == no) return true;
  }
  return false;
}

std::string flexNo(const json::Value* v) {
  if (v == nullptr) return "";
  if (v->isString()) return v->str();
  if (v->isNumber()) return v->numberText();
  return "";
}

int64_t docNoKey(std::string_view no) {
  for (std::string_view prefix : {"PO-", "WO-", "INV-"}) {
    if (no.starts_with(prefix)) no.remove_prefix(prefix.size());
  }
  if (auto d = matchDocNo(no)) {
    int64_t year = (d->year[0] - '0') * 10 + (d->year[1] - '0');
    return (year + 1) * 10'000'000 + d->serial;
  }
  int64_t v = 0;
  auto [end, ec] = std::from_chars(no.data(), no.data() + no.size(), v);
  if (ec != std::errc() || end != no.data() + no.size()) return 0;
  return v;
}

}  // namespace tessary::docno
