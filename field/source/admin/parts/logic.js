// The setup page's pure rules, shared with node's tests.

// "just now", minutes, hours, else the date: how long ago a device was last used.
function lastUsedText(seconds, when) {
  if (seconds < 90) return "just now";
  if (seconds < 5400) return Math.round(seconds / 60) + " min ago";
  if (seconds < 129600) return Math.round(seconds / 3600) + " h ago";
  return when;
}

// What a device unlocks with, from the kinds of its passkeys.
function unlockText(bio) {
  const kinds = (bio || []).filter((k) => k);
  if (!kinds.length) return "PIN";
  const names = kinds.map((k) => (/face/i.test(k) ? "Face ID" : /finger|touch/i.test(k) ? "fingerprint" : k));
  return "PIN or " + [...new Set(names)].join(" or ");
}

const MAIL_PRESETS = [
  { label: "iCloud Mail", host: "smtp.mail.me.com", port: 587 },
  { label: "Gmail / Google Workspace", host: "smtp.gmail.com", port: 587 },
  { label: "Outlook / Microsoft 365", host: "smtp.office365.com", port: 587 },
  { label: "Yahoo", host: "smtp.mail.yahoo.com", port: 465 },
  { label: "Other", host: "", port: 587 },
];

function presetFor(host) {
  if (!host) return MAIL_PRESETS[0];
  return MAIL_PRESETS.find((p) => p.host && p.host === host) || MAIL_PRESETS[MAIL_PRESETS.length - 1];
}

function isMsHost(host, presetLabel) {
  return presetLabel === "Outlook / Microsoft 365" || /office365|outlook\.com/i.test(host || "");
}

// The first reason the mail form can't be saved, or "".
function mailProblem(f) {
  if (f.wantTest && !f.test.trim()) return "Enter an address for the test.";
  if (f.ms) {
    if (!f.host.trim()) return "Fill in the mail server.";
    if (!f.signedIn) return "Click Sign in with Microsoft first (above).";
    return "";
  }
  if (!f.host.trim() || !f.user.trim()) return "Fill in the mail server and the sign-in email.";
  if (!f.pass && !f.passSet) return "Enter the app password.";
  return "";
}

if (typeof module !== "undefined") module.exports = { lastUsedText, unlockText, presetFor, isMsHost, mailProblem, MAIL_PRESETS };
