/*
 * Handles what the user submits on the settings page and builds the Web Connector's setup file.
 * The form handlers share one path: postOnly reads the form or ends the request, the input is
 * checked, updateConfig writes the settings, and back returns to the page with a message. Handlers
 * that change what a sync depends on call passWake(true), and only after the save succeeded.
 * Choosing a provider and asking for a sync also leave requests in the exchange folder under the
 * shop's data folder.
 */
#include "accountingsync/source/forms.h"

#include <cctype>
#include <filesystem>
#include <thread>

#include "accountingsync/source/frame.h"
#include "accountingsync/source/page.h"
#include "accountingsync/source/providers.h"
#include "accountingsync/source/shopdata.h"
#include "shared/core/hex.h"
#include "shared/core/random.h"
#include "shared/core/text.h"
#include "shared/exchange/exchange.h"
#include "shared/store/mount.h"
#include "shared/store/ops.h"

namespace tessary::acctsync {
namespace {

namespace fs = std::filesystem;

// Trimmed, then the double quotes at either end off (a path copied from File Explorer).
std::string unquoted(std::string_view s) {
  // Trimming comes first, since a space outside the quotes would hide them from the loops below.
  s = text::trimAscii(s);
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return std::string(s);
}

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which bytes above 127 can be where
  // char is signed.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Includes the dot: C:\shop\books.QBW gives .QBW. A dot in a folder name doesn't count, so
// C:\my.shop\books gives an empty string.
std::string extension(const std::string& path) {
  size_t sep = path.find_last_of("\\/");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return "";
  return path.substr(dot);
}

// "Saved." only once the settings file holds the change.
std::string savedOr(const Status& st, std::string_view saved) {
  return st ? std::string(saved) : "Not saved: " + st.error().message();
}

}  // namespace

// All or nothing: any message set by a check stops the save, so a bad path also keeps a new
// password from being stored. An empty data folder or password means leave it as it is.
void handleSetup(web::ResponseWriter& w, web::Request& r) {
  Form form;
  if (!postOnly(w, r, form)) return;
  std::string dataDir = unquoted(form["dataDir"]);
  // Tells a form without this field, which leaves the setting alone, from one sent blank, which
  // clears it.
  bool hasQbFile = form.contains("qbFile");
  std::string qbFile = unquoted(form["qbFile"]);
  std::string password = form["password"];
  std::string msg;
  if (hasQbFile && !qbFile.empty()) {
    // Passing an error code keeps is_regular_file from throwing on a path it can't reach; that
    // simply counts as not found.
    std::error_code ec;
    if (lower(extension(qbFile)) != ".qbw") {
      msg = "The company file is the one ending in .QBW - in QuickBooks press F2: the Location line under File "
            "Information is the whole path.";
    } else if (!fs::is_regular_file(qbFile, ec)) {
      msg = "That company file couldn't be found from this computer: " + qbFile +
            " - check the path (in QuickBooks press F2 and copy the Location line).";
    }
  }
  if (usesDatabase() && !dataDir.empty()) {
    // Emptying it also skips the folder check below, so this message isn't replaced by one about
    // the folder.
    dataDir.clear();
    msg = "This computer uses the shop's database - there's no data folder to set.";
  }
  if (!dataDir.empty() && msg.empty()) {
    if (std::string note = store::MovedNote(dataDir); !note.empty()) {
      // A folder with a moved note is refused before its contents are looked at, and the note
      // itself is shown to the user.
      msg = note + " Set this computer up with the shop's database instead (below).";
    } else if (auto st = store::Stat(dataDir + "/zuriredu"); !st || !st->isDir) {
      msg = "That folder doesn't have Tessary Zuriredu's data in it (no dispatch folder). Use the same data "
            "folder Zuriredu uses - Zuriredu shows it under Settings > Accounting.";
    }
  }
  // Counts bytes, so a letter outside ASCII counts as more than one in UTF-8.
  if (msg.empty() && !password.empty() && password.size() < 8) msg = "Use a password of 8 characters or more.";
  if (msg.empty()) {
    auto st = updateConfig([&](Config& c) {
      if (!dataDir.empty()) {
        c.dataDir = dataDir;
        (void)store::MkdirAll(exchange::folderOf(dataDir));
      }
      if (hasQbFile) c.qbFile = qbFile;
      if (!password.empty()) {
        // Each new password gets a fresh salt of 12 random bytes, 24 hex digits. Salt, hash and
        // passKdf have to change together, or the stored hash no longer fits the password.
        c.salt = codec::hexEncode(crypto::randomBytes(12));
        c.passHash = hashPass(password, c.salt);
        c.passKdf = "pbkdf2";
      }
    });
    if (st) passWake(true);
    msg = savedOr(st, "Saved.");
  }
  back(w, msg);
}

void handleProvider(web::ResponseWriter& w, web::Request& r) {
  Form form;
  if (!postOnly(w, r, form)) return;
  std::string code = form["p"];
  if (!knownProvider(code)) {
    back(w, "Pick one of the accounting programs.");
    return;
  }
  // Read before the update, because the steps below compare the old provider with the new one.
  Config before = loadConfig();
  auto st = updateConfig([&](Config& c) { c.provider = code; });
  if (!st) {
    back(w, savedOr(st, ""));
    return;
  }
  // Picking the same provider again changes nothing here. On a real switch the lists are asked for
  // again, and the status fields describing the old program's company and last check-in are
  // removed so they don't show under the new name. Results are ignored: the choice is already
  // saved.
  if (!before.dataDir.empty() && code != before.provider) {
    exchange::store ex{qbDir(before)};
    (void)exchange::putRequest(ex, exchange::kRefreshLists);
    (void)ex.status([&](json::Value& s) {
      s.set("provider", code);
      s.set("providerName", provName(code));
      for (const char* k : {"lastCheckIn", "company", "product", "companyFile"}) s.erase(k);
    });
  }
  std::string msg = provName(code) + " picked.";
  // Left out on the first pick, when nothing can have been posted to another program.
  if (!before.provider.empty() && before.provider != code) {
    msg += " Invoices already posted to " + provName(before.provider) +
           " stay there; in Zuriredu, check Settings > Accounting (items, sales tax, payment methods, bill "
           "accounts) once the new lists are read.";
  }
  passWake(true);
  back(w, msg);
}

void handleDeposit(web::ResponseWriter& w, web::Request& r) {
  Form form;
  if (!postOnly(w, r, form)) return;
  std::string id = form["id"];
  auto st = updateConfig([&](Config& c) {
    // The old choice goes first, so a blank id clears the account. The new one is copied from the
    // list kept for this provider, which gives the whole reference and not just the posted id.
    c.deposit.erase(c.provider);
    for (const auto& ref : c.depositChoices[c.provider]) {
      if (!id.empty() && ref.listID == id) {
        c.deposit[c.provider] = ref;
        break;
      }
    }
    // Looking the provider up with [] above adds an empty list when there was none; this keeps it
    // out of the saved settings.
    if (c.depositChoices[c.provider].empty()) c.depositChoices.erase(c.provider);
  });
  if (st) passWake(true);
  back(w, savedOr(st, "Saved - field payments go to that account from now on."));
}

void handleSage50(web::ResponseWriter& w, web::Request& r) {
  Form form;
  if (!postOnly(w, r, form)) return;
  // The form has two uses: load=1 reads the company list and saves no setting, and anything else
  // stores the chosen company.
  if (form["load"] == "1") {
    auto list = sage50Companies();
    if (!list) {
      back(w, "Couldn't read the Sage 50 companies: " + list.error().message());
      return;
    }
    // Counted before the list is moved away on the next line.
    size_t n = list->size();
    setSage50List(std::move(*list));
    back(w, "Sage 50 has " + std::to_string(n) + " compan" + (n == 1 ? "y" : "ies") +
                " on this computer - pick one.");
    return;
  }
  std::string company(text::trimAscii(form["company"]));
  auto st = updateConfig([&](Config& c) { c.sage50Company = company; });
  if (st) passWake(true);
  back(w, savedOr(st, "Saved. The first time, Sage 50 asks to allow Tessary_Accounting_Sync when the company is "
                      "next opened in Sage 50 - allow it."));
}

void handleSyncNow(web::ResponseWriter& w, web::Request& r) {
  Form form;
  if (!postOnly(w, r, form)) return;
  Config c = loadConfig();
  if (c.dataDir.empty()) {
    back(w, "Set the shop's data first (1. below).");
    return;
  }
  // The Web Connector starts these syncs itself, so all that can be done is leave a request for
  // its next visit. The 2 minutes come from RunEveryNMinutes in qwcText; change them together.
  if (c.provider == "qbd") {
    (void)exchange::putRequest(exchange::store{qbDir(c)}, exchange::kSyncNow);
    back(w, "It syncs at the Web Connector's next check-in (within 2 minutes).");
    return;
  }
  if (auto hook = passHook()) {
    // The thread is detached and may outlive this request, so it holds its own copies of the hook
    // and the settings.
    std::thread([hook, c] { hook(c, true); }).detach();
  } else {
    passWake(true);
  }
  // Holds the answer back for a second and a half but doesn't wait for the sync to end, hence the
  // advice to refresh.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  back(w, "Syncing now - refresh this page in a minute to see the result.");
}

void handleDisconnect(web::ResponseWriter& w, web::Request& r) {
  Form form;
  if (!postOnly(w, r, form)) return;
  std::string code = form["p"];
  // Only this computer's tokens are dropped; nothing is sent to the provider, as the message tells
  // the user.
  auto st = updateConfig([&](Config& c) { forgetTokens(c, code); });
  std::string name = provName(code);
  if (!st) {
    back(w, savedOr(st, ""));
    return;
  }
  logf("disconnected from " + name);
  back(w, "Disconnected from " + name + " on this computer. (To remove the app on " + name +
              "'s side too, do it in its connected apps settings.)");
}

void handleAutostart(web::ResponseWriter& w, web::Request& r) {
  Form form;
  if (!postOnly(w, r, form)) return;
  // Anything but 1, including a missing field, turns it off.
  bool on = form["on"] == "1";
  auto st = setAutostart(on);
  if (!st) {
    back(w, "Couldn't change it: " + st.error().message());
    return;
  }
  back(w, on ? "Starts with Windows." : "Won't start with Windows any more.");
}

// OwnerID and FileID come from the settings, so downloading the file again gives the same ids as
// long as those settings stay.
std::string qwcText(const Config& c) {
  std::string name = kName;
  return "<?xml version=\"1.0\"?>\n<QBWCXML>\n"
         "  <AppName>" + name + "</AppName>\n"
         "  <AppID></AppID>\n"
         "  <AppURL>" + pageURL("/qbwc") + "</AppURL>\n"
         "  <AppDescription>Posts Tessary Zuriredu invoices, field payments and bills to QuickBooks</AppDescription>\n"
         "  <AppSupport>" + pageURL("/") + "</AppSupport>\n"
         "  <UserName>dozezi</UserName>\n"
         "  <OwnerID>" + c.ownerID + "</OwnerID>\n"
         "  <FileID>" + c.fileID + "</FileID>\n"
         "  <QBType>QBFS</QBType>\n"
         "  <Scheduler>\n"
         "    <RunEveryNMinutes>2</RunEveryNMinutes>\n"
         "  </Scheduler>\n"
         "  <IsReadOnly>false</IsReadOnly>\n"
         "</QBWCXML>\n";
}

void handleQWC(web::ResponseWriter& w, web::Request&) {
  Config c = loadConfig();
  w.header().set("Content-Type", "application/xml");
  // Makes the browser save the file under this name instead of showing the XML. Headers have to be
  // set before the body is written.
  w.header().set("Content-Disposition", std::string("attachment; filename=\"") + kName + ".qwc\"");
  (void)w.write(qwcText(c));
}

}  // namespace tessary::acctsync
