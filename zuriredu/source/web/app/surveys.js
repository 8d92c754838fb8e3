// Quotes / Surveys > Surveys: the shared survey viewer (fsurveys.js, loaded before the app after
// sign-in) tied to the app's customers and work orders, and the watch that counts new and finished
// surveys on the view's button while the operator is elsewhere.
const surveysView = { list: [], count: 0, opened: null, listKey: "", company: null };

// ---- pure helpers (node tests these) ----

const svyStr = (v) => (typeof v === "string" ? v.trim() : "");

// "2 new or finished surveys"
function surveyCountTitle(n) {
  return n + " new or finished survey" + (n === 1 ? "" : "s");
}

// One line per new or finished survey: the symbol, what happened, who, and the customer (bold).
function surveyNoticeLines(events) {
  return events.map((e) => {
    const s = e.survey || {};
    return { head: "\u{1F4CB} " + (e.kind === "finished" ? "Survey finished" : "New survey") + " by " + (svyStr(s.createdBy) || "a technician") + ": ",
      customer: svyStr(s.customer) || "new customer" };
  });
}

// The survey report by e-mail: the recipient, the e-mail text's values and the attachments.
// `sys` is the survey's key system (or null), `library` the product documents still in the library.
function surveyMail(info, sys, library, company) {
  const contact = (sys && sys.sigCard && sys.sigCard.contact) || {};
  const greet = svyStr(contact.name) || svyStr(info.contact);
  const title = svyStr(info.title);
  let customer = svyStr(info.customer) || svyStr(sys && sys.customer);
  if (customer && svyStr(info.site)) customer += " - " + svyStr(info.site);
  const d = new Date(svyStr(info.created));
  const doors = Number(info.doors) || 0;
  const values = {
    "first name": greet.split(/\s+/)[0] || "",
    customer,
    "survey name": title,
    "survey name note": title ? " - \u201c" + title + "\u201d" : "",
    date: svyStr(info.created) && !isNaN(d.getTime()) ? d.toLocaleDateString() : "",
    technician: svyStr(info.tech),
    doors: doors === 1 ? "1 door" : doors + " doors",
    company: svyStr(company && company.name),
    signature: svyStr(company && company.signature),
  };
  const id = encodeURIComponent(svyStr(info.id));
  const name = svyStr(info.customer);
  const have = new Map((library || []).map((x) => [x.id, x]));
  const attachments = [{ url: "/api/survey.pdf?s=" + id, name: "Door and lock survey" + (name ? " - " + name : "") + ".pdf" }]
    .concat((info.plans || []).map((p, i) => ({ url: "/api/fphoto?s=" + id + "&p=" + encodeURIComponent(p.id),
      name: svyStr(p.name) || "Floor plan " + (i + 1) + ".pdf" })))
    .concat((info.prodDocs || []).filter((x) => have.has(x.id)).map((x) => ({ url: "/api/proddocs/file?id=" + encodeURIComponent(x.id),
      name: svyStr(have.get(x.id).name) || "Product information" })));
  return { to: svyStr(info.email) || svyStr(contact.email), values, attachments, note: "Survey " + (title || customer) };
}

if (typeof module !== "undefined") module.exports = { surveyCountTitle, surveyNoticeLines, surveyMail };

// ---- the view ----
if (typeof QUOTE_VIEWS !== "undefined") {
  QUOTE_VIEWS.push({
    id: "surveys",
    label: "\u{1F6AA} Surveys",
    section: "surveys",
    count: () => surveysView.count,
    title: () => (surveysView.count ? surveyCountTitle(surveysView.count) : ""),
    draw(el) {
      surveysView.count = 0;
      if (typeof FSV === "undefined" || !FSV.mount) {
        el.appendChild(h("div", { class: "card msg bad" }, "The survey viewer didn't load."));
        return;
      }
      el.appendChild(surveyPrintHead());
      const box = h("div", { class: "card", id: "surveyView" });
      el.appendChild(box);
      FSV.mount(box, {
        base: "/api",
        current: () => {
          const s = sysById(data.currentId);
          return s ? { id: s.id, customer: s.customer } : null;
        },
        systems: () => data.systems.filter((s) => s && s.id).map((s) => ({ id: s.id, customer: s.customer || "", site: s.site || "" })),
        onSystem: (id) => {
          if (sysById(id)) openCustomer(id);
        },
        onOrder: (id) => {
          if (orderById(id)) openOrder(id);
        },
        onReport: surveyReport,
        canMail: () => typeof shell.mailWindow === "function",
        onOpen: (inf) => {
          surveysView.opened = inf;
          data.currentId = sysById(inf.systemId) ? inf.systemId : "";
          lsSet("wdCurrentId", data.currentId);
          shell.drawStrip();
          renderTabCounts();
        },
      });
    },
    // The viewer keeps itself current; the tab is not drawn again by the polls.
    sig: () => "",
  });

  HOOKS.afterLoad.push(() => {
    if (!can("surveys") || typeof FSV === "undefined" || !FSV.watch) return;
    FSV.watch({ base: "/api", onList: surveysListed, onEvents: surveysArrived });
  });
}

// The survey report: "pdf" opens it; "email" fills the shop's survey e-mail and hands it to the
// office's send-mail window (shell.mailWindow, filled in by the mail part of the app), then notes
// the sending on the survey and lets the viewer reload it.
async function surveyReport(kind, info, done) {
  if (kind === "pdf") {
    window.open("/api/survey.pdf?s=" + encodeURIComponent(info.id), "_blank", "noopener");
    return;
  }
  const doc = await shell.loadMailTexts(false).catch(() => null);
  let library = [];
  if ((info.prodDocs || []).length) {
    const j = await api("/api/proddocs").then((r) => (r.ok ? r.json() : null)).catch(() => null);
    library = j && Array.isArray(j.docs) ? j.docs : [];
  }
  const sys = sysById(info.systemId) || null;
  const profile = surveysView.company || (await api("/api/company").then((r) => (r.ok ? r.json() : null)).catch(() => null) || {}).data || {};
  const me = (typeof WD_ME !== "undefined" && WD_ME && WD_ME.email) || "";
  const m = surveyMail(info, sys, library,
    { name: MailText.mailSignature(profile, "").split("\n")[0], signature: MailText.mailSignature(profile, me) });
  const text = MailText.mailText(doc, "survey", m.values);
  shell.mailWindow({ title: "Email survey report", to: m.to, system: sys, hint: "the customer's email", subject: text.subject,
    body: text.body, attachments: m.attachments, note: m.note, sent: "Survey report",
    onSent: async (to) => {
      await api("/api/survey/emailed", { method: "POST", body: { id: info.id, to: to || m.to } }).catch(() => {});
      if (typeof done === "function") done();
    } });
}

function surveyPrintHead() {
  const head = h("div", { class: "printonly surveyhead" });
  const fill = () => {
    const b = CompanyInfo.printBlock(surveysView.company || {});
    head.replaceChildren(h("img", { src: "company/logo_print.jpg", alt: "" }), h("h2", {}, "Door & lock survey"),
      h("div", {}, h("b", {}, b.name), ...b.lines.map((l) => h("div", {}, l))));
  };
  fill();
  if (!surveysView.company) {
    fetch("/api/company", { cache: "no-store" }).then((r) => (r.ok ? r.json() : null)).then((j) => {
      surveysView.company = (j && j.data) || {};
      fill();
    }).catch(() => {});
  }
  return head;
}

// Every list is kept for the customer pages; a change of which surveys belong to which key system
// redraws the calls tab (unless someone types there) or else the customer strip.
function surveysListed(list) {
  surveysView.list = list;
  const key = JSON.stringify(list.map((s) => [s.id, s.systemId]));
  if (key === surveysView.listKey) return;
  const first = !surveysView.listKey;
  surveysView.listKey = key;
  if (first) return;
  if (ui.tab === "call" && !typing()) render();
  else shell.drawStrip();
}

function surveysArrived(events) {
  const lines = surveyNoticeLines(events);
  const box = h("div", {}, ...lines.map((l, i) => h("div", {}, l.head, h("b", {}, l.customer), i === lines.length - 1 ? " - see the Surveys tab." : "")));
  toast(box, "", 12000);
  if (!(ui.tab === "quotes" && ui.quoteView === "surveys")) {
    surveysView.count += events.length;
    quoteViewCounts();
  }
}
