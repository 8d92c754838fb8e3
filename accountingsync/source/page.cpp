/*
 * Builds the whole page as one HTML string on each request and writes it once at the end.
 * handlePage loads the settings and the status file, then joins the banner and the cards in the
 * order a shop sets things up; which card 3 appears depends on the provider code. The helpers
 * return HTML fragments, so plain values have to go through esc before they are joined. The forms
 * and links lead to other routes, and nothing here changes a setting. The only state kept between
 * requests is the list of found Sage 50 companies, guarded by its own mutex.
 */
#include "accountingsync/source/page.h"

#include <algorithm>
#include <mutex>

#include "accountingsync/source/frame.h"
#include "accountingsync/source/providers.h"
#include "accountingsync/source/shopdata.h"
#include "shared/core/text.h"
#include "shared/core/timefmt.h"
#include "shared/exchange/exchange.h"
#include "shared/store/mount.h"
#include "shared/web/request.h"

namespace tessary::acctsync {
namespace {

// Guards gSage50, which one request can replace while another is building the page.
std::mutex gSage50Mu;
std::vector<std::string> gSage50;

std::string esc(std::string_view s) { return text::escapeHtml(s); }
// Takes plain text and escapes it itself; text that is already escaped would show its entities to
// the reader.
std::string red(std::string_view s) { return "<b class=\"red\">" + esc(s) + "</b>"; }
// Takes ready HTML, unlike red, so callers escape plain text first, as providerCard does with the
// blurb.
std::string muted(std::string_view html) { return "<span class=\"muted\">" + std::string(html) + "</span>"; }

constexpr const char* kStyle =
    "body{background:#f3f4f2;color:#1d2321;font:15px system-ui,-apple-system,'Segoe UI',sans-serif;margin:0}"
    "main{max-width:820px;margin:0 auto;padding:16px}"
    ".card{background:#fff;border:1px solid #dcdfdb;border-radius:8px;padding:14px 18px;margin:14px 0}"
    ".muted{color:#6b716e}.msg{background:#e4f1fb;border-radius:6px;padding:10px 14px;margin:12px 0}"
    ".warn{background:#fdf0e1;border-radius:6px;padding:10px 14px;margin:10px 0}"
    ".down{background:#fdecea;color:#8c1d18;border-radius:6px;padding:10px 14px;margin:12px 0}"
    ".ok{color:#1e7b34;font-weight:bold}.red{color:#b3261e}"
    "button,.btn{background:#1f5f8b;color:#fff;border:1px solid #1f5f8b;border-radius:6px;padding:7px 14px;"
    "font:inherit;cursor:pointer;text-decoration:none;display:inline-block}"
    ".sec{background:#fff;color:#1f5f8b}"
    ".prov{display:block;border:1px solid #dcdfdb;border-radius:6px;padding:8px 12px;margin:6px 0}"
    ".prov.on{border-color:#1f5f8b;background:#eef5fb}.row{display:flex;flex-wrap:wrap;gap:8px;align-items:center}"
    "table{border-collapse:collapse}td{padding:4px 12px 4px 0;vertical-align:top}"
    "input[type=text],input[type=password],select{font:inherit;padding:6px;min-width:260px}"
    "label{display:block;margin:8px 0 4px}";

// The first text is the key in the status file's lastSession, the second the words shown for it.
// The keys have to match the counter names a pass stores there, since a counter without a row here
// is not shown. The order of the rows is the order on the page.
constexpr std::pair<const char*, const char*> kCounters[] = {
    {"billPaymentsPosted", "bill payments posted"},
    {"billsFailed", "bills failed"},
    {"billsPosted", "bills posted"},
    {"customersAdded", "customers added"},
    {"invoicesFailed", "invoices failed"},
    {"invoicesPosted", "invoices posted"},
    {"listsRefreshed", "lists read"},
    {"paymentsChanged", "payment updates"},
    {"paymentsPosted", "payments posted"},
};

// Returns "" while folderDown names no folder. Otherwise it picks one of three messages: the
// database first, then a folder that carries a moved note, then a plain folder that can't be
// opened.
std::string banner(const Config& c) {
  FolderDown down = folderDown();
  if (down.folder.empty()) return "";
  // Continues the sentence right after the place that can't be reached, so it starts with a comma.
  // The database and folder messages share it.
  std::string times = ", since " + esc(whenText(down.since, true)) + " (last tried " + esc(clockText(down.last)) +
                      "). Nothing can be posted until it can. ";
  std::string h = "<div class=\"down\">";
  if (usesDatabase()) {
    h += "<b>The shop's database can't be reached</b> - " + esc(dataWhere(c)) + times +
         "Check that the server is turned on and on the network. It syncs by itself once the server answers "
         "again.";
  } else if (std::string note = c.dataDir.empty() ? "" : store::MovedNote(c.dataDir); !note.empty()) {
    // This message leaves out the times and the promise to sync by itself: by its own words,
    // posting waits for someone to set up the database, not for a folder to come back.
    h += "<b>" + esc(note) +
         "</b> Nothing can be posted until this computer uses the shop's database - set it up in 1. below.";
  } else {
    h += "<b>The data folder can't be reached</b> - " + esc(down.folder) + times +
         "Check that the computer the folder is on is turned on and on the network, then open the folder in "
         "File Explorer on this computer once (Windows may need you to sign in to it). It syncs by itself at "
         "the next check-in once the folder opens.";
  }
  return h + "</div>";
}

std::string row(std::string_view label, std::string_view valueHtml) {
  return "<tr><td>" + std::string(label) + "</td><td>" + std::string(valueHtml) + "</td></tr>";
}

// Returns HTML, so each value is escaped or wrapped on the way out. The desktop and Sage 50 codes
// are answered from the settings alone; for other providers, stored tokens decide between
// connected and not connected.
std::string connectionText(const Config& c) {
  if (c.provider.empty()) return "\u2014";
  if (c.provider == "qbd") return "through the QuickBooks Web Connector";
  if (c.provider == "sage50") {
    return c.sage50Company.empty() ? red("no company picked") : "company: " + esc(c.sage50Company);
  }
  auto tok = loadTokens(c, c.provider);
  if (!tok) return red("not connected");
  // A blank company name falls back to the realm: a name of two spaces with realm 123 shows as
  // "company 123". With neither, only "Connected" and the date remain.
  std::string name = std::string(text::trimAscii(tok->tenantName));
  if (name.empty() && !tok->realm.empty()) name = "company " + tok->realm;
  std::string since;
  // A connection time that doesn't parse just leaves out the "since" part.
  if (auto t = timefmt::parseRfc3339(tok->connected)) since = " " + muted("since " + esc(dateText(*t)));
  return "<span class=\"ok\">Connected</span> " + esc(name) + since;
}

// Joins product and company with a middle dot, then strips what is left over when one or both are
// missing.
std::string companyText(const json::Value& status) {
  std::string s = status.memberText("product") + " \u00b7 " + status.memberText("company");
  // Blanks and a lone middle dot come off both ends.
  const std::string dot = "\u00b7";
  // Taking off a dot can bare another blank, so the rounds go on until nothing changes. With no
  // product and the company Acme, the first round trims the leading blank and removes the dot,
  // leaving " Acme"; the second trims that to "Acme", and the third finds nothing to do. With both
  // missing, the text ends up empty. The dot is more than one byte in UTF-8, hence dot.size() and
  // not 1.
  for (bool changed = true; changed;) {
    changed = false;
    std::string t(text::trimBlanks(s));
    if (t != s) s = t, changed = true;
    if (s.starts_with(dot)) s.erase(0, dot.size()), changed = true;
    if (s.ends_with(dot)) s.resize(s.size() - dot.size()), changed = true;
  }
  return esc(s);
}

// The status may be an empty object, when there is no data folder or no readable status file. The
// rows are still drawn then, with whatever their helpers give for empty text.
std::string statusCard(const Config& c, const json::Value& status) {
  std::string h = "<div class=\"card\"><h2>Status</h2><table>";
  h += row("Accounting program", c.provider.empty() ? red("not picked yet") : "<b>" + esc(provName(c.provider)) + "</b>");
  h += row("Connection", connectionText(c));
  h += row("Company", companyText(status));
  h += row("Shop's data", c.dataDir.empty() ? red("not set") : esc(dataShown(c)));
  if (c.provider == "qbd") {
    h += row("Company file",
             c.qbFile.empty() ? muted("the one open in QuickBooks (QuickBooks must be left open)") : esc(c.qbFile));
  }
  h += row("Last check-in", esc(ageText(status.memberText("lastCheckIn"))));
  const json::Value& session = status["lastSession"];
  // Without a recorded session the cell stays empty; lastSessionText would otherwise claim
  // "nothing waiting" for a sync that never ran.
  h += row("Last sync", session.isObject() ? lastSessionText(session) : "");
  h += row("Starts with Windows", autostartOn() ? "yes" : "no");
  h += "</table>";
  // The desktop program syncs through the Web Connector and needs no hook here. The others can
  // sync on demand only once startDirectSync has set the pass hook, so without it the button is
  // left out.
  bool canSync = c.provider == "qbd" || passHook() != nullptr;
  if (!c.provider.empty() && !c.dataDir.empty() && canSync) {
    h += "<form method=\"post\" action=\"/syncnow\"><button class=\"sec\" type=\"submit\">\u21bb Sync now</button></form>";
  }
  return h + "</div>";
}

// The radio buttons send the provider's code, not its name. With no provider saved, none of them
// is checked, unless a listed code is itself empty.
std::string providerCard(const Config& c) {
  std::string h = "<div class=\"card\"><h2>2. Your accounting program</h2><form method=\"post\" action=\"/provider\">";
  for (const auto& p : provOrder()) {
    bool on = p.code == c.provider;
    h += std::string("<label class=\"prov") + (on ? " on" : "") + "\"><input type=\"radio\" name=\"p\" value=\"" +
         esc(p.code) + "\"" + (on ? " checked" : "") + "> <b>" + esc(p.name) + "</b><br>" + muted(esc(p.blurb)) +
         "</label>";
  }
  h += "<button type=\"submit\">Use this program</button></form><p class=\"muted\">Switching later is fine: "
       "what's already posted stays in the old program; Zuriredu then shows the new program's items, sales "
       "tax and accounts to match up once.</p></div>";
  return h;
}

// The password and the company file are two separate forms to the same route, so saving one
// doesn't send the other.
std::string qbdCard(const Config& c) {
  bool hasPass = !c.passHash.empty();
  std::string h = "<div class=\"card\"><h2>3. Connect QuickBooks Desktop (once, on the computer with QuickBooks)</h2>";
  h += "<form method=\"post\" action=\"/setup\"><label>Web Connector password";
  if (hasPass) h += " (type a new one to change it)";
  // The dots are only a placeholder that shows a password is set. The field itself is empty, so
  // pressing Save without typing sends an empty password, not eight dots.
  h += "</label><div class=\"row\"><input type=\"password\" name=\"password\" autocomplete=\"new-password\" "
       "placeholder=\"" +
       std::string(hasPass ? "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022" : "8 characters or more") +
       "\"> <button type=\"submit\">Save</button></div></form>";
  h += "<form method=\"post\" action=\"/setup\"><label>Company file " +
       muted("(so QuickBooks doesn't have to be left open - the Web Connector opens it in the background, "
             "posts, and closes it)") +
       "</label><div class=\"row\"><input type=\"text\" name=\"qbFile\" value=\"" + esc(c.qbFile) +
       "\" placeholder=\"e.g. D:\\QuickBooks\\Your Company.QBW\"> <button type=\"submit\">Save</button></div>"
       "<p class=\"muted\">In QuickBooks press <b>F2</b> and copy the <b>Location</b> line under File "
       "Information. Leave it empty to post only while QuickBooks is open with the company file.</p></form>";
  if (c.qbFile.empty()) {
    h += "<div class=\"warn\">No company file set - QuickBooks has to be left open with the company file for "
         "anything to post.</div>";
  }
  std::string name = kName;
  h += "<ol><li>Open QuickBooks &quot;as Admin&quot; with the company file, in single-user mode.</li>"
       "<li><a class=\"btn\" href=\"/" + name + ".qwc\">\u2b07 Download " + name + ".qwc</a></li>"
       "<li>In QuickBooks: File, App Management, Update Web Services (the Web Connector), Add an application, "
       "pick &quot;" + name + ".qwc&quot;. When QuickBooks asks, choose &quot;Yes, always; allow access even "
       "if QuickBooks is not running&quot; and log in as the QuickBooks user made for Tessary Zuriredu.</li>"
       "<li>In the Web Connector, type the password above next to " + name + ", tick &quot;Auto-Run&quot; "
       "and set it to every 2 minutes. With a company file set, QuickBooks may then be closed: the Web "
       "Connector opens it in the background at each check-in.</li>"
       "<li>Tick &quot;Start with Windows&quot; below and leave this Windows user logged in (a locked screen "
       "is fine).</li></ol>";
  h += "<p class=\"muted\">Coming from WendlesBookLink: remove WendlesBookLink in the Web Connector and add "
       "this .qwc instead (the password and data folder carry over when this program is put in the old "
       "WendlesBookLink folder).</p>";
  h += "<p class=\"muted\">Payments taken in the field post as QuickBooks &quot;Receive Payments&quot; into "
       "&quot;Undeposited Funds&quot;, applied to the invoice; make the bank deposit in QuickBooks as "
       "usual.</p></div>";
  return h;
}

std::string sage50Card(const Config& c) {
  std::string name = kName;
  std::string h = "<div class=\"card\"><h2>3. Connect Sage 50 (on the computer with Sage 50)</h2>";
  // A missing application id only adds a warning; the search and the company choice below still
  // work as usual on the page.
  if (loadKeys().sage50AppId.empty()) {
    h += "<div class=\"warn\">This copy has no Sage 50 application id, so Sage 50 only lets it open Sage's "
         "sample companies. Ask Tessary for the keys file (" + esc(name) + ".keys.json).</div>";
  }
  // The hidden load field tells this search apart from the company form further down, which posts
  // to the same route.
  h += "<form method=\"post\" action=\"/sage50\"><input type=\"hidden\" name=\"load\" value=\"1\">"
       "<button class=\"sec\" type=\"submit\">Find the Sage 50 companies on this computer</button></form>";
  std::vector<std::string> list = sage50List();
  // The found list lives in memory and is empty after a restart, and a search may miss the saved
  // company. Putting the saved one in front keeps it selectable: with Acme saved and nothing
  // found, the list is just Acme, selected. Without this, the browser would preselect some other
  // company, and pressing the button would switch to it.
  if (!c.sage50Company.empty() && std::find(list.begin(), list.end(), c.sage50Company) == list.end()) {
    list.insert(list.begin(), c.sage50Company);
  }
  if (!list.empty()) {
    h += "<form method=\"post\" action=\"/sage50\"><label>Company</label><div class=\"row\"><select name=\"company\">";
    for (const auto& n : list) {
      h += "<option value=\"" + esc(n) + "\"" + (n == c.sage50Company ? " selected" : "") + ">" + esc(n) + "</option>";
    }
    h += "</select> <button type=\"submit\">Use this company</button></div></form>";
  }
  h += "<ol><li>Pick the company above.</li><li>The next time someone opens that company in Sage 50, Sage asks "
       "whether to allow <b>" + esc(name) + "</b>: choose to allow it (Sage 50's menu Maintain, Users, "
       "Security changes it later).</li><li>Leave this Windows user logged in (a locked screen is fine) and "
       "tick Start with Windows below.</li></ol>";
  return h + depositPicker(c) + "</div>";
}

// Serves each provider code other than qbd and sage50. The name and code are escaped once here and
// joined as they are below, so they must not be escaped again.
std::string onlineCard(const Config& c) {
  std::string disp = esc(provName(c.provider));
  std::string code = esc(c.provider);
  std::string h = "<div class=\"card\"><h2>3. Connect " + disp + "</h2>";
  // Missing keys give a warning but don't hide the Connect link.
  if (std::string missing = keysMissing(c.provider); !missing.empty()) {
    h += "<div class=\"warn\">" + esc(missing) + " Ask Tessary for the keys file (" + esc(kName) +
         ".keys.json) and put it in this program's folder.</div>";
  }
  // Whether tokens can be loaded decides between the two halves. Connecting is a plain link,
  // because the browser has to leave for the provider's page; disconnecting changes what is
  // stored, so it is a posted form that asks first.
  if (auto tok = loadTokens(c, c.provider)) {
    h += "<p><span class=\"ok\">Connected</span> to " + disp +
         (tok->tenantName.empty() ? "" : " - " + esc(tok->tenantName)) + ".</p><div class=\"row\">";
    h += "<a class=\"btn sec\" href=\"/oauth/start?p=" + code + "\">Connect again</a>";
    h += "<form method=\"post\" action=\"/disconnect\" onsubmit=\"return confirm('Disconnect from " + disp +
         "? Nothing posts until it is connected again.')\"><input type=\"hidden\" name=\"p\" value=\"" + code +
         "\"><button class=\"sec\" type=\"submit\">Disconnect</button></form></div>";
  } else {
    h += "<p>Log in to " + disp + " and click <b>Allow</b> (or Connect). You come straight back here.</p>";
    h += "<a class=\"btn\" href=\"/oauth/start?p=" + code + "\">Connect to " + disp + "</a>";
  }
  // A provider refuses a sign-in whose redirect address its app doesn't list, without saying why.
  h += "<p class=\"muted\">The " + disp + " app of these keys must have this redirect address: <b>" +
       esc(redirectAddress(c.provider)) + "</b>. To use another one, set <code>\"redirectUri\"</code> in the <code>\"" +
       code + "\"</code> block of " + esc(kName) + ".keys.json in this program's folder; it has to lead back to this "
       "program's /oauth/callback.";
  // Adds to the redirect address paragraph, which is still open here and is closed just after this
  // block for all providers.
  if (c.provider == "qbo") {
    h += " QuickBooks Online takes a plain http://localhost address only for development keys: with production "
         "keys the redirect address has to begin with https://.";
  }
  h += "</p>";
  h += depositPicker(c);
  h += "<p class=\"muted\">Everything goes straight to " + disp +
       " over the internet; nothing passes through anyone else's computer. The connection is kept encrypted "
       "for this Windows user.</p></div>";
  return h;
}

// The button offers the opposite of the present state: it sends on=0 while the program starts with
// Windows and on=1 while it doesn't.
std::string startCard() {
  std::string name = esc(kName);
  std::string h = "<div class=\"card\"><h2>4. Start with Windows</h2><div class=\"row\">";
  if (autostartOn()) {
    h += "<form method=\"post\" action=\"/autostart\"><input type=\"hidden\" name=\"on\" value=\"0\"><button "
         "class=\"sec\" type=\"submit\">Don't start with Windows</button></form>";
  } else {
    h += "<form method=\"post\" action=\"/autostart\"><input type=\"hidden\" name=\"on\" value=\"1\"><button "
         "type=\"submit\">Start with Windows</button></form>";
  }
  h += "<form method=\"post\" action=\"/quit\" onsubmit=\"return confirm('Stop " + name +
       "? Nothing posts until it runs again.')\"><button class=\"sec\" type=\"submit\">Stop " + name +
       "</button></form></div></div>";
  return h;
}

}  // namespace

// Returns HTML that is already escaped. Two invoices and one payment posted read as the age
// followed by " - invoices posted 2, payments posted 1".
std::string lastSessionText(const json::Value& session) {
  std::string out = esc(ageText(session.memberText("start")));
  std::string parts;
  for (const auto& [key, words] : kCounters) {
    const json::Value& v = session[key];
    // Counters that are missing, not a number or not above zero are skipped, so a quiet sync lists
    // none.
    if (!v.isNumber()) continue;
    auto n = v.asDouble();
    if (!n || *n <= 0) continue;
    if (!parts.empty()) parts += ", ";
    parts += std::string(words) + " " + std::to_string(static_cast<long long>(*n));
  }
  std::string error = session.memberText("error");
  // "nothing waiting" appears only when there are neither counters nor an error, since a sync that
  // failed early can't tell what was waiting. Counters and an error can appear together when a
  // sync stopped partway.
  if (!parts.empty()) {
    out += " - " + esc(parts);
  } else if (error.empty()) {
    out += " - nothing waiting";
  }
  if (!error.empty()) out += " " + red(error) + " " + esc(session.memberText("hint"));
  return out;
}

// Looks up the choices under the current provider's code, so each provider keeps its own list and
// its own saved account.
std::string depositPicker(const Config& c) {
  auto choices = c.depositChoices.find(c.provider);
  if (choices == c.depositChoices.end()) return "";
  std::string current;
  // The saved account is matched by its listID. If there is none, current stays empty, no option
  // is marked and the browser shows the first one, the default.
  if (auto d = c.deposit.find(c.provider); d != c.deposit.end() && (!d->second.listID.empty() || !d->second.fullName.empty())) {
    current = d->second.listID;
  }
  // Only the wording of the default differs by provider; the option itself sends an empty id.
  std::string def = c.provider == "qbo"      ? "Undeposited Funds (QuickBooks' usual)"
                    : c.provider == "sage50" ? "the first cash account"
                                             : "the first bank account";
  std::string h = "<form method=\"post\" action=\"/deposit\"><label>Payments taken in the field go into</label>"
                  "<div class=\"row\"><select name=\"id\"><option value=\"\">" + def + "</option>";
  for (const auto& r : choices->second) {
    // The check for an empty current keeps a choice with an empty listID from being marked as the
    // saved one.
    bool sel = !current.empty() && r.listID == current;
    h += "<option value=\"" + esc(r.listID) + "\"" + (sel ? " selected" : "") + ">" + esc(r.fullName) + "</option>";
  }
  return h + "</select> <button class=\"sec\" type=\"submit\">Save</button></div></form>";
}

// Returns a copy, so the page can go through it without holding the lock.
std::vector<std::string> sage50List() {
  std::lock_guard lock(gSage50Mu);
  return gSage50;
}

// Replaces the whole list; results of an earlier search are not merged in.
void setSage50List(std::vector<std::string> list) {
  std::lock_guard lock(gSage50Mu);
  gSage50 = std::move(list);
}

void handlePage(web::ResponseWriter& w, web::Request& r) {
  if (r.path != "/") {
    web::notFound(w, r);
    return;
  }
  Config c = loadConfig();
  // Starts as an empty object so that the cards can look up members without checking first.
  json::Value status = json::Value::newObject();
  if (!c.dataDir.empty()) {
    exchange::store ex{qbDir(c)};
    // A failed read or a file holding something other than an object is replaced by a new empty
    // object, so the page still opens when the data folder is away.
    if (!ex.read("status.json", status) || !status.isObject()) status = json::Value::newObject();
  }
  std::string h = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + esc(kName) +
                  "</title><link rel=\"icon\" href=\"/favicon.ico\"><meta name=\"viewport\" "
                  "content=\"width=device-width, initial-scale=1\"><style>" + kStyle + "</style></head><body><main>";
  h += "<h1>" + esc(kName) + " " + esc(kVersion) + "</h1><p class=\"muted\">Posts Tessary Zuriredu invoices, "
       "payments taken in the field and vendor bills to your accounting program. (Formerly WendlesBookLink.)</p>";
  // Other routes redirect here with their result in msg. It comes from the address, so it is
  // escaped like other text.
  if (std::string msg = r.query("msg"); !msg.empty()) h += "<div class=\"msg\">" + esc(msg) + "</div>";
  h += banner(c);
  h += statusCard(c, status);
  h += dataCard(c);
  h += providerCard(c);
  // With no provider picked yet, card 3 is left out.
  if (c.provider == "qbd") {
    h += qbdCard(c);
  } else if (c.provider == "sage50") {
    h += sage50Card(c);
  } else if (!c.provider.empty()) {
    h += onlineCard(c);
  }
  h += startCard();
  h += "</main></body></html>";
  w.header().set("Content-Type", "text/html; charset=utf-8");
  // The page shows the state of the moment, so the browser must not keep a copy and show it later.
  w.header().set("Cache-Control", "no-store");
  (void)w.write(h);
}

}  // namespace tessary::acctsync
