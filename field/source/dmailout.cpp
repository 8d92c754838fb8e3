/*
 * Works off a folder of queued mail jobs: each pass lists the outbox, claims a job by creating its
 * claim file, sends it, notes the records it names and writes a result file. Claim and result
 * files are the shared state between programs on one outbox, and a job that has either is passed
 * over. The claim must come before the send, and the notes come before the result. The loop adds a
 * status file and the removal of old jobs around these passes, and reads the data folder and
 * settings anew as it goes.
 */
#include "field/source/dmailout.h"

#include <fcntl.h>

#include <set>
#include <thread>

#include "field/source/appstate.h"
#include "field/source/config.h"
#include "field/source/datadir.h"
#include "field/source/dmailnotes.h"
#include "field/source/quotelinks.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/timetext.h"
#include "shared/core/utf8.h"
#include "shared/mail/address.h"
#include "shared/mail/send.h"
#include "shared/store/files.h"
#include "shared/store/ops.h"
#include "shared/store/seams.h"
#include "shared/webguard/webguard.h"

namespace tessary::field {
namespace {

using namespace std::chrono_literals;

// In bytes. Longer html is dropped and the mail goes out with its plain body; the job isn't
// refused.
constexpr size_t kMaxHtml = 400000;
// Counted after entries that aren't addresses are dropped: 12 entries of which 3 are no address
// pass as 9.
constexpr size_t kMaxRecipients = 10;

std::string stamp() { return timefmt::rfc3339Local(tessary::now()); }

// A bare file name of this job's own (no folder part, no "..").
bool ownFile(std::string_view file, const std::string& id) {
  // For a job m1 the name "m1-1.pdf" passes, while "m1-" (nothing after the dash), "m2-1.pdf" and
  // "../m1-1.pdf" don't. This keeps a job from attaching another job's file or one outside the
  // outbox.
  return file.find_first_of("/\\") == std::string_view::npos && file.find("..") == std::string_view::npos &&
         file.size() > id.size() + 1 && file.starts_with(id + "-");
}

// The job id of an outbox entry that may be taken, or "". names: the listing's file names.
std::string takeable(const store::DirEntry& e, const std::set<std::string>& names) {
  const std::string& name = e.name;
  // Result files end in ".json" too, so they need their own test before the ending is cut off.
  if (e.isDir || !name.ends_with(".json") || name.ends_with(".result.json")) return "";
  std::string id = name.substr(0, name.size() - 5);
  // A claim without a result also blocks the job: its mail may have gone out before the sender
  // stopped, and a second try could send it twice.
  if (!mailout::mailID(id) || names.contains(mailout::resultName(id)) || names.contains(mailout::claimName(id)))
    return "";
  return id;
}

bool claim(const std::string& outbox, const std::string& id) {
  // O_EXCL makes creation fail when the file exists, so of several senders trying at once one gets
  // the job. The existence of the file is the claim; the text in it is information, and a failed
  // write of it changes nothing.
  auto f = store::OpenFile(outbox + "/" + mailout::claimName(id), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!f) return false;
  (void)(*f)->WriteString(std::string("Tessary Rovarin ") + kVersion + " on " + store::hostName() + " " + stamp());
  (void)(*f)->Close();
  return true;
}

}  // namespace

MailSendOutcome zurireduMailSend(const std::string& outbox, const std::string& id, const mail::Settings& ms) {
  MailSendOutcome out;
  auto bytes = store::Read(outbox + "/" + mailout::jobName(id));
  if (!bytes) return {.error = "The email couldn't be read: " + bytes.error().message()};
  auto doc = json::parse(*bytes);
  auto job = doc ? mailout::decodeJob(*doc) : Result<mailout::Job>(std::unexpected(doc.error()));
  if (!job) return {.error = "The email couldn't be read."};
  out.job = *job;
  auto fail = [&](std::string why) {
    out.error = std::move(why);
    return out;
  };

  // Exactly 24 hours still passes. The check applies to a time that can be parsed.
  if (auto at = timefmt::parseRfc3339(job->at); at && tessary::now() - *at > 24h) return fail(kMailTooOld);
  if (!ms.ready()) return fail(kMailNotReady);

  // Addresses that aren't one are dropped; one holding a line break or control character is kept
  // so that the send refuses the whole job with its sentence.
  std::vector<std::string> to;
  for (const auto& entry : job->to) {
    std::string t(text::trimSpace(entry));
    if (mail::hasControl(t)) {
      to.push_back(t);
    } else if (auto bare = mail::validEmail(t)) {
      to.push_back(t);
    }
  }
  if (to.empty() || to.size() > kMaxRecipients) return fail(kMailNoAddress);

  // Every attachment is read before the mail server is contacted, and one that fails refuses the
  // whole job, so no mail leaves without a file it should carry.
  std::vector<mail::File> files;
  for (const auto& f : job->files) {
    // Checked before the read, so a name pointing elsewhere is not opened.
    if (!ownFile(f.file, id)) return fail(kMailMisplaced);
    auto data = store::Read(outbox + "/" + f.file);
    if (!data) return fail("The attachment couldn't be read: " + data.error().message());
    files.push_back({.name = f.name, .type = f.type.empty() ? "application/pdf" : f.type, .data = *data, .cid = f.cid});
  }

  std::string subject(text::trimSpace(job->subject));
  // A blank subject becomes, for example, "Quote Q-26-1001", or "Purchase order PO-26-1001" when
  // the job names no quote.
  if (subject.empty()) subject = job->quote.empty() ? "Purchase order " + job->po : "Quote " + job->quote;
  std::string html = job->html.size() > kMaxHtml ? "" : job->html;

  if (auto sent = mail::sendMailAlt(ms, to, subject, job->body, html, files); !sent)
    return fail(sent.error().message());
  // The notes build their text from the job, so they name the addresses the mail went to and not
  // the dropped entries.
  out.job->to = to;
  return out;
}

void zurireduMailOnce(const std::string& dataDir, const std::string& outbox) {
  auto entries = store::ReadDir(outbox);
  if (!entries) return;
  // A claim or result made after the listing is met by the exclusive claim.
  std::set<std::string> names;
  // Filled completely before the first job is judged, because a claim or result may be listed
  // after its job.
  for (const auto& e : *entries) names.insert(e.name);
  for (const auto& e : *entries) {
    std::string id = takeable(e, names);
    if (id.empty() || !claim(outbox, id)) continue;
    zurireduMailSendNoted(dataDir, outbox, id, mailCfg());
  }
}

MailSendOutcome zurireduMailSendNoted(const std::string& dataDir, const std::string& outbox, const std::string& id,
                                      const mail::Settings& ms) {
  std::string from = ms.fromAddr();
  json::Value result = json::Value::newObject();
  // The result starts out as failed and is turned to ok once the send has returned no error.
  result.set("ok", false);
  result.set("at", stamp());
  result.set("from", from);
  MailSendOutcome sent = zurireduMailSend(outbox, id, ms);
  if (!sent.error.empty()) {
    result.set("error", sent.error);
  } else {
    result.set("ok", true);
    // Taken again because the send can last a while; a sent job carries the time it was finished.
    result.set("at", stamp());
    // Before the result is written, so whoever reads the job as sent finds its notes already
    // tried.
    zurireduMailNotes(dataDir, *sent.job, from);
  }
  if (auto w = mailout::dmailWrite(outbox + "/" + mailout::resultName(id), result, kWriterTag); !w)
    webguard::logCrash("mail job " + id + ": the result wasn't written: " + w.error().message());
  return sent;
}

void zurireduMailClean(const std::string& outbox) {
  auto entries = store::ReadDir(outbox);
  if (!entries) return;
  const std::string suffix = ".result.json";
  for (const auto& e : *entries) {
    if (!e.name.ends_with(suffix)) continue;
    std::string id = e.name.substr(0, e.name.size() - suffix.size());
    if (!mailout::mailID(id)) continue;
    std::optional<store::FileInfo> info = e.info;
    // A listing may come without file details, so they are asked for one by one; a file that can't
    // be examined is left for a later clean-up.
    if (!info) {
      auto st = store::Stat(outbox + "/" + e.name);
      if (!st) continue;
      info = *st;
    }
    if (tessary::now() - info->mtime < std::chrono::hours(24 * 30)) continue;
    // The id as prefix covers the job, its claim, its result and its attachments. Jobs without a
    // result are not reached here and stay.
    for (const auto& other : *entries)
      if (other.name.starts_with(id)) (void)store::Remove(outbox + "/" + other.name);
  }
}

Status writeMailStatus(const std::string& outbox, const mail::Settings& ms, const std::string& secureUrl) {
  json::Value s = json::Value::newObject();
  s.set("at", stamp());
  s.set("ready", ms.ready());
  s.set("from", ms.fromAddr());
  s.set("version", kVersion);
  s.set("problem", ms.msErr);
  // The public quote page isn't served by this program yet.
  s.set("respondUrl", quoteLinkBase());
  s.set("rvPort", port());
  s.set("rvHttpsPort", port() + 1);
  s.set("rvUrl", secureUrl);
  return mailout::dmailWrite(outbox + "/" + mailout::kStatusName, s, kWriterTag);
}

void zurireduMailLoop(MailLoopSeams seams) {
  auto sleep = seams.sleep ? seams.sleep : [](std::chrono::seconds d) {
    std::this_thread::sleep_for(d);
    return true;
  };
  std::optional<TimePoint> lastStatus, lastClean;
  if (!sleep(3s)) return;
  for (;;) {
    std::string dir = dataDir();
    // Without a data folder the cycle does nothing and tries again after the wait, so a folder
    // that turns up later is used without a restart.
    if (!dir.empty() && store::IsFolder(dir + "/zuriredu")) {
      std::string outbox = mailout::outboxOf(dir);
      if (!lastStatus || tessary::now() - *lastStatus > 30s) {
        // Set before the write, so a failing write is tried again after the interval and not on
        // every cycle. With cycles of 4 s the interval of more than 30 s comes to about 32 s.
        lastStatus = tessary::now();
        mail::Settings ms = mailCfg();
        if (store::MkdirAll(outbox)) (void)writeMailStatus(outbox, ms, seams.secureUrl ? seams.secureUrl() : "");
      }
      zurireduMailOnce(dir, outbox);
      if (!lastClean || tessary::now() - *lastClean > 6h) {
        lastClean = tessary::now();
        zurireduMailClean(outbox);
      }
    }
    if (!sleep(4s)) return;
  }
}

}  // namespace tessary::field
