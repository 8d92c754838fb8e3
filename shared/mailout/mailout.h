#pragma once
// The mail outbox (zuriredu/mailout in the data folder): the one place where the office programs
// leave mail for the field program, the suite's only mail sender. Every file is flat and named
// after its job id:
//   <id>.json         the job, written last and atomically by the queuing program
//   <id>-<n><ext>     its attachments, written before the job
//   <id>.claim        created exclusively: whoever creates it owns the job
//   <id>.result.json  the outcome
//   status.json       the sender's status, rewritten every 30 seconds
// Everything goes through the store, so the outbox works alike on a folder and in the database.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/core/clock.h"
#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::mailout {

// The outbox folder of a data folder.
std::string outboxOf(const std::string& dataDir);

// "m", the local date and time as YYYYMMDDhhmmss, eight hex digits of four random bytes: name
// order is queuing order, to the second.
std::string mailNewID();
// ^m[0-9]{14}[0-9a-f]{8}$
bool mailID(std::string_view id);

std::string jobName(std::string_view id);     // <id>.json
std::string claimName(std::string_view id);   // <id>.claim
std::string resultName(std::string_view id);  // <id>.result.json
inline constexpr const char* kStatusName = "status.json";

// One attachment of a job: what the recipient sees and where the bytes lie in the outbox.
struct JobFile {
  std::string name;
  std::string type;  // empty: application/pdf
  std::string file;  // the attachment's file name in the outbox
  std::string cid;   // empty, or the content id the HTML body shows it under
};

// A mail job (dmailJob).
struct Job {
  std::string id, kind, po;
  std::vector<std::string> to;
  std::string subject, body;
  std::vector<JobFile> files;
  bool markOrdered = false;
  std::string quote, html, order, note;
  bool invoice = false;
  std::string app, by, at;
};

// The job in a decoded document; an error when it isn't an object or a member has the wrong type
// (null counts as absent).
Result<Job> decodeJob(const json::Value& doc);
json::Value encodeJob(const Job& job);

// An attachment to queue: ext is the file's extension with its dot (".pdf").
struct Attachment {
  std::string name, type, cid, ext;
  std::string data;
};
// Queues a job: the outbox is made when missing, the attachments are written first (as
// <id>-1<ext>, <id>-2<ext>, ...) and the job file last, each atomically with the writer tag. The
// job's id (made when empty) and files are filled in. Gives the id. An extension other than a dot
// and 1 to 6 lower-case letters or digits is refused before anything is written; a write that
// fails removes the attachments already written. encode, when given, lays out the job file (the
// queuing program's own member order); else encodeJob indented by two blanks.
using JobEncoder = std::function<std::string(const Job&)>;
Result<std::string> queueJob(const std::string& dataDir, Job job, const std::vector<Attachment>& atts,
                             const std::string& tag, const JobEncoder& encode = {});

// A JSON document written as the sender writes its files: indented by two blanks, replaced
// atomically (a temporary name of its own, then a rename) (dmailWrite).
Status dmailWrite(const std::string& path, const json::Value& v, const std::string& tag);

// How long a claim without a result reads as "sending": longer than any one send takes.
inline constexpr std::chrono::minutes kClaimWindow{5};
inline constexpr const char* kSenderStopped = "The sender stopped while sending this - check and send it again.";

// The state of one job as its files tell it, first match wins: a result with ok true "sent"; any
// other result "failed" (with its error, at and from); a claim "sending", or "failed" with
// kSenderStopped (at: the claim's time) once it is older than kClaimWindow; a job "queued"; else
// "gone".
struct JobState {
  std::string state;
  std::string error, at, from;
};
JobState jobState(const std::string& outbox, std::string_view id);

// The sender's status file as the queuing programs read it (rvMailState).
struct SenderStatus {
  bool alive = false;  // the file's `at` is fresh (senderAlive)
  bool ready = false;
  std::string at, from, version, problem, respondUrl, rvUrl;
  int64_t rvPort = 0, rvHttpsPort = 0;
  // Mail may be queued: the sender is alive and set up.
  bool canQueue() const { return alive && ready; }
};
// The freshness rule: at is RFC 3339, less than 120 seconds old and less than 300 seconds ahead.
bool senderAlive(std::string_view at, TimePoint now);
// The status file of the data folder's outbox; a missing or unreadable one gives the empty status.
SenderStatus rvMailState(const std::string& dataDir);

}  // namespace tessary::mailout
