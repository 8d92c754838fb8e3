/*
 * Keeps a mail outbox as files in one folder, through which the code that queues jobs and the
 * sender work together. queueJob writes the attachments and then the job as JSON; jobState works
 * out how far a job has got from which of its files exist, all of them named from the job id.
 * decodeJob and encodeJob are the two directions of the job's JSON form. rvMailState reads a
 * status file from the same folder and judges by its timestamp whether the sender is still
 * running.
 */
#include "shared/mailout/mailout.h"

#include <fmt/format.h>

#include "shared/core/hex.h"
#include "shared/core/random.h"
#include "shared/core/timefmt.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/records.h"

namespace tessary::mailout {
namespace {

// True for an empty text too, so the length has to be checked by the caller.
bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Reads one member into out; false when it is there, not null, and of another type.
template <class T, class Read>
bool member(const json::Value& doc, std::string_view key, T& out, Read read) {
  auto v = read(doc, key);
  if (!v) return false;
  // A missing or null member leaves out untouched, so the default in the struct stands.
  if (*v) out = std::move(**v);
  return true;
}
bool text(const json::Value& doc, std::string_view key, std::string& out) {
  return member(doc, key, out, json::optString);
}
bool flag(const json::Value& doc, std::string_view key, bool& out) { return member(doc, key, out, json::optBool); }

Result<JobFile> decodeFile(const json::Value& v) {
  JobFile f;
  if (!v.isObject() || !text(v, "name", f.name) || !text(v, "type", f.type) || !text(v, "file", f.file) ||
      !text(v, "cid", f.cid))
    return failMsg("an attachment entry isn't an object of texts");
  return f;
}

// The extension becomes the end of a file name in the outbox, so it may hold only a dot and one to
// six lower-case letters or digits: ".pdf" and ".jpeg" pass, ".PDF" and ".tar.gz" don't.
bool goodExt(std::string_view ext) {
  if (ext.size() < 2 || ext.size() > 7 || ext[0] != '.') return false;
  for (char c : ext.substr(1))
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

std::string outboxOf(const std::string& dataDir) { return dataDir + "/zuriredu/mailout"; }

// Local time to the second, then eight hex digits from four random bytes to tell apart jobs made
// in the same second. 14:05:07 on 9 March 2025 gives m20250309140507 followed by, say, 1a2b3c4d.
std::string mailNewID() {
  timefmt::CivilTime t = timefmt::civil(now(), timefmt::Zone::local());
  return fmt::format("m{:04}{:02}{:02}{:02}{:02}{:02}{}", t.year, t.month, t.day, t.hour, t.minute, t.second,
                     codec::hexEncode(crypto::randomBytes(4)));
}

// Must change together with mailNewID: one letter, 14 digits and 8 lower-case hex digits make 23.
// The digits aren't checked to be a real date.
bool mailID(std::string_view id) {
  if (id.size() != 23 || id[0] != 'm' || !digits(id.substr(1, 14))) return false;
  for (char c : id.substr(15))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string jobName(std::string_view id) { return std::string(id) + ".json"; }
std::string claimName(std::string_view id) { return std::string(id) + ".claim"; }
std::string resultName(std::string_view id) { return std::string(id) + ".result.json"; }

// Members may be missing, so an empty object decodes to a default Job, but one of the wrong type
// fails the whole job. Members with other names are ignored.
Result<Job> decodeJob(const json::Value& doc) {
  if (!doc.isObject()) return failMsg("the job isn't a JSON object");
  Job j;
  bool ok = text(doc, "id", j.id) && text(doc, "kind", j.kind) && text(doc, "po", j.po) &&
            text(doc, "subject", j.subject) && text(doc, "body", j.body) && flag(doc, "markOrdered", j.markOrdered) &&
            text(doc, "quote", j.quote) && text(doc, "html", j.html) && text(doc, "order", j.order) &&
            text(doc, "note", j.note) && flag(doc, "invoice", j.invoice) && text(doc, "app", j.app) &&
            text(doc, "by", j.by) && text(doc, "at", j.at);
  if (!ok) return failMsg("a member of the job has the wrong type");
  if (const json::Value* to = doc.find("to"); to != nullptr && !to->isNull()) {
    if (!to->isArray()) return failMsg("the job's to isn't a list");
    for (const auto& v : to->array()) {
      if (!v.isString()) return failMsg("the job's to holds something other than text");
      j.to.push_back(v.str());
    }
  }
  if (const json::Value* files = doc.find("files"); files != nullptr && !files->isNull()) {
    if (!files->isArray()) return failMsg("the job's files isn't a list");
    for (const auto& v : files->array()) {
      auto f = decodeFile(v);
      if (!f) return std::unexpected(f.error());
      j.files.push_back(std::move(*f));
    }
  }
  return j;
}

// Writes every member, even empty ones, under the names decodeJob reads; a field added to one has
// to be added to the other.
json::Value encodeJob(const Job& job) {
  json::Value doc = json::Value::newObject();
  json::Value to = json::Value::newArray();
  for (const auto& a : job.to) to.push(a);
  json::Value files = json::Value::newArray();
  for (const auto& f : job.files) {
    json::Value e = json::Value::newObject();
    e.set("name", f.name);
    e.set("type", f.type);
    e.set("file", f.file);
    e.set("cid", f.cid);
    files.push(std::move(e));
  }
  doc.set("id", job.id);
  doc.set("kind", job.kind);
  doc.set("po", job.po);
  doc.set("to", std::move(to));
  doc.set("subject", job.subject);
  doc.set("body", job.body);
  doc.set("files", std::move(files));
  doc.set("markOrdered", job.markOrdered);
  doc.set("quote", job.quote);
  doc.set("html", job.html);
  doc.set("order", job.order);
  doc.set("note", job.note);
  doc.set("invoice", job.invoice);
  doc.set("app", job.app);
  doc.set("by", job.by);
  doc.set("at", job.at);
  return doc;
}

Result<std::string> queueJob(const std::string& dataDir, Job job, const std::vector<Attachment>& atts,
                             const std::string& tag, const JobEncoder& encode) {
  // Checked for all attachments before anything is written, so a refusal here needs no clean-up.
  for (const auto& a : atts)
    if (!goodExt(a.ext)) return failMsg("The attachment's file type \"" + a.ext + "\" can't be queued.");
  if (job.id.empty()) job.id = mailNewID();
  if (!mailID(job.id)) return failMsg("bad mail job id");
  std::string outbox = outboxOf(dataDir);
  if (auto made = store::MkdirAll(outbox); !made) return std::unexpected(made.error());
  // The list is rebuilt from atts as each file is written, so it also tells dropWritten what to
  // remove.
  job.files.clear();
  // A job that can't be queued whole leaves nothing behind.
  auto dropWritten = [&](const Error& e) -> Result<std::string> {
    for (const auto& f : job.files) (void)store::Remove(outbox + "/" + f.file);
    return std::unexpected(e);
  };
  for (size_t i = 0; i < atts.size(); ++i) {
    const Attachment& a = atts[i];
    // Numbered from 1, so the names stay distinct even when two attachments share a name: a job's
    // second attachment, a PDF, ends in "-2.pdf".
    std::string file = job.id + "-" + std::to_string(i + 1) + a.ext;
    if (auto w = store::WriteAtomic(outbox + "/" + file, a.data, tag); !w) return dropWritten(w.error());
    job.files.push_back({.name = a.name, .type = a.type, .file = file, .cid = a.cid});
  }
  // Last, so that a job is never there before its attachments.
  std::string path = outbox + "/" + jobName(job.id);
  // An empty encode means the JSON form of encodeJob; otherwise the caller's encoder supplies the
  // bytes of the job file.
  Status written = encode ? store::WriteAtomic(path, encode(job), tag) : dmailWrite(path, encodeJob(job), tag);
  if (!written) return dropWritten(written.error());
  return job.id;
}

Status dmailWrite(const std::string& path, const json::Value& v, const std::string& tag) {
  return store::WriteAtomic(path, json::encode(v, {.indent = 2}), tag);
}

// The files are looked at from the latest stage back: a result outranks a claim, and a claim
// outranks the job file. An earlier stage's file may therefore still be there without changing the
// answer.
JobState jobState(const std::string& outbox, std::string_view id) {
  std::string base = outbox + "/";
  store::Found result = store::FindFile(base + resultName(id));
  // A result that exists but can't be read or isn't an object still counts as failed, not as
  // missing, so the job doesn't show as sending or queued again.
  if (result.state != store::Found::Missing) {
    JobState s{.state = "failed"};
    auto doc = result.state == store::Found::Readable ? json::parse(result.bytes) : Result<json::Value>();
    if (!doc || !doc->isObject()) {
      s.error = "The result of this email can't be read.";
      return s;
    }
    if ((*doc)["ok"].asBool()) s.state = "sent";
    s.error = (*doc)["error"].str();
    s.at = (*doc)["at"].str();
    s.from = (*doc)["from"].str();
    return s;
  }
  if (auto claim = store::Stat(base + claimName(id))) {
    // A sender sends one job in well under this; a claim this old without a result was left by a
    // sender that stopped. The sender never takes a claimed job again, so the person must.
    TimePoint claimed = std::chrono::time_point_cast<TimePoint::duration>(claim->mtime);
    if (now() - claimed > kClaimWindow)
      return {.state = "failed", .error = kSenderStopped, .at = timefmt::formatRfc3339(claimed, timefmt::Zone::local())};
    return {.state = "sending"};
  }
  if (store::Exists(base + jobName(id))) return {.state = "queued"};
  return {.state = "gone"};
}

// Alive means the timestamp is less than 120 seconds old, or less than 300 seconds ahead, which
// allows for clocks that disagree. A stamp of 12:00:00 holds at 12:01:59 and no longer at
// 12:02:00. Text that doesn't parse, such as an empty one, counts as not alive.
bool senderAlive(std::string_view at, TimePoint now) {
  auto t = timefmt::parseRfc3339(at);
  if (!t) return false;
  return now - *t < std::chrono::seconds(120) && *t - now < std::chrono::seconds(300);
}

// A status file that is missing, unreadable or not a JSON object gives the default SenderStatus,
// with no error reported.
SenderStatus rvMailState(const std::string& dataDir) {
  SenderStatus s;
  auto bytes = store::Read(outboxOf(dataDir) + "/" + kStatusName);
  if (!bytes) return s;
  auto doc = json::parse(*bytes);
  if (!doc || !doc->isObject()) return s;
  auto num = [&](std::string_view key) -> int64_t {
    const json::Value& v = (*doc)[key];
    // A port that isn't a number, or doesn't convert to an integer, becomes 0.
    return v.isNumber() ? v.asInt().value_or(0) : 0;
  };
  s.at = (*doc)["at"].str();
  s.ready = (*doc)["ready"].asBool();
  s.from = (*doc)["from"].str();
  s.version = (*doc)["version"].str();
  s.problem = (*doc)["problem"].str();
  s.respondUrl = (*doc)["respondUrl"].str();
  s.rvUrl = (*doc)["rvUrl"].str();
  s.rvPort = num("rvPort");
  s.rvHttpsPort = num("rvHttpsPort");
  // Worked out here, not read from the file: a sender that stopped leaves its last ready value
  // behind, and only the age of at shows that it is stale.
  s.alive = senderAlive(s.at, now());
  return s;
}

}  // namespace tessary::mailout
