// The pure rules of the quote, survey and document screens, shared with node's tests.

// The quote list's two sections: the open ones first, then the rest under its title.
function quoteSections(list) {
  const waiting = list.filter((q) => q.canAccept);
  const rest = list.filter((q) => !q.canAccept);
  return { waiting, rest, restTitle: waiting.length ? "Earlier" : "Your quotes" };
}

// The pill colour of a quote's state.
function quotePillClass(state) {
  return { accepted: "ok", declined: "bad", expired: "warn" }[state] || "blue";
}

// "good until …" / "expired …" while the quote isn't accepted and has a day.
function validLine(q) {
  if (!q.validUntil || q.state === "accepted") return "";
  return (q.state === "expired" ? "expired " : "good until ") + fmtDate(q.validUntil);
}

// The sentence of the quote's state under its card.
function stateLine(q) {
  if (q.state === "accepted") {
    return "✅ Accepted" + (q.acceptedBy ? " by " + q.acceptedBy : "") + (q.acceptedAt ? " · " + fmtDT(q.acceptedAt) : "") +
      " - thank you. We'll be in touch to schedule the work.";
  }
  if (q.state === "expired") return "This quote has expired - send us a message and we'll update it for you.";
  if (q.state === "declined") return "This quote was declined.";
  return "";
}

// The refusal of an acceptance before it is sent, "" when it may go.
function acceptProblem(name, ticked) {
  if (!String(name || "").trim()) return "Type your name.";
  if (!ticked) return "Tick the box to accept the quote.";
  return "";
}

// The survey report's file name: the title without the characters file names can't hold.
function surveyFileName(title) {
  const t = String(title || "").replace(/[\\/:*?"<>|]/g, "");
  return "Door and lock survey" + (title ? " - " + t : "") + ".pdf";
}

function doorsText(n) { return n + (n === 1 ? " door" : " doors"); }

function surveyDraft(title) { return "About the survey" + (title ? ' "' + title + '"' : "") + ": "; }

// A document's icon by its extension.
function docIcon(ext) {
  const e = String(ext || "").toLowerCase();
  if (e === "pdf") return "📄";
  if (["jpg", "jpeg", "png", "gif", "heic"].includes(e)) return "🖼";
  if (["xls", "xlsx", "csv"].includes(e)) return "📊";
  return "📝";
}

// "2.5 MB" from 1048576 bytes up, else whole kilobytes, at least 1.
function docSize(n) {
  n = Number(n) || 0;
  return n >= 1048576 ? (n / 1048576).toFixed(1) + " MB" : Math.max(1, Math.round(n / 1024)) + " KB";
}

const DOC_MAX = 25 * 1048576;

// The shop's documents and the customer's own.
function docsSplit(docs) {
  return { office: docs.filter((d) => d.from === "office"), mine: docs.filter((d) => d.from !== "office") };
}

// What the app says once an e-mail request was answered.
function emailToast(to, pending) {
  return pending ? "✉️ It's on its way to " + to + " - it should arrive in a few minutes." : "✉️ Sent to " + to + ".";
}

if (typeof module !== "undefined") {
  module.exports = { quoteSections, quotePillClass, validLine, stateLine, acceptProblem, surveyFileName, doorsText, surveyDraft,
    docIcon, docSize, DOC_MAX, docsSplit, emailToast };
}
