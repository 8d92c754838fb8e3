// Printing from the page: the printout goes into the page's ticket area and the page into ticket
// mode, where only the ticket prints. Printing starts when every picture in it has loaded or
// failed, at the latest after 3 s; ticket mode ends after printing, at the latest 1.5 s after
// printing started.

async function ticketPrint(html) {
  const area = document.getElementById("ticket");
  if (!area) return;
  area.innerHTML = html;
  document.body.classList.add("ticketprint");
  const waiting = [...area.querySelectorAll("img")].filter((i) => !i.complete);
  await Promise.race([Promise.all(waiting.map((i) => new Promise((done) => {
    i.addEventListener("load", done);
    i.addEventListener("error", done);
  }))), new Promise((done) => setTimeout(done, 3000))]);
  let ended = false;
  const end = () => {
    if (ended) return;
    ended = true;
    window.removeEventListener("afterprint", end);
    document.body.classList.remove("ticketprint");
  };
  window.addEventListener("afterprint", end);
  setTimeout(end, 1500);
  window.print();
}

// The invoice's printout: the shop's heading, the parties and facts, the lines under their
// heading, the totals, the notes and the paid line.
function invPrintHTML(o, profile) {
  const i = o.invoice;
  const p = SHOP_PAID.paidFor(o);
  const day = (at) => {
    const d = new Date(str(at));
    return isNaN(d.getTime()) ? "" : d.toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" });
  };
  const m = INVD.printModel(o, orderSys(o), !!p, { date: day, day: (d) => day(d + "T12:00:00") }, INV_HOOKS);
  const company = [str(profile.name).trim() || "Your Company Name", str(profile.phone).trim(), str(profile.email).trim()].filter(Boolean);
  const party = (x) => '<td class="party"><h3>' + esc(x.label) + "</h3>" + x.lines.map((l) => "<div>" + esc(l) + "</div>").join("") + "</td>";
  const facts = '<table class="facts">' + m.facts.map(([k, v]) => "<tr><td>" + esc(k) + "</td><td><b>" + esc(v) + "</b></td></tr>").join("") + "</table>";
  const stamp = p ? '<td class="stamp"><b>PAID</b><br>' + esc(paidDay(p).toUpperCase()) + "<br>" + esc(money(p.amount) + " \u00b7 " + paidHow(p)) + "</td>" : "";
  return '<div class="invprint"><table class="head"><tr><td>' + company.map((l, n) => (n ? "<div>" + esc(l) + "</div>" : "<div><b>" + esc(l) + "</b></div>")).join("") +
    (profile.logo ? '<img src="/api/company/logo" alt="">' : "") + '</td><td class="right"><h1>' + esc("Invoice " + str(i.no)) + "</h1><p>" + esc(day(i.date)) + "</p></td></tr></table>" +
    (m.billed ? facts : "") + '<table class="parties"><tr>' + (m.billed ? party(m.parties[0]) + stamp + party(m.parties[1]) : party(m.parties[0]) + stamp + "<td>" + facts + "</td>") + "</tr></table>" +
    "<h3>" + esc(m.heading) + "</h3>" + invBlockHTML(o) + (p ? '<p class="paidline"><b>PAID</b> ' + esc(PAIDUI.paidLine(p)) + "</p>" : "") + "<p>Thank you for your business.</p></div>";
}

async function invPrint(o) {
  if (!o || !o.invoice) return;
  const company = hasServer ? await api("/api/company").then((r) => (r.ok ? r.json() : null)).catch(() => null) : null;
  await ticketPrint(invPrintHTML(o, (company && company.data) || {}));
}
