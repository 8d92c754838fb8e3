#include "field/source/movepage.h"

#include "field/source/secure.h"
#include "shared/core/text.h"
#include "shared/officeca/officeca.h"

namespace tessary::field {
namespace {

constexpr const char* kDisplayName = "Tessary Rovarin";

// The outbox of the app installed from this address: when changes wait in it, the technician
// must not delete the old icon yet. Opening a database that isn't there is called off, so the
// page never makes one.
std::string outboxScript() {
  return R"(<script>
(function () {
  try {
    if (!window.indexedDB) return;
    var req = indexedDB.open()" + jsString("wrv-outbox") + R"();
    req.onupgradeneeded = function () { try { req.transaction.abort(); } catch (e) {} };
    req.onsuccess = function () {
      var db = req.result;
      try {
        if (!db.objectStoreNames.contains("q")) { db.close(); return; }
        var count = db.transaction("q", "readonly").objectStore("q").count();
        count.onsuccess = function () {
          db.close();
          var n = count.result;
          if (!(n > 0)) return;
          document.getElementById("waitn").textContent = String(n);
          document.getElementById("waiting").hidden = false;
        };
      } catch (e) { db.close(); }
    };
  } catch (e) {}
})();
</script>)";
}

}  // namespace

std::string fingerprintTail(const std::string& fingerprint) {
  return fingerprint.size() < 24 ? fingerprint : fingerprint.substr(fingerprint.size() - 23);
}

std::string movePageHTML(const std::string& url, bool office, const std::string& tailscaleURL,
                         const std::string& fingerprint) {
  const std::string name = text::escapeHtml(kDisplayName);
  const std::string to = text::escapeHtml(url);
  std::string p;
  p += R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<meta name="theme-color" content="#13233A">
<title>)" + name + R"( - secure address</title>
<style>
body{font:17px/1.45 -apple-system,system-ui,"Segoe UI",Roboto,sans-serif;margin:0;padding:20px;background:#f4f6f9;color:#13233A}
main{max-width:560px;margin:0 auto}
h1{font-size:1.35em;margin:.2em 0 .6em}
.go{display:block;text-align:center;background:#1b5fc1;color:#fff;text-decoration:none;font-weight:600;font-size:1.15em;padding:16px;border-radius:12px;margin:18px 0 6px}
.addr{font-family:ui-monospace,Menlo,Consolas,monospace;word-break:break-all;text-align:center;font-size:.9em;margin-bottom:18px}
ol li{margin:.45em 0}
.box{border:1px solid #c9d3e0;border-radius:12px;padding:14px;margin:18px 0;background:#fff}
.box h2{font-size:1.05em;margin:0 0 .5em}
.cert{display:block;text-align:center;background:#1a7f37;color:#fff;text-decoration:none;font-weight:600;padding:12px;border-radius:10px;margin:10px 0}
.warn{border-color:#d08a00;background:#fff6df}
.fp{font-family:ui-monospace,Menlo,Consolas,monospace}
@media (prefers-color-scheme: dark){body{background:#0d1724;color:#e7edf5}.box{background:#13233A;border-color:#2b3e57}.warn{background:#3a2c08;border-color:#b07400}}
</style></head><body><main>
<h1>&#x1F512; )" + name + R"( now uses a secure connection</h1>
<p>To keep customer information and sign-ins private, this app only works on the office's secure address now. The old address is turned off.</p>
<a class="go" href=")" + to + R"(">Open the secure address</a>
<div class="addr">)" + to + R"(</div>
<ol>
)";
  if (office) {
    p += "<li>On a phone without Tailscale (office Wi-Fi): install the office certificate first, once "
         "(see below).</li>\n";
  } else {
    p += "<li>Make sure the Tailscale app on this phone is switched on.</li>\n";
  }
  p += "<li>Tap <b>Open the secure address</b> and sign in again.</li>\n";
  if (office && !tailscaleURL.empty()) {
    p += "<li>On a phone with Tailscale: <a href=\"" + text::escapeHtml(tailscaleURL) +
         "\">use the Tailscale secure address instead</a> - no certificate needed.</li>\n";
  }
  p += "<li>Add the page to the home screen (iPhone and iPad: in Safari tap Share, then Add to Home "
       "Screen; Android: in Chrome tap the &#x22EE; menu, then Add to Home screen).</li>\n"
       "<li>Delete the old icon from the home screen.</li>\n</ol>\n";
  if (office) {
    p += R"(<div class="box"><h2>Office certificate (one time, on the office Wi-Fi)</h2>
<a class="cert" href="/office-ca.crt">Download the office certificate</a>
<p><b>iPhone and iPad:</b> in Safari tap Allow, then Settings &gt; General &gt; VPN &amp; Device Management &gt; the profile &quot;Tessary office certificate&quot; &gt; Install; then Settings &gt; General &gt; About &gt; Certificate Trust Settings and turn on &quot;Tessary office certificate&quot;.</p>
<p><b>Android:</b> Settings &gt; Security &gt; Encryption &amp; credentials &gt; Install a certificate &gt; CA certificate, then pick the downloaded file.</p>
<p>Its fingerprint (SHA-256) ends in <span class="fp">)" +
         text::escapeHtml(fingerprintTail(fingerprint)) +
         R"(</span> - the same as on the office PC's setup page.</p>
</div>
)";
  }
  p += R"(<div class="box warn" id="waiting" hidden><p><b>&#x26A0; <span id="waitn"></span> change(s) on this phone never reached the office</b></p>
<p>These are surveys, photos, notes or orders saved with &#x23F3;. Don't delete the old icon yet: call the office so they briefly allow the old address on the setup page, open the old icon until the &#x23F3; is gone, and then switch.</p></div>
)";
  p += outboxScript();
  p += "\n</main></body></html>\n";
  return p;
}

std::string movePage(const std::string& url, bool office, const std::string& tailscaleURL) {
  return movePageHTML(url, office, tailscaleURL, officeca::caFingerprint());
}

}  // namespace tessary::field
