#include "field/source/invremind.h"

#include <cstdio>
#include <mutex>
#include <thread>

#include "field/source/appstate.h"
#include "field/source/config.h"
#include "field/source/datadir.h"
#include "field/source/invmailtext.h"
#include "field/source/orderrec.h"
#include "field/source/records.h"
#include "shared/company/company.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/core/utf8.h"
#include "shared/invoicepdf/invoicepdf.h"
#include "shared/mail/address.h"
#include "shared/mail/send.h"
#include "shared/paid/paid.h"
#include "shared/paylink/paylink.h"
#include "shared/pdftext/pdftext.h"
#include "shared/store/records.h"

namespace tessary::field {
namespace {

using json::Value;
using std::chrono::hours;

constexpr auto kDay = hours(24);
constexpr const char* kMailNotReady = "email isn't set up on this PC (Setup page > Email for invoices)";

// Present with any value but null and false.
bool isSet(const Value* v) { return v != nullptr && !v->isNull() && !(v->isBool() && !v->asBool()); }

// "Dec 1, 2026" in the local zone; "" for the zero moment.
std::string shortDate(TimePoint t) {
  if (t == TimePoint{}) return "";
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto c = timefmt::civil(t, timefmt::Zone::local());
  return std::string(kMonths[(c.month + 11) % 12]) + " " + std::to_string(c.day) + ", " + std::to_string(c.year);
}

std::string joined(const std::vector<std::string>& list, std::string_view sep) {
  std::string out;
  for (const auto& s : list) out += (out.empty() ? "" : std::string(sep)) + s;
  return out;
}

// The texts of the reminder e-mail (customer, contact, dates) from the order and its key system.
mailtext::Values reminderValues(const std::string& dir, const Value& order, const Value& sys, std::int64_t owed,
                                const std::string& payUrl) {
  const Value& inv = order["invoice"];
  const Value* sysp = sys.isObject() ? &sys : nullptr;
  TimePoint sentAt = invTime(inv["sent"].memberText("at"));
  auto days = std::chrono::duration_cast<hours>(tessary::now() - sentAt).count() / 24;
  return {
      {"first name", firstNameOf(invContact(order, sysp))},
      {"customer", invCustomer(order, sysp)},
      {"invoice #", inv.memberText("no")},
      {"total", pdftext::pMoney(pdftext::pNum(&inv, "total"))},
      {"balance", pdftext::pMoney(static_cast<double>(owed))},
      {"invoice date", shortDate(invTime(inv.memberText("date")))},
      {"sent date", shortDate(sentAt)},
      {"days", std::to_string(days)},
      {"work order #", orderNo(order)},
      {"PO #", order.memberText("po")},
      {"pay note", payUrl.empty() ? "" : "You can pay online by card: " + payUrl},
      {"company", company::companyName(company::companyInfo(dir))},
      {"signature", mailtext::mailSignatureAs(dir, "")},
  };
}

}  // namespace

TimePoint invTime(std::string_view text) {
  auto t = timefmt::parseRfc3339(text);
  return t ? *t : TimePoint{};
}

bool invRemindHours(TimePoint now) {
  auto c = timefmt::civil(now, timefmt::Zone::local());
  std::chrono::weekday wd{std::chrono::sys_days{std::chrono::year{c.year} / c.month / c.day}};
  return wd != std::chrono::Saturday && wd != std::chrono::Sunday && c.hour >= 8 && c.hour <= 16;
}

RemindDue invRemindDue(const Value& inv, const mailtext::InvRemind& s) {
  const Value* sent = inv.find("sent");
  if (sent == nullptr || !sent->isObject() || sent->memberText("how") != "email") return {};
  if (isSet(inv.find("remindersOff"))) return {};
  RemindDue out;
  if (const Value* to = sent->find("to"); to != nullptr && to->isArray()) {
    for (const auto& a : to->array())
      if (a.isString() && mail::validEmail(a.str())) out.to.push_back(a.str());
  }
  if (out.to.empty()) return {};
  TimePoint at = invTime(sent->memberText("at"));
  if (at == TimePoint{}) return {};
  if (TimePoint since = invTime(s.since); since != TimePoint{} && at < since) return {};
  TimePoint last = at;
  int counted = 0;
  if (const Value* list = inv.find("reminders"); list != nullptr && list->isArray()) {
    for (const auto& r : list->array()) {
      if (!r.isObject()) continue;
      ++counted;
      last = std::max(last, invTime(r.memberText("at")));
    }
  }
  if (counted >= kRemindMax) return {};
  out.due = last + s.every * kDay;
  if (s.forDays > 0 && out.due > at + s.forDays * kDay) return {};
  return out;
}

Status invRemindSend(const std::string& dir, const std::string& id, Value order, std::int64_t owed,
                     const std::vector<std::string>& to, const mail::Settings& ms, const RemindMail& send) {
  Value sys;
  if (std::string sid = order.memberText("systemId"); text::recordIDOK(sid)) {
    if (auto rec = store::GetMapExact(dir, store::Systems, sid)) sys = std::move(*rec);
  }
  std::string payUrl;
  if (auto link = paylink::payLink(dir, id); link && !link->empty()) {
    payUrl = *link;
    order.set("_payUrl", payUrl);
  }
  auto pdf = invoicepdf::buildInvoicePDF(order, sys, company::companyPrintLogo(dir), company::companyInfo(dir));
  if (!pdf) return fail(pdf.error());
  auto text = mailtext::mailText(dir, "reminder", reminderValues(dir, order, sys, owed, payUrl));
  std::vector<mail::File> files{{.name = pdftext::invoicePDFName(order), .type = "application/pdf", .data = std::move(*pdf)}};
  if (Status sent = send(ms, to, text.subject, text.body, files); !sent) return sent;

  std::string note = "⏰ Invoice " + order["invoice"].memberText("no") + " reminder emailed to " + joined(to, ", ") + " (" +
                     pdftext::pMoney(static_cast<double>(owed)) + " due)";
  std::lock_guard held(writeMu());
  auto written = store::Update(dir, store::Orders, id, "That work order isn't on file.", kWriterTag, [&](Value& o) -> Status {
    Value* inv = o.find("invoice");
    if (inv == nullptr || !inv->isObject()) return {};
    Value entry = Value::newObject();
    entry.set("at", nowISO());
    Value list = Value::newArray();
    for (const auto& a : to) list.push(a);
    entry.set("to", std::move(list));
    entry.set("balance", owed);
    Value* rems = inv->find("reminders");
    if (rems == nullptr || !rems->isArray()) rems = &inv->set("reminders", Value::newArray());
    rems->push(std::move(entry));
    histNote(o, kRemindBy, note);
    o.set("updated", nowISO());
    return {};
  });
  if (!written) return fail(written.error());
  return {};
}

Result<int> invRemindRun(TimePoint now, const RemindSeams& seams) {
  const std::string& dir = seams.dataDir;
  if (dir.empty() || !reachable(dir)) return 0;
  mailtext::InvRemind s = mailtext::invRemindSettings(dir);
  if (!s.on || s.every <= 0 || !invRemindHours(now)) return 0;
  if (!seams.mail.ready()) return std::unexpected(Error::msg(kMailNotReady));
  auto recs = store::List(dir, store::Orders);
  if (!recs) return std::unexpected(recs.error());
  int sent = 0;
  for (const auto& rec : *recs) {
    if (sent >= kRemindPerPass) break;
    auto v = json::parse(rec.Data);
    if (!v || !v->isObject()) continue;
    Value order = std::move(*v);
    std::string id = order.memberText("id");
    if (id.empty()) id = rec.ID;
    const Value& inv = order["invoice"];
    if (!inv.isObject() || isSet(inv.find("void")) || !text::recordIDOK(id)) continue;
    RemindDue due = invRemindDue(inv, s);
    if (due.due == TimePoint{} || now < due.due) continue;
    // A reminder that went out when its record could not be written is not sent again so soon.
    std::string mark = id + '\0' + inv.memberText("no");
    if (seams.marks != nullptr) {
      if (auto m = seams.marks->find(mark); m != seams.marks->end() && now < m->second + s.every * kDay) continue;
    }
    if (paid::readPaid(dir, id)) continue;
    if (order.find("id") == nullptr) order.set("id", id);
    std::int64_t owed = paylink::payOwed(dir, order).cents;
    if (owed <= 0) continue;
    bool mailed = false;
    RemindMail send = [&](const mail::Settings& ms, const std::vector<std::string>& to, const std::string& subject,
                          const std::string& body, const std::vector<mail::File>& files) {
      Status st = seams.send(ms, to, subject, body, files);
      mailed = static_cast<bool>(st);
      return st;
    };
    if (Status st = invRemindSend(dir, id, order, owed, due.to, seams.mail, send); !st) {
      if (mailed && seams.marks != nullptr) (*seams.marks)[mark] = now;
      if (seams.log) seams.log("⏰ invoice reminder for " + inv.memberText("no") + ": " + st.error().message());
      continue;
    }
    ++sent;
  }
  return sent;
}

void invRemindLoop(const RemindLoopSeams& seams) {
  seams.sleep(std::chrono::minutes(3));
  RemindSentMarks marks;
  do {
    RemindSeams pass = seams.pass();
    pass.marks = &marks;
    auto ran = invRemindRun(seams.now(), pass);
    if (pass.log) {
      if (!ran) pass.log("⏰ invoice reminders: " + ran.error().message());
      else if (*ran > 0) pass.log("⏰ invoice reminders sent: " + std::to_string(*ran));
    }
    seams.sleep(std::chrono::minutes(30));
  } while (!seams.more || seams.more());
}

void startInvRemindLoop() {
  std::thread([] {
    invRemindLoop({
        .now = [] { return tessary::now(); },
        .sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
        .pass =
            [] {
              return RemindSeams{
                  .dataDir = dataDir(),
                  .mail = mailCfg(),
                  .send = mail::sendMailFiles,
                  .log =
                      [](const std::string& line) {
                        auto c = timefmt::civil(tessary::now(), timefmt::Zone::local());
                        std::fprintf(stderr, "%04d/%02d/%02d %02d:%02d:%02d %s\n", c.year, c.month, c.day, c.hour, c.minute,
                                     c.second, line.c_str());
                        std::fflush(stderr);
                      },
              };
            },
        .more = {},
    });
  }).detach();
}

}  // namespace tessary::field
