// The keys screen: the account's key systems, each cut key's state, who holds what, the doors and
// the people allowed to order keys; changes go through the key-change queue, so they also work
// while the office can't be reached.

const keysView = { sys: "", tab: "keys", open: "" };

async function loadKeys() {
  const a = await getC("/api/keys");
  const systems = Array.isArray(a.systems) ? a.systems : [];
  const units = unitsOf(systems);
  const events = withPending(Array.isArray(a.events) ? a.events : [], KEYQ.queue(), units, ME.you);
  return { a, systems, units, events, latest: latestByUnit(events) };
}

function unitIdsOf(sys) {
  const ids = [];
  for (const k of sys.keys || []) for (const u of k.units || []) ids.push(u.id);
  return ids;
}

// Sends one change through the queue and tells what became of it.
async function keyChange(path, body, label, after) {
  try {
    const r = await kSend(path, body, label);
    if (r.queued) toast("⏳ Saved on this phone - it goes to " + SHOP + " as soon as the server is back.");
    after();
  } catch (err) {
    toast(err.message);
  }
}

function unitActions(id, u, last, redraw) {
  const st = stateOf(last);
  const key = keyLabel(u);
  const person = (last && last.person) || "";
  const send = (type, note, label) => keyChange("/api/keys/event", { unit: id, type, note: note || "" }, label, redraw);
  const ask = (type, word) => {
    const note = prompt("Mark " + key + " " + word + (st === "issued" && person ? " (issued to " + person + ")" : "") + "?" +
      (type === "broken" ? " " + capitalised(SHOP) + " gets a message about it." : "") + " Add a note if you like:", "");
    if (note === null) return;
    send(type, note, key + (type === "lost" ? " reported lost" : " reported broken"));
  };
  const b = (text, fn) => el("button", { type: "button", onclick: fn }, text);
  const out = [];
  if (st === "issued") {
    out.push(b("Return", () => { if (confirm("Mark " + key + " returned by " + person + "?")) send("return", "", key + " returned by " + person); }));
    out.push(b("Broken", () => ask("broken", "BROKEN")), b("Lost", () => ask("lost", "LOST")));
  } else if (st === "lost") {
    out.push(b("Found", () => { if (confirm("Mark " + key + " found?")) send("found", "", key + " found"); }));
  } else if (st === "broken") {
    out.push(b("Undo", () => { if (confirm("Mark " + key + " found?")) send("found", "", key + " found"); }));
  } else {
    out.push(b("Issue", () => go("#/keys/issue/" + encodeURIComponent(id))), b("Lost", () => ask("lost", "LOST")));
  }
  return el("div", "actions", out);
}

function unitCard(id, u, last, redraw) {
  const st = stateOf(last);
  const lines = [];
  if (st === "issued") lines.push("To " + last.person + (last.title ? " · " + last.title : "") + " · " + fmtDT(eventMoment(last)));
  else if (st === "lost") lines.push("Reported " + fmtDT(eventMoment(last)) + (last.person ? " · was with " + last.person : ""));
  else lines.push("Cut " + (u.cut ? fmtDate(String(u.cut).slice(0, 10)) : "-") + (u.site ? " · " + u.site : ""));
  const cls = { onhand: "ok", issued: "blue", lost: "bad", broken: "warn" }[st];
  return el("div", "card", el("div", "top", el("span", null, keyLabel(u)),
    el("span", null, el("span", "pill " + cls, STATE_TEXT[st]), last && last.pending ? " ⏳ on this phone" : "")),
  lines.map((l) => el("div", "muted", l)), unitActions(id, u, last, redraw));
}

function keysTab(sys, data, redraw) {
  if (!unitIdsOf(sys).length) return [el("div", "card", "No keys have been cut for this system yet. Keys show here as soon as " + SHOP + " cuts them.")];
  return (sys.keys || []).map((k) => {
    const ids = (k.units || []).map((u) => u.id);
    const c = countsOf(ids, data.latest);
    const open = keysView.open === k.symbol;
    const row = el("button", { type: "button", class: "card row", "aria-expanded": open ? "true" : "false",
      onclick: () => { keysView.open = open ? "" : k.symbol; redraw(); } },
    el("div", "top", el("span", null, k.symbol + (k.name ? " · " + k.name : "")), el("span", null, c.made + " made")),
    el("div", "muted", c.issued + " issued · " + c.onhand + " on hand" + (c.lost ? " · " + c.lost + " lost" : "") + (c.broken ? " · " + c.broken + " broken" : "")));
    return el("div", null, row, open ? ids.map((id) => unitCard(id, data.units[id], data.latest[id], redraw)) : null);
  });
}

function whoTab(sys, data, redraw) {
  const ids = unitIdsOf(sys);
  const groups = whoHas(ids, data.latest);
  const out = [el("div", "actions", el("button", { type: "button", onclick: () => window.print() }, "🖨 Print this list"))];
  if (!groups.length) out.push(el("div", "card", "No key is issued to anyone."));
  for (const g of groups) {
    out.push(el("div", "card", el("h2", null, g.person), g.units.map(({ id, event }) => {
      const u = data.units[id];
      const sig = event.signed && !event.pending && event.id
        ? [" · ", el("a", { href: "/api/keys/sig?id=" + encodeURIComponent(event.id), "data-view": "Signature of " + g.person }, "signature")] : [];
      return el("div", null, el("b", null, keyLabel(u)), " Issued " + fmtDT(eventMoment(event)) + " by " + (event.by || ""),
        event.pending ? " ⏳ on this phone" : "", sig, unitActions(id, u, event, redraw));
    })));
  }
  const lost = ids.filter((id) => stateOf(data.latest[id]) === "lost");
  if (lost.length) {
    out.push(el("div", "card", el("h2", null, "Lost keys"), lost.map((id) => el("div", null, keyLabel(data.units[id]) +
      (data.latest[id].person ? " - was with " + data.latest[id].person : ""))),
    el("p", "muted", "A lost key may mean the locks it opens should be rekeyed. ", el("a", { href: "#/new/work" }, "Ask us about it"))));
  }
  return out;
}

function doorsTab(sys) {
  const rows = (sys.doors || []).map((d) => el("tr", null, el("td", null, d.door),
    el("td", null, d.location, d.site ? el("div", "muted", d.site) : null), el("td", null, d.keys)));
  return [el("div", "card", el("table", "lines", el("thead", null, el("tr", null, el("th", null, "Door"), el("th", null, "Location"), el("th", null, "Keys"))),
    el("tbody", null, rows)), el("p", "muted", capitalised(SHOP) + " keeps the door schedule. Something changed? ", el("a", { href: "#/msgs" }, "Tell us.")))];
}

function authorizedTab(sys) {
  const names = sys.authorized || [];
  return [el("div", "card", names.length ? el("ul", null, names.map((n) => el("li", null, n))) : el("p", null, "No one is listed on the signature card."),
    el("p", "muted", "Only these people can order keys. To change them, we need a new signature card."))];
}

function failuresCard(redraw) {
  const failed = KEYQ.turnedDown();
  if (!failed.length) return null;
  return el("div", "card", el("h2", null, "⚠ Not saved at " + SHOP), failed.map((f) => el("div", null, el("b", null, f.label || ""), " · " +
    fmtDT(f.failedAt) + " - " + (f.error || ""))), el("p", null, el("button", { type: "button", onclick: () => { KEYQ.clearTurnedDown(); redraw(); } }, "OK")));
}

screen("keys", {
  async draw(main, route, token) {
    if (route[0] === "issue") return drawKeyIssue(main, route[1] || "", token);
    head("Keys", true);
    const data = await loadInto(main, token, () => loadKeys());
    if (!data) return;
    const redraw = () => { if (stillOn(token)) showRoute(); };
    if (!data.systems.length) {
      main.replaceChildren(el("div", "card", "No key system is on file for your account."));
      return;
    }
    let sys = data.systems.find((s) => s.id === keysView.sys) || data.systems[0];
    keysView.sys = sys.id;
    const parts = [failuresCard(redraw)];
    if (data.systems.length > 1) {
      const pick = el("select", { id: "kreg", onchange: () => { keysView.sys = pick.value; redraw(); } },
        data.systems.map((s) => el("option", { value: s.id, selected: s.id === sys.id }, s.regNo ? "Reg # " + s.regNo + " · " + s.label : s.label)));
      parts.push(el("label", { for: "kreg" }, "Registration #"), pick);
    }
    const c = countsOf(unitIdsOf(sys), data.latest);
    parts.push(el("div", "card", sys.regNo ? el("div", "muted", "Registration # " + sys.regNo) : null, el("div", "big", sys.label),
      el("div", null, c.made + " keys made · " + c.issued + " issued · " + c.onhand + " on hand" + (c.lost ? " · " + c.lost + " lost" : ""))));
    const tabs = [["keys", "🔑 Keys"], ["who", "👤 Who has what"], ["doors", "🚪 Doors"], ["auth", "✍ Authorized"]];
    parts.push(el("div", { class: "actions", role: "tablist" }, tabs.map(([k, label]) => el("button", { type: "button", role: "tab",
      class: keysView.tab === k ? "main" : "", "aria-selected": keysView.tab === k ? "true" : "false", onclick: () => { keysView.tab = k; redraw(); } }, label))));
    const body = { keys: keysTab, who: whoTab, doors: doorsTab, auth: authorizedTab }[keysView.tab](sys, data, redraw);
    parts.push(...body);
    main.replaceChildren(...parts.filter(Boolean));
  },
});
