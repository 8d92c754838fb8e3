/*
 * Turns a kind of mail and a set of values into a finished subject and body. mailText starts from
 * the built-in text, lays the shop's own wording over it, has fillMail replace the {names}, and
 * then folds the subject into one line. Since a value may be empty, fillMail also runs an ordered
 * list of clean-up patterns that remove the brackets, dashes and gaps left behind. The shop's
 * wording and the reminder settings come from the same JSON file, read anew on each call; a
 * missing or unreadable file gives the defaults.
 */
#include "shared/mailtext/mailtext.h"

#include <re2/re2.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "shared/company/company.h"
#include "shared/core/unicode.h"
#include "shared/core/utf8.h"
#include "shared/json/json.h"
#include "shared/store/files.h"

namespace tessary::mailtext {
namespace {

struct Kind {
  std::string_view kind;
  Text text;
};

// Names in braces are matched without regard to case, so {PO #} takes the value stored as "po #".
// Several stand alone in a paragraph or after a dash; the tidy steps close the gap when their
// value is empty.
const Kind kDefaults[] = {
    {"quote",
     {"Quote {quote #} - {quote name} from {company}",
      "Hello {first name},\n\nAttached is quote {quote #} for {total} - {title}. It is good until {valid "
      "until}.\n\n"
      "{note}\n\n{how to accept}\n\nThank you,\n{signature}"}},
    {"invoice",
     {"{invoice title} {invoice #} from {company}",
      "Hello {first name},\n\nAttached is {invoice words} {invoice #} for {total} for the work at {customer} "
      "(work "
      "order #{work order #}).{paid note}\n\n{note}\n\nThank you for your business,\n{signature}"}},
    {"po",
     {"Purchase order {PO #} from {company} (account # {account #})",
      "Hello {first name},\n\nAttached is purchase order {PO #} for {parts}. {needed by "
      "note}\n\n{notes}\n\nPlease "
      "reply with your order / confirmation number and reference PO {PO #} on the packing slip and "
      "invoice.\n\n"
      "Thank you,\n{signature}"}},
    {"maint",
     {"Maintenance report - {customer} (invoice # {invoice #})",
      "Hello {first name},\n\nAttached is the maintenance report for the work done at {customer} on {date} "
      "(invoice "
      "# {invoice #}). It covers {locks}.\n\nThank you,\n{signature}"}},
    {"reminder",
     {"Reminder: invoice {invoice #} from {company} - {balance} due",
      "Hello {first name},\n\nThis is a friendly reminder that invoice {invoice #} for {balance} for the "
      "work at "
      "{customer} (work order #{work order #}) is still open. It was sent on {sent date}; a copy is "
      "attached.\n\n"
      "{pay note}\n\nIf you've already paid, thank you - please disregard this reminder.\n\nThank you,\n"
      "{signature}"}},
    {"survey",
     {"Door & lock survey - {customer} from {company}",
      "Hello {first name},\n\nAttached is the door & lock survey {technician} did at {customer} on {date} "
      "({doors}){survey name note}. It shows what is on each door now and the hardware we "
      "recommend.\n\nPlease let "
      "us know if you have any questions or would like a quote.\n\nThank you,\n{signature}"}},
};

// A name has 1 to 40 characters without braces or line breaks, so a stray "{" in a shop's text
// can't swallow the lines after it. Compiled once, on first use.
const RE2& placeholder() {
  static const RE2 re(R"(\{([^{}\n]{1,40})\})");
  return re;
}

// The tidy steps, in their order. Each runs over the whole text before the next.
struct Step {
  Step(std::string_view pattern, std::string_view r) : re(pattern), rewrite(r) {}
  RE2 re;
  // Only a view: it has to point at text that outlives the list, as the literals below do.
  std::string_view rewrite;
};
// Held by pointer because an RE2 can't be copied or moved. The order matters: "Report - ( )" first
// loses its brackets, and only then is the dash at the end of the line, where a later step removes
// it.
const std::vector<std::unique_ptr<Step>>& tidySteps() {
  static const auto steps = [] {
    std::vector<std::unique_ptr<Step>> s;
    auto add = [&](std::string_view pattern, std::string_view rewrite) {
      s.push_back(std::make_unique<Step>(pattern, rewrite));
    };
    add(R"(\([^()\n]*#\s*\))", "");             // a number label whose number is empty
    add(R"(\(\s*\))", "");                      // empty parentheses
    add(R"([ \t]+-[ \t]+(from\b))", R"( \1)");  // a dash left before "from"
    add(R"([ \t]+-[ \t]*([.,;:)]))", R"(\1)");  // a dash left before punctuation
    add(R"((?m)[ \t]+-[ \t]*$)", "");           // a dash left at the end of a line
    add(R"([ \t]{2,})", " ");                   // runs of blanks and tabs
    add(R"([ \t]+([.,;:)]))", R"(\1)");         // blanks before punctuation
    add(R"(\(\s+)", "(");                       // white space after "("
    // Has to run before the last step: a line holding only blanks becomes empty here, and only
    // then do the line breaks around it form one run.
    add(R"((?m)^[ \t]+|[ \t]+$)", "");          // blanks at the ends of every line
    add(R"(\n{3,})", "\n\n");                   // at most one empty line in a row
    return s;
  }();
  return steps;
}

// The shop's own {subject, body} of a kind from the texts file; nothing when there is none or
// it can't be read.
std::optional<Text> ownText(const std::string& dataDir, std::string_view kind) {
  auto bytes = store::Read(emailTextFile(dataDir));
  if (!bytes) return std::nullopt;
  auto doc = json::parse(*bytes);
  if (!doc || !doc->isObject()) return std::nullopt;
  const json::Value* member = doc->find(kind);
  if (member == nullptr || !member->isObject()) return std::nullopt;
  Text t;
  for (auto [name, into] : {std::pair{"subject", &t.subject}, {"body", &t.body}}) {
    const json::Value* v = member->find(name);
    // A missing or null part stays empty, and mailText keeps the default for it.
    if (v == nullptr || v->isNull()) continue;
    // One part of the wrong type drops both, even if the other was read.
    if (!v->isString()) return std::nullopt;
    *into = v->str();
  }
  return t;
}

bool blank(std::string_view s) { return text::trimSpace(s).empty(); }

}  // namespace

std::string emailTextFile(const std::string& dataDir) { return dataDir + "/zuriredu/emailtext.json"; }

Text mailDefault(std::string_view kind) {
  for (const auto& k : kDefaults)
    if (k.kind == kind) return k.text;
  // An unknown kind gives empty texts, not an error.
  return {};
}

std::string fillMail(std::string_view input, const Values& values) {
  // Names are lowered on both sides of the lookup. If two differ only in case, the one later in
  // the map's order wins.
  Values lower;
  for (const auto& [name, value] : values) lower[text::simpleLower(name)] = value;

  std::string out;
  out.reserve(input.size());
  re2::StringPiece whole(input.data(), input.size());
  re2::StringPiece m[2];
  std::size_t pos = 0;
  // The search runs over the input, not the text being built, so braces inside a value are left
  // alone. A match is at least three characters long, so the position moves on each round.
  while (pos <= input.size() && placeholder().Match(whole, pos, input.size(), RE2::UNANCHORED, m, 2)) {
    std::size_t start = static_cast<std::size_t>(m[0].data() - input.data());
    std::size_t end = start + m[0].size();
    out.append(input.substr(pos, start - pos));
    std::string name = text::simpleLower(text::trimSpace(std::string_view(m[1].data(), m[1].size())));
    // A name without a value stays as typed, braces included, so a misspelt one shows in the mail;
    // a known name with an empty value disappears.
    if (auto it = lower.find(name); it != lower.end())
      out += it->second;
    else
      out.append(input.substr(start, end - start));
    pos = end;
  }
  if (pos < input.size()) out.append(input.substr(pos));

  // Works on the whole filled text, so double blanks inside a value are closed up as well.
  for (const auto& step : tidySteps())
    RE2::GlobalReplace(&out, step->re, re2::StringPiece(step->rewrite.data(), step->rewrite.size()));
  // The result ends in exactly one line break, even for empty input.
  std::string result(text::trimSpace(out));
  result += '\n';
  return result;
}

std::string oneLine(std::string_view s) {
  std::string out;
  bool gap = false;
  for (std::size_t i = 0; i < s.size();) {
    text::Rune r = text::decodeRune(s, i);
    bool space = r.ok && text::isSpace(r.cp);
    if (space) {
      // Blanks are only remembered here and written as one space before the next visible
      // character, so none appear at either end: " A \n B " gives "A B".
      gap = !out.empty();
    } else {
      if (gap) out += ' ';
      gap = false;
      // Bytes that don't decode count as visible and are copied unchanged.
      out.append(s.substr(i, r.len));
    }
    i += r.len;
  }
  return out;
}

Text mailText(const std::string& dataDir, std::string_view kind, const Values& values) {
  Text t = mailDefault(kind);
  if (auto own = ownText(dataDir, kind)) {
    // Subject and body are judged apart, so a shop may reword one and keep the default for the
    // other.
    if (!blank(own->subject)) t.subject = own->subject;
    if (!blank(own->body)) t.body = own->body;
  }
  // oneLine also takes off the line break fillMail puts at the end.
  return {oneLine(fillMail(t.subject, values)), fillMail(t.body, values)};
}

// Company name, phone and e-mail, each on its own line; an empty phone or e-mail leaves no blank
// line.
std::string mailSignatureAs(const std::string& dataDir, std::string_view email) {
  json::Value profile = company::companyInfo(dataDir);
  std::string out = company::companyName(profile);
  auto text = [&](std::string_view key) -> std::string {
    const json::Value* v = profile.isObject() ? profile.find(key) : nullptr;
    return v != nullptr && v->isString() ? std::string(text::trimSpace(v->str())) : std::string();
  };
  if (std::string phone = text("phone"); !phone.empty()) out += "\n" + phone;
  std::string from(text::trimSpace(email));
  // The address passed in goes first; the company's own is used only when that one is blank.
  if (from.empty()) from = text("email");
  if (!from.empty()) out += "\n" + from;
  return out;
}

// Each early return gives a fresh default, so a setting read before the bad one is discarded as
// well.
InvRemind invRemindSettings(const std::string& dataDir) {
  auto bytes = store::Read(emailTextFile(dataDir));
  if (!bytes) return {};
  auto doc = json::parse(*bytes);
  if (!doc || !doc->isObject()) return {};
  const json::Value* r = doc->find("reminders");
  if (r == nullptr || !r->isObject()) return {};
  InvRemind s;
  // A member of the wrong type makes the whole member unreadable: reminders stay off.
  for (auto [name, into] : {std::pair{"on", &s.on}}) {
    const json::Value* v = r->find(name);
    // A missing or null setting keeps its default and isn't an error, here and in the two loops
    // below.
    if (v == nullptr || v->isNull()) continue;
    if (!v->isBool()) return {};
    *into = v->asBool();
  }
  for (auto [name, into] : {std::pair{"every", &s.every}, {"for", &s.forDays}}) {
    const json::Value* v = r->find(name);
    if (v == nullptr || v->isNull()) continue;
    if (!v->isNumber()) return {};
    // Being a number isn't enough: one that asInt can't give as an integer also drops all the
    // settings.
    auto n = v->asInt();
    if (!n) return {};
    *into = *n;
  }
  for (auto [name, into] : {std::pair{"since", &s.since}, {"by", &s.by}}) {
    const json::Value* v = r->find(name);
    if (v == nullptr || v->isNull()) continue;
    if (!v->isString()) return {};
    *into = v->str();
  }
  return s;
}

}  // namespace tessary::mailtext
