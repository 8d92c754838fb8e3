// The bill posting screens: the settings of how bills post, the "Post bills" dialog and the
// accounting box of the bill editor. The AP tab and the bill editor place them; Settings >
// Integration opens the settings from its Bills card.

const QBB = { s: {}, rev: "", accounts: null, status: {}, cats: [], at: 0, loaded: false };
const acctNames = () => acctF();

// Loads QBB; false (with the reason shown unless quiet) when it couldn't be loaded.
async function apQBFetch(quiet) {
  const res = await api("/api/ap/qb");
  if (!res.ok) {
    if (!quiet) toast("The " + acctA() + " settings for bills couldn't be loaded: " + (await errText(res)), "bad");
    return false;
  }
  const j = await res.json();
  Object.assign(QBB, { s: j.settings || {}, rev: j.rev || "", accounts: Array.isArray(j.accounts) ? j.accounts : null, status: j.status || {},
    cats: j.cats || [], at: Date.now(), loaded: true });
  acctFrom(QBB.status);
  return true;
}
const apQBLoad = () => apQBFetch(false);
const apPFLoad = () => apQBFetch(true);

function apOptEls(opts, selected) {
  const out = [];
  const groups = new Map();
  for (const o of opts) {
    const el = h("option", { value: o.value, selected: o.value === selected }, o.label);
    if (!o.group) out.push(el);
    else {
      if (!groups.has(o.group)) out.push(groups.set(o.group, h("optgroup", { label: o.group })).get(o.group));
      groups.get(o.group).appendChild(el);
    }
  }
  return out;
}

function apTagEls(row) {
  return apQBTag(row, acctNames()).map((t) => h("span", { class: "pill" + (t.bad ? " bad" : ""), title: t.title }, t.text));
}

// Posts the bills; true when every bill went.
async function apQBPost(ids, rows) {
  const res = await api("/api/ap/qb/post", { method: "POST", body: { ids, by: myName() } });
  if (!res.ok) {
    toast(res.status === 400 ? (await errText(res)) || "Not sent." : "Not sent.", "bad");
    return false;
  }
  const j = await res.json();
  if (HOOKS.apReload) HOOKS.apReload();
  const m = apQBPostText(j.results, rows, acctNames());
  toast(m.text, m.bad ? "bad" : "", m.bad ? 12000 : 0);
  return !m.bad;
}

function apSheet(id, label) {
  const box = h("div", { class: "sheet", role: "dialog", "aria-label": label, id, style: { alignItems: "center", justifyContent: "center" } });
  const card = h("div", { class: "card", style: { width: "min(860px, 96vw)", maxHeight: "94vh", overflow: "auto" } });
  box.appendChild(card);
  document.getElementById(id)?.remove();
  document.body.appendChild(box);
  return { box, card };
}

async function apQBPostDialog(rows, qbOn) {
  if (!(await apQBLoad())) return;
  const n = acctNames();
  const start = QBB.s.start || "";
  const list = apQBPostable(rows, qbOn, start);
  const { box, card } = apSheet("apQBPost", "Post bills");
  const close = () => box.remove();
  card.appendChild(h("div", { class: "row" }, h("h3", {}, "\u{1F4D7} Post bills to " + n.N), " ", h("button", { class: "btn", onclick: close, "aria-label": "Close" }, "\u2715")));
  card.appendChild(h("p", { class: "hint" }, "Bills not in " + n.N + " yet" + (start ? ", dated on or after " + fmtD(start) : "") + ". Each is entered in " + n.N +
    " (Enter Bills) for its vendor - added to " + n.N + " if it isn't there - on its category's account. Paid bills take their payment along. Nothing is entered twice."));
  if (!list.length) {
    card.appendChild(h("p", { class: "msg" }, "Every bill is in " + n.N + " already. \u{1F389}"));
    return;
  }
  const picked = new Set(list.filter((x) => x.ticked).map((x) => x.row.id));
  const sum = h("span", {});
  const go = h("button", { class: "btn primary", id: "apQBPostGo" });
  const redraw = () => {
    const cents = list.filter((x) => picked.has(x.row.id)).reduce((t, x) => t + (Number(x.row.amount) || 0), 0);
    sum.textContent = picked.size + " picked \u00b7 " + money(cents);
    go.textContent = "\u{1F4D7} Post " + picked.size + " to " + n.N;
    go.disabled = picked.size === 0;
    for (const b of card.querySelectorAll("input[data-id]")) b.checked = picked.has(b.dataset.id);
    all.checked = picked.size === list.length;
  };
  const all = h("input", { type: "checkbox", "aria-label": "All", onchange: (e) => {
    for (const x of list) e.target.checked ? picked.add(x.row.id) : picked.delete(x.row.id);
    redraw();
  } });
  card.appendChild(h("table", { class: "list", id: "apQBPostList" },
    h("thead", {}, h("tr", {}, h("th", {}, all), ...["Bill date", "Vendor", "Bill #", "Category", "", "Amount"].map((t) => h("th", {}, t)))),
    h("tbody", {}, list.map((x) => h("tr", { dataset: { id: x.row.id } },
      h("td", {}, h("input", { type: "checkbox", dataset: { id: x.row.id }, "aria-label": x.row.vendor + " " + (x.row.billNo || ""), onchange: (e) => {
        e.target.checked ? picked.add(x.row.id) : picked.delete(x.row.id);
        redraw();
      } })),
      h("td", {}, fmtD(x.row.date)), h("td", {}, x.row.vendor), h("td", {}, x.row.billNo || ""), h("td", {}, x.row.category || "none"),
      h("td", {}, x.row.paid ? h("span", { class: "pill" }, "Paid") : "", x.failed ? h("span", { class: "pill bad", title: x.row.qb.error || "" }, "Failed before") : ""),
      h("td", {}, money(x.row.amount)))))));
  go.onclick = async () => {
    go.disabled = true;
    go.textContent = "Sending\u2026";
    await apQBPost([...picked], rows);
    close();
  };
  card.appendChild(h("div", { class: "row" }, sum, " ", h("button", { class: "btn", onclick: close }, "Cancel"), " ", go));
  redraw();
}

// Saves one change of the bill settings: 409 takes the stored copy back and says so.
async function apQBSave(change, said) {
  const s = apQBCopy(QBB.s);
  change(s);
  const res = await api("/api/ap/qb/settings", { method: "PUT", body: { rev: QBB.rev, data: s, by: myName() } });
  const j = await res.json().catch(() => null);
  if (res.status === 409 && j) {
    Object.assign(QBB, { s: j.settings || {}, rev: j.rev || "" });
    toast(j.error || "Not saved.", "bad");
  } else if (!res.ok) {
    toast((j && j.error) || "Not saved.", "bad");
  } else {
    Object.assign(QBB, { s: j.settings || {}, rev: j.rev || "" });
    if (said) toast(said);
  }
  apQBSettingsDraw();
}

async function apQBSettingsDialog() {
  if (!(await apQBLoad())) return;
  apQBSettingsDraw(true);
}

function apQBSettingsDraw(open) {
  if (!open && !document.getElementById("apQBSettings")) return;
  const n = acctNames();
  const { box, card } = apSheet("apQBSettings", "Bills to " + n.N);
  const close = () => {
    box.remove();
    render();
  };
  const st = QBB.status || {};
  const noAccts = !QBB.accounts || !QBB.accounts.length;
  const accts = QBB.accounts || [];
  card.appendChild(h("div", { class: "row" }, h("h3", {}, "\u{1F4D7} Bills to " + n.N), " ", h("button", { class: "btn", onclick: close, "aria-label": "Close" }, "\u2715")));
  if (st.lastCheckIn) {
    card.appendChild(h("p", { class: "msg good" }, "Connected", " \u00b7 last check-in " + fmtDT(st.lastCheckIn), " \u00b7 " + (st.app || "Tessary Accounting Sync") + " " + (st.version || "")));
    if (apQBOldSync(st.version)) {
      card.appendChild(h("p", { class: "msg warn", id: "apQBOld" }, "Bills need Tessary Accounting Sync 2.1 on the " + n.N + " computer" + (st.version ? " (it has " + st.version + ")" : "") +
        ". Copy the Tessary Accounting Sync_v2.1 folder there and run it once - it takes over from the old one."));
    }
  } else {
    card.appendChild(h("p", { class: "msg warn" }, "Not set up", " \u00b7 Tessary Accounting Sync hasn't checked in - see \u2699 Settings > \u{1F517} Integration."));
  }
  if (noAccts) {
    card.appendChild(h("p", { class: "msg" }, "The " + n.A + " account list hasn't come in from the server yet. ",
      h("button", { class: "btn", onclick: async () => {
        const res = await api("/api/qb/request", { method: "POST", body: { what: "refresh-lists" } });
        toast(res.ok ? "The lists come in at the server's next check-in - open this again in a few minutes." : await errText(res), res.ok ? "" : "bad");
      } }, "Get the lists from " + n.N)));
  }
  const sel = (name, opts, value, onchange) => h("select", { name, "aria-label": name, disabled: noAccts, onchange }, apOptEls(opts, value));
  const refOf = (v) => {
    const a = accts.find((x) => (x.listID || x.fullName) === v);
    return a ? { listID: a.listID || "", fullName: a.fullName || "" } : null;
  };
  const s = QBB.s || {};
  const catsBox = h("div", { id: "apQBCats" }, h("h4", {}, "Categories \u2192 " + n.A + " account"), h("p", { class: "hint" }, "Each bill is entered in " + n.N + " on the account of its \u{1F3F7} category."));
  const other = s.other && (s.other.listID || s.other.fullName);
  for (const cat of QBB.cats) {
    const key = String(cat).trim().toLowerCase();
    const cur = (s.accounts || {})[key];
    catsBox.appendChild(h("label", { class: "row" }, h("span", { style: { minWidth: "14em" } }, cat), " ",
      sel("Account for " + cat, apQBAcctOpts(cur, QB_EXP_TYPES, other ? "\u2014 the \"no category\" account below \u2014" : "\u2014 pick the account \u2014", accts), cur ? cur.listID || cur.fullName : "",
        (e) => apQBSave((c) => {
          const ref = refOf(e.target.value);
          if (ref) c.accounts[key] = ref;
          else delete c.accounts[key];
        }, "Saved."))));
  }
  catsBox.appendChild(h("label", { class: "row" }, h("span", { style: { minWidth: "14em" } }, "No category / not set"), " ",
    sel("Account for no category", apQBAcctOpts(s.other, QB_EXP_TYPES, "\u2014 none: such bills aren't posted \u2014", accts), other || "",
      (e) => apQBSave((c) => { c.other = refOf(e.target.value) || undefined; }, "Saved."))));
  card.appendChild(catsBox);

  const payBox = h("div", { id: "apQBPayFrom" }, h("h4", {}, "Paid from"), h("p", { class: "hint" }, "A bill paid here (\u{1F4B5} Pay, or \u26A1 auto draft) is paid in " + n.N +
    " too (Pay Bills), from this account. A bill paid in " + n.N + " shows paid here within about 15 minutes."));
  for (const [key, label] of AP_PAY) {
    const card = key === "card";
    const blank = card ? "\u2014 pick the credit card account \u2014" : key === "check" ? "\u2014 pick the bank account \u2014" : "\u2014 same as Check \u2014";
    const cur = (s.payFrom || {})[key];
    payBox.appendChild(h("label", { class: "row" }, h("span", { style: { minWidth: "14em" } }, label), " ",
      sel("Paid from " + AP_PAY_WORD[key], apQBAcctOpts(cur, [card ? "CreditCard" : "Bank"], blank, accts), cur ? cur.listID || cur.fullName : "",
        (e) => apQBSave((c) => {
          const ref = refOf(e.target.value);
          if (ref) c.payFrom[key] = ref;
          else delete c.payFrom[key];
        }, "Saved."))));
  }
  card.appendChild(payBox);

  const typed = Array.isArray(s.payAccounts) ? s.payAccounts : [];
  const banks = accts.filter((a) => a.type === "Bank").length, cards = accts.filter((a) => a.type === "CreditCard").length;
  const field = h("input", { type: "text", maxlength: 60, placeholder: "e.g. Petty cash", "aria-label": "Typed account", name: "apQBTyped" });
  const add = () => {
    const name = field.value.trim();
    if (name) apQBSave((c) => { c.payAccounts = apQBAddTyped(c.payAccounts, name); }, "\u{1F3E6} Added " + name + ".");
  };
  field.addEventListener("keydown", (e) => e.key === "Enter" && add());
  card.appendChild(h("div", { id: "apQBTypedBox" }, h("h4", {}, "\u{1F3E6} Accounts for a bill's \"Paid from\""),
    h("p", { class: "hint" }, "A bill can be paid from " + banks + " bank and " + cards + " credit card account" + (banks + cards === 1 ? "" : "s") + " of " + n.N + ". A bill set to " + n.Aa +
      " account is paid there from that account; one set to a typed account isn't sent that way and uses the Paid from table above; an empty one goes by how it's paid."),
    typed.length ? h("ul", { id: "apQBTypedList" }, typed.map((name) => h("li", {}, name, " ", h("button", { class: "btn small", "aria-label": "Remove " + name, onclick: () => {
      if (confirm("Remove \"" + name + "\" from the list? Bills already set to it keep it.")) apQBSave((c) => { c.payAccounts = (c.payAccounts || []).filter((x) => x !== name); }, "Saved.");
    } }, "\u2715")))) : h("p", { class: "muted" }, "None typed in yet."),
    h("div", { class: "row" }, field, " ", h("button", { class: "btn", id: "apQBTypedAdd", onclick: add }, "+ Add account"))));

  card.appendChild(h("div", { id: "apQBPosting" }, h("h4", {}, "Posting"),
    h("label", { class: "row" }, "Post bills dated on or after ", h("input", { type: "date", name: "apQBStart", value: s.start || "",
      onchange: (e) => apQBSave((c) => { c.start = e.target.value; }, "Saved.") })),
    h("p", { class: "hint" }, "Older bills were entered in " + n.N + " by hand - they're not listed to post."),
    h("label", { class: "row" }, h("input", { type: "checkbox", name: "apQBAuto", checked: !!s.autoPost, onchange: (e) => {
      const on = e.target.checked;
      apQBSave((c) => { c.autoPost = on; }, on ? "New bills go to " + n.N + " by themselves." : "New bills wait for \u{1F4D7} Post.");
    } }), " Post new bills by themselves ", h("span", { class: "hint" }, "- every new bill (typed, read from an invoice or a phone picture, or made by a repeating bill) goes to " + n.N +
      " as soon as it's saved, when its category has an account. Off: click \u{1F4D7} Post on a bill, or \u{1F4D7} Post to " + n.N + " for several."))));
  card.appendChild(h("div", { class: "row" },
    h("button", { class: "btn", onclick: async () => {
      const res = await api("/api/ap/qb/sync", { method: "POST", body: {} });
      toast(res.ok ? "\u21BB The server syncs at its next check-in." : await errText(res), res.ok ? "" : "bad");
    } }, "\u21BB Sync now"), " ", h("span", { class: "hint" }, "at the server's next check-in"), " ",
    h("button", { class: "btn primary", id: "apQBDone", onclick: close }, "Done")));
}

// The accounting box of the bill editor.
function apQBBox(bill, onDone) {
  const n = acctNames();
  const q = bill.qb || {};
  const box = h("div", { class: "card apqbbox", id: "apQBBox" });
  const line = (...kids) => box.appendChild(h("p", {}, ...kids));
  const act = (label, path, body, said) => h("button", { class: "btn", onclick: async (e) => {
    const b = e.target;
    b.disabled = true;
    const res = await api(path, { method: "POST", body: Object.assign({ by: myName() }, body) });
    const j = await res.json().catch(() => null);
    const bad = !res.ok ? (j && j.error) || "Not done." : j && Array.isArray(j.results) ? j.results.filter((r) => !r.ok).map((r) => r.error).join(" ") : "";
    if (bad) {
      b.disabled = false;
      return toast(bad, "bad");
    }
    if (HOOKS.apReload) HOOKS.apReload();
    toast(said);
    if (onDone) onDone();
  } }, label);
  const post = (label) => act(label, "/api/ap/qb/post", { ids: [bill.id] }, "\u{1F4D7} It goes to " + n.N + " at the server's next check-in.");
  if (q.state === "posted") {
    line("\u{1F4D7} In " + n.N + (q.at ? " \u00b7 sent " + fmtDT(q.at) + " by " + (q.by || "") : ""));
    if (q.vendorCreated) line("The vendor was added to " + n.N + ".");
    if (q.alreadyInQB) line("It was in " + n.N + " already - not entered twice.");
    if (q.qbPaid && q.qbPaid !== "paid") line(n.NC + ": " + q.qbPaid + (Number(q.qbOpen) > 0 ? " \u00b7 " + qbMoney(q.qbOpen) + " still owed" : ""));
    if (q.differs) box.appendChild(h("p", { class: "msg bad" }, n.NC + " has " + qbMoney(q.qbAmount) + " for this bill. Changes made here after posting don't change " + n.N + " - fix it there."));
    else line(h("span", { class: "hint" }, "Changes made here now don't change " + n.N + " - make them there."));
  } else if (q.state === "queued") {
    line("\u23F3 Going to " + n.N + " at the server's next check-in" + (q.by ? " (sent by " + q.by + ")" : ""), " ",
      act("Take it back", "/api/ap/qb/unqueue", { id: bill.id }, "Taken back - it won't go to " + n.N + "."));
  } else if (q.state === "failed") {
    line("\u26A0 Not entered in " + n.N + ": " + (q.error || ""), " ", post("\u{1F4D7} Try again"));
  } else if (!bill.void) {
    line("Not in " + n.N + ". ", post("\u{1F4D7} Post to " + n.N));
  }
  if (bill.paid && bill.paid.by === "QuickBooks") line("\u{1F4B5} Paid in " + n.N + ".");
  else if (q.pay === "failed") line("\u26A0 The payment isn't in " + n.N + ": " + (q.payError || ""), " ", act("\u{1F4D7} Post the payment again", "/api/ap/qb/postpay", { id: bill.id }, "\u{1F4D7} It goes to " + n.N + " at the server's next check-in."));
  else if (q.pay === "posted") line("\u{1F4B5} The payment is in " + n.N + (q.payAlready ? " (it was already paid there)" : "") + ".");
  else if (q.pay === "queued") line("\u23F3 The payment goes to " + n.N + " at the next check-in.");
  else if (q.pay === "waiting") line("\u23F3 The payment goes to " + n.N + " right after the bill.");
  return box;
}
