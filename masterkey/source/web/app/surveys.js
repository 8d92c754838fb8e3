// Quotes / Surveys > 📋 Surveys: the shared survey viewer (fsurveys.js) with the key shop's hooks,
// the survey report to view and to e-mail through the shop's send dialog (each sending noted on
// the survey), and the watch that tells of new and finished surveys and counts them on the chip
// while another screen is shown.
const bwSurveys = { count: 0, openQuotes: 0 };

// ---- pure helpers (node tests these) ----

const bwSvStr = (v) => (typeof v === "string" ? v.trim() : "");

// "1 open quote", "2 new or finished surveys".
function bwCountTip(n, what) {
  return n + " " + what + (n === 1 ? "" : "s");
}

// The Quotes / Surveys chips; a badge only while its count is above 0, the Surveys one only while
// another screen is shown.
function bwSurveyChips(tab, openQuotes, newSurveys, hasQuotes) {
  const chip = (key, label, n, what) => '<button type="button" data-open-tab="' + key + '"' + (tab === key ? ' class="on"' : "") +
    (n > 0 ? ' title="' + esc(bwCountTip(n, what)) + '"' : "") + ">" + esc(label) +
    (n > 0 ? ' <span class="badge">' + n + "</span>" : "") + "</button>";
  return '<div class="chips noprint" id="quoteChips">' + (hasQuotes ? chip("quotes", "\u{1F4DD} Quotes", openQuotes, "open quote") : "") +
    chip("surveys", "\u{1F4CB} Surveys", tab === "surveys" ? 0 : newSurveys, "new or finished survey") + "</div>";
}

// The notice of new and finished surveys, one line each.
function bwSurveyNotice(events) {
  return events.map((e) => {
    const s = e.survey || {};
    return "\u{1F4CB} " + (e.kind === "finished" ? "Survey finished" : "New survey") + " by " + (bwSvStr(s.createdBy) || "a technician") +
      ": " + (bwSvStr(s.customer) || "new customer");
  }).join("\n") + " - see the Surveys tab.";
}

// The survey report e-mail: the recipient, the text's values, the attachments (the report, then
// the floor plans that are PDFs) and the history note. sys is the survey's key system or null;
// company {name, signature}.
function bwSurveyMail(info, sys, company) {
  const contact = (sys && sys.sigCard && sys.sigCard.contact) || {};
  const title = bwSvStr(info.title);
  const name = bwSvStr(info.customer) || bwSvStr(sys && sys.customer);
  const customer = name + (name && bwSvStr(info.site) ? " - " + bwSvStr(info.site) : "");
  const d = new Date(bwSvStr(info.created));
  const doors = Number(info.doors) || 0;
  const values = {
    "first name": (bwSvStr(contact.name) || bwSvStr(info.contact)).split(/\s+/)[0] || "",
    customer,
    "survey name": title,
    "survey name note": title ? ' - "' + title + '"' : "",
    date: bwSvStr(info.created) && !isNaN(d.getTime()) ? d.toLocaleDateString() : "",
    technician: bwSvStr(info.tech),
    doors: doors === 1 ? "1 door" : doors + " doors",
    company: bwSvStr(company && company.name),
    signature: bwSvStr(company && company.signature),
  };
  const id = encodeURIComponent(bwSvStr(info.id));
  const own = bwSvStr(info.customer);
  const attachments = [{ url: "/api/survey.pdf?s=" + id, name: "Door and lock survey" + (own ? " - " + own : "") + ".pdf" }]
    .concat((info.plans || []).map((p, i) => ({ url: "/api/fphoto?s=" + id + "&p=" + encodeURIComponent(p.id),
      name: bwSvStr(p.name) || "Floor plan " + (i + 1) + ".pdf" })));
  return { to: bwSvStr(info.email) || bwSvStr(contact.email), values, attachments, note: "Survey " + (title || customer) };
}

if (typeof module !== "undefined") module.exports = { bwCountTip, bwSurveyChips, bwSurveyNotice, bwSurveyMail };

// ---- the screen ----
if (typeof HOOKS !== "undefined") {
  // The tab opens on Surveys while the key shop has no Quotes screen of its own.
  if (!SCREENS.quotes) ui.last.quotes = "surveys";

  SCREENS.surveys = {
    draw(main) {
      bwSurveys.count = 0;
      main.innerHTML = "";
      if (typeof FSV === "undefined" || !FSV.mount) {
        main.appendChild(el("div", { class: "card msg bad" }, "The survey viewer didn't load."));
        return;
      }
      const box = el("div", { class: "card", id: "surveyView" });
      main.appendChild(box);
      FSV.mount(box, {
        base: "/api",
        current: () => {
          const s = sysById(data.currentId);
          return s ? { id: s.id, customer: s.customer || "" } : null;
        },
        systems: () => data.systems.filter((s) => s && s.id).map((s) => ({ id: s.id, customer: s.customer || "", site: s.site || "" })),
        onSystem: (id) => {
          if (sysById(id)) openSystem(id);
        },
        onReport: bwSurveyReport,
        canMail: () => typeof bwMailWindow === "function",
      });
    },
    sig: () => "",
  };

  HOOKS.above.push((tab) => (tab === "surveys" || (tab === "quotes" && SCREENS.quotes)
    ? bwSurveyChips(tab, bwSurveys.openQuotes, bwSurveys.count, !!SCREENS.quotes) : ""));

  HOOKS.afterLoad.push(() => {
    if (!tabShown("surveys")) return;
    api("/api/quotes").then((r) => (r.ok ? r.json() : null)).then((j) => {
      const list = j && Array.isArray(j.quotes) ? j.quotes : [];
      bwSurveys.openQuotes = list.filter((q) => q && (q.status === "draft" || q.status === "sent")).length;
    }).catch(() => {});
    if (typeof FSV === "undefined" || !FSV.watch) return;
    FSV.watch({ base: "/api", onEvents: (events) => {
      toast(esc(bwSurveyNotice(events)).replace(/\n/g, "<br>"));
      if (ui.tab !== "surveys") {
        bwSurveys.count += events.length;
        bwSurveyBadge();
      }
    } });
  });
}

// The count on the Quotes / Surveys tab's own badge and on the chip, while another screen is shown.
function bwSurveyBadge() {
  const b = document.getElementById("quoteCount");
  if (b) {
    b.textContent = bwSurveys.count > 0 ? String(bwSurveys.count) : "";
    b.title = bwSurveys.count > 0 ? bwCountTip(bwSurveys.count, "new or finished survey") : "";
  }
}

// "pdf" opens the report; "email" fills the shop's survey text and opens the send dialog with the
// report and the floor plans, then notes the sending on the survey and lets the viewer reload it.
async function bwSurveyReport(kind, info, done) {
  if (kind === "pdf") {
    window.open("/api/survey.pdf?s=" + encodeURIComponent(info.id), "_blank", "noopener");
    return;
  }
  const json = (url) => api(url).then((r) => (r.ok ? r.json() : null)).catch(() => null);
  const [texts, company, docEmail] = await Promise.all([json("/api/emailtext"), json("/api/company"), json("/api/docemail")]);
  const profile = (company && company.data) || {};
  const sys = sysById(info.systemId) || null;
  const m = bwSurveyMail(info, sys, { name: MailText.mailSignature(profile, "").split("\n")[0],
    signature: MailText.mailSignature(profile, bwSvStr(docEmail && docEmail.email)) });
  const text = MailText.mailText(texts && texts.data, "survey", m.values);
  bwMailWindow({ title: "Email survey report", to: m.to, system: sys, subject: text.subject, body: text.body,
    attachments: m.attachments, note: m.note, sent: "Survey report",
    onSent: async (to) => {
      await api("/api/survey/emailed", { method: "POST", body: { id: info.id, to: to || m.to } }).catch(() => {});
      if (typeof done === "function") done();
    } });
}
