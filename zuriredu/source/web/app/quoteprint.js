// The printout of a saved quote: the quote PDF's blocks, texts and order as one inline-styled HTML
// table, drawn in the browser from the quote as the app holds it, its key system and the company
// profile, so that a quote prints without the server. No page footer and no answer buttons; the
// company block shows the shop's own e-mail; the tax row shows the stored tax.

const QP_MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
  "November", "December"];
const QP_CATS = ["labor", "part", "key", "service"];
const QP_FONT = "font-family:Arial, Helvetica, sans-serif";
const QP_CAPTION = "font-size:11px;font-weight:bold;color:#6e6e6e;letter-spacing:0.3px;margin-bottom:3px";
const QP_BODY = "font-size:13px;color:#1e1e1e;line-height:1.45";

// A member as text: a string as it is, a number as written, true as "true"; anything else "".
function qpStr(o, k) {
  const v = o && typeof o === "object" ? o[k] : undefined;
  if (typeof v === "string") return v;
  if (typeof v === "number" && Number.isFinite(v)) return String(v);
  return v === true ? "true" : "";
}

function qpNum(o, k) {
  const v = o && typeof o === "object" ? o[k] : undefined;
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}

function qpObj(v) {
  return v && typeof v === "object" && !Array.isArray(v) ? v : null;
}

// "March 5, 2026" for a moment (the browser's zone) or a YYYY-MM-DD day; "" when it doesn't read.
function qpLongDate(v) {
  const d = asDate(v);
  return d ? QP_MONTHS[d.getMonth()] + " " + d.getDate() + ", " + d.getFullYear() : "";
}

// A day as its long date; any other text as it is.
function qpDay(v) {
  const s = typeof v === "string" ? v : "";
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s);
  if (!m) return s;
  const d = new Date(+m[1], +m[2] - 1, +m[3]);
  return d.getMonth() === +m[2] - 1 && d.getDate() === +m[3] ? qpLongDate(d) : s;
}

// "Mar 6, 2026 3:15 PM" in the browser's zone; "" when it doesn't read.
function qpSigned(v) {
  const d = typeof v === "string" && v.trim() ? asDate(v) : null;
  if (!d) return "";
  let h = d.getHours();
  const ap = h < 12 ? "AM" : "PM";
  h = h % 12 || 12;
  return QP_MONTHS[d.getMonth()].slice(0, 3) + " " + d.getDate() + ", " + d.getFullYear() + " " + h + ":" +
    String(d.getMinutes()).padStart(2, "0") + " " + ap;
}

// A quantity: whole numbers bare, others to two decimals without trailing zeros.
function qpQty(n) {
  if (Number.isInteger(n)) return String(n);
  return n.toFixed(2).replace(/0+$/, "").replace(/\.$/, "");
}

// Who the quote is for, as the quote documents work it out: one unlabelled block, or "JOB SITE"
// and "BILL TO" when the key system bills another company. Each {label, name, lines, site}.
function qpParties(q, sys) {
  const cust = qpObj(q.cust) || {};
  let name, site, contact;
  if (sys) {
    name = qpStr(sys, "customer");
    site = qpStr(sys, "site");
    contact = qpObj(qpObj(sys.sigCard) && sys.sigCard.contact) || {};
  } else {
    name = qpStr(cust, "name");
    site = qpStr(cust, "site");
    contact = { name: qpStr(cust, "contact") };
    for (const k of ["addr1", "addr2", "city", "state", "zip", "phone"]) contact[k] = qpStr(cust, k);
  }
  if (!name) name = qpStr(cust, "name");
  let shown = site.trim();
  if (shown === name.trim()) shown = "";
  const lines = (o, extra) => {
    const city = (qpStr(o, "city") + ", " + qpStr(o, "state")).replace(/^[, ]+|[, ]+$/g, "");
    let phone = qpStr(o, "phone").trim();
    if (!phone && Array.isArray(o.phones)) {
      const p = o.phones.find((e) => qpStr(e, "num").trim());
      if (p) phone = qpStr(p, "num").trim();
    }
    return [qpStr(o, "addr1"), qpStr(o, "addr2"), city + " " + qpStr(o, "zip"), extra, phone]
      .map((s) => s.trim()).filter(Boolean);
  };
  const extra = (caption, who) => (who.trim() ? caption + who.trim() : "");
  const billTo = (sys && qpObj(sys.billTo)) || {};
  const third = !!sys && sys.thirdParty === true && qpStr(billTo, "name").trim() !== "";
  if (third) {
    return { third, blocks: [
      { label: "JOB SITE", name, lines: lines(contact, extra("Contact: ", qpStr(contact, "name"))), site: shown },
      { label: "BILL TO", name: qpStr(billTo, "name"), lines: lines(billTo, extra("Attn: ", qpStr(billTo, "attn"))), site: "" },
    ] };
  }
  return { third, blocks: [{ label: "", name, lines: lines(contact, extra("Attn: ", qpStr(contact, "name"))), site: shown }] };
}

// The quote's line objects by category (labor, part, key, service; any other with labor).
function qpLines(q) {
  const rank = (l) => Math.max(0, QP_CATS.indexOf(l.cat));
  return (Array.isArray(q.lines) ? q.lines : []).filter(qpObj).map((l, i) => [l, i])
    .sort((a, b) => rank(a[0]) - rank(b[0]) || a[1] - b[1]).map((p) => p[0]);
}

function qpTaxLabel(q) {
  if (q.taxable === true) return "Sales tax " + qpQty(qpNum(q, "taxRate") * 100) + "%";
  return q.taxExempt === true ? "Sales tax (tax exempt)" : "Sales tax";
}

// The company block's lines, always with the shop's own e-mail.
function qpCompanyLines(p) {
  const t = (k) => qpStr(p, k).trim();
  const city = t("city"), sz = (t("state") + " " + t("zip")).trim();
  const phone = t("phone"), mail = t("email");
  const out = [t("addr1"), t("addr2"), sz ? (city ? city + ", " + sz : sz) : city,
    phone && mail ? phone + "  -  " + mail : phone + mail];
  if (t("license")) out.push("License # " + t("license"));
  return out.filter(Boolean);
}

// Escaped, line breaks kept.
function qpLinesText(s) {
  return esc(s).replace(/\n/g, "<br>");
}

function qpDiv(style, inner) {
  return '<div style="' + style + '">' + inner + "</div>";
}

// The printout of quote q for the key system sys (null for none) and the company profile; logoUrl
// is the print logo's address ("" for none).
function quotePrintHTML(q, sys, profile, logoUrl) {
  q = qpObj(q) || {};
  profile = qpObj(profile) || {};
  const status = qpStr(q, "status");
  const closed = status === "accepted" || status === "declined" || status === "cancel";
  const caption = (label) => qpDiv(QP_CAPTION, esc(label));
  let h = '<table role="presentation" width="100%" cellpadding="0" cellspacing="0" style="width:100%;border-collapse:collapse;' +
    QP_FONT + ';color:#1e1e1e;-webkit-print-color-adjust:exact;print-color-adjust:exact"><tr><td>';

  // Letterhead, QUOTE with its mark, the facts.
  h += '<table role="presentation" width="100%" cellpadding="0" cellspacing="0" style="width:100%;border-collapse:collapse"><tr>' +
    '<td valign="top" style="vertical-align:top;padding-right:10px">';
  if (logoUrl) {
    h += '<img src="' + esc(logoUrl) + '" alt="" style="display:block;border:0;max-height:83px;max-width:378px;margin-bottom:4px">';
  }
  const company = qpStr(profile, "name").trim() || "Your Company Name";
  h += qpDiv("font-size:14px;font-weight:bold;color:#282828", esc(company));
  for (const line of qpCompanyLines(profile)) h += qpDiv("font-size:12px;color:#5a5a5a;line-height:1.4", esc(line));
  h += '</td><td valign="top" align="right" style="vertical-align:top;text-align:right">' +
    qpDiv("font-size:30px;font-weight:bold;color:#13233a;line-height:1.2", "QUOTE");
  const mark = { accepted: ["ACCEPTED", "#1e783c"], declined: ["DECLINED", "#be1e1e"], cancel: ["CANCELLED", "#be1e1e"] }[status];
  if (mark) h += qpDiv("font-size:19px;font-weight:bold;color:" + mark[1], mark[0]);
  let by = qpStr(q, "tech") || qpStr(q, "createdBy");
  if (by.endsWith(" (dispatch)")) by = by.slice(0, -" (dispatch)".length);
  const facts = [
    ["Quote #", qpStr(q, "no") || qpStr(q, "id")],
    ["Date", qpLongDate(qpStr(q, "created"))],
    ["Valid until", closed ? "" : qpDay(q.validUntil)],
    ["Work order #", qpStr(q, "orderNo")],
    ["Prepared by", by],
  ];
  h += '<table role="presentation" align="right" cellpadding="0" cellspacing="0" style="border-collapse:collapse;margin-left:auto">';
  for (const [label, value] of facts) {
    if (!value) continue;
    h += '<tr><td style="font-size:12px;color:#6e6e6e;text-align:right;white-space:nowrap;padding:1px 8px 1px 0">' + esc(label) +
      '</td><td style="font-size:13px;font-weight:bold;color:#1e1e1e;text-align:right;white-space:nowrap;padding:1px 0">' +
      esc(value) + "</td></tr>";
  }
  h += "</table></td></tr></table>";
  h += '<div style="height:0;border-top:2px solid #13233a;margin:16px 0 14px 0"></div>';

  // Who the quote is for, its name and scope.
  const parties = qpParties(q, qpObj(sys));
  const block = (p) => (p.label ? caption(p.label) : "") +
    qpDiv("font-size:16px;color:#141414;line-height:1.35",
      '<span style="font-weight:bold">' + esc(p.name) + "</span>" + (p.site ? " - " + esc(p.site) : "")) +
    p.lines.map((l) => qpDiv(QP_BODY, esc(l))).join("");
  const qname = qpStr(q, "name").trim(), title = qpStr(q, "title").trim();
  const heading = qname ? qpDiv("font-size:17px;font-weight:bold;color:#13233a;line-height:1.35", qpLinesText(qname)) : "";
  const scope = title ? caption("SCOPE OF WORK") + qpDiv(QP_BODY, qpLinesText(title)) : "";
  const right = parties.third ? block(parties.blocks[1]) : heading + (heading && scope ? '<div style="height:10px"></div>' : "") + scope;
  const cell = (side, inner) => '<td valign="top" width="50%" style="width:50%;vertical-align:top;padding-' + side + ':14px">' + inner + "</td>";
  h += '<table role="presentation" width="100%" cellpadding="0" cellspacing="0" style="width:100%;border-collapse:collapse"><tr>' +
    cell("right", block(parties.blocks[0])) + cell("left", right) + "</tr></table>";
  if (parties.third) {
    if (heading) h += qpDiv("margin-top:14px", heading);
    if (scope) h += qpDiv("margin-top:16px", scope);
  }

  // The lines.
  const head = "background:#13233a;color:#ffffff;font-size:12px;font-weight:bold;padding:7px 8px;";
  const td = "vertical-align:top;font-size:13px;color:#1e1e1e;padding:6px 8px;border-bottom:1px solid #dcdcdc;";
  h += '<table role="presentation" width="100%" cellpadding="0" cellspacing="0" style="width:100%;border-collapse:collapse;margin-top:16px"><tr>' +
    '<th align="left" style="' + head + 'text-align:left">Description</th>' +
    ["Qty", "Price", "Amount"].map((t) => '<th align="right" style="' + head + 'text-align:right">' + t + "</th>").join("") + "</tr>";
  const rows = qpLines(q);
  for (const l of rows) {
    const no = qpStr(l, "no");
    h += '<tr><td valign="top" style="' + td + 'text-align:left">' + qpLinesText(qpStr(l, "text") + (no ? "  (#" + no + ")" : "")) + "</td>" +
      [qpQty(qpNum(l, "qty")), money(qpNum(l, "price")), money(qpNum(l, "amount"))]
        .map((v) => '<td valign="top" align="right" style="' + td + 'text-align:right;white-space:nowrap">' + esc(v) + "</td>").join("") +
      "</tr>";
  }
  if (!rows.length) {
    h += '<tr><td colspan="4" style="padding:8px;font-size:13px;font-style:italic;color:#6e6e6e">No line items yet.</td></tr>';
  }
  h += "</table>";

  // Totals, always with the stored tax.
  h += '<table role="presentation" align="right" cellpadding="0" cellspacing="0" style="border-collapse:collapse;margin-top:10px;float:right">';
  const total = (label, cents, big) => {
    const look = big ? "font-size:16px;font-weight:bold;border-top:2px solid #13233a;" : "font-size:13px;";
    h += '<tr><td style="' + look + 'padding:4px 10px 4px 0;text-align:right;white-space:nowrap;color:#1e1e1e">' + esc(label) +
      '</td><td style="' + look + 'padding:4px 8px 4px 0;width:110px;text-align:right;white-space:nowrap;color:#1e1e1e">' +
      esc(money(cents)) + "</td></tr>";
  };
  total("Subtotal", qpNum(q, "subtotal"));
  total(qpTaxLabel(q), qpNum(q, "tax"));
  total("Quote total", qpNum(q, "total"), true);
  h += '</table><div style="clear:both"></div>';

  const notes = qpStr(q, "notes").trim();
  if (notes) h += qpDiv("margin-top:18px", caption("NOTES") + qpDiv(QP_BODY, qpLinesText(notes)));

  // Closing by status.
  if (status === "cancel" || status === "declined") {
    h += qpDiv("margin-top:20px;font-size:14px;font-weight:bold;color:#be1e1e",
      status === "cancel" ? "This quote was cancelled." : "This quote was declined.");
  } else {
    if (status !== "accepted") {
      h += qpDiv("margin-top:20px;font-size:12px;color:#3c3c3c;line-height:1.45", esc("This quote is good until " + qpDay(q.validUntil) +
        ". Prices are for the work and parts listed; anything more is quoted separately. To go ahead, sign below and return it, or call us."));
    }
    const sig = qpObj(q.signature) || {};
    const image = qpStr(sig, "image"), at = qpStr(sig, "at");
    const signed = qpDiv("font-size:12px;color:#282828", esc((qpStr(sig, "name") || "Customer") + "  -  signed " + qpSigned(at)));
    let s = caption("ACCEPTED BY THE CUSTOMER");
    if (image.startsWith("data:image/png;base64,")) {
      s += '<img src="' + esc(image) + '" alt="Customer signature" style="display:block;width:320px;max-width:100%;height:auto;border:0">' + signed;
    } else if (at) {
      s += signed;
    } else {
      const line = "border-top:1px solid #787878;padding-top:3px;font-size:11px;color:#6e6e6e;vertical-align:top";
      s += '<table role="presentation" width="100%" cellpadding="0" cellspacing="0" style="width:100%;border-collapse:collapse;margin-top:34px"><tr>' +
        '<td width="52%" style="width:52%;' + line + '">Signature / printed name</td><td width="5%" style="width:5%"></td>' +
        '<td style="' + line + '">Date</td></tr></table>';
    }
    h += qpDiv("margin-top:18px", s);
  }
  h += qpDiv("margin-top:22px;font-size:13px;font-style:italic;color:#3c3c3c", "Thank you for the opportunity.");
  return h + "</td></tr></table>";
}

if (typeof module !== "undefined") {
  module.exports = { quotePrintHTML, qpParties, qpLines, qpTaxLabel, qpCompanyLines, qpDay, qpSigned };
}
