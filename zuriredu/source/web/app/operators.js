// Settings > Operators: who signs in where, with which rights. The list redraws from the `ops` of
// every answer; the edit dialog checks what it can before it posts and shows the program's
// refusals as sent.

SETTINGS_PAGES.push({ key: "operators", label: "Operators", icon: "\u{1F510}", section: "operators", draw: (el) => shell.drawOperators(el) });

const OP_EMAIL_RE = /^[^@\s<>,;"()]+@[^@\s<>,;"()]+\.[^@\s<>,;"()]+$/;
// The quick choice "Zurireduer" leaves these alone.
const OP_NOT_ZURIREDUER = /^(settings|company|vendors|parts|costs|povendors|employees|qb|operators|accounting)$/;

Object.assign(shell, {
  drawOperators(el) {
    const box = h("div", { class: "opsbox" });
    el.appendChild(box);
    if (ui.ops) shell.drawOpsList(box);
    else box.appendChild(h("p", { class: "muted" }, "Loading\u2026"));
    api("/api/operators").then(async (res) => {
      if (!res.ok) {
        box.replaceChildren(h("div", { class: "card msg bad" }, await errText(res)));
        return;
      }
      ui.ops = await res.json();
      shell.drawOpsList(box);
    }).catch(() => {});
    // The technician numbers come with the maintenance reports: asked for only in a build that
    // has them; the column stays hidden until then.
    if (!document.querySelector('script[src="maint.js"]')) return;
    api("/api/gsa").then(async (res) => {
      if (!res.ok) return;
      ui.opsGsa = await res.json().catch(() => null);
      if (ui.ops) shell.drawOpsList(box);
    }).catch(() => {});
  },

  opsTake(box, j) {
    if (j && j.ops) ui.ops = j.ops;
    shell.drawOpsList(box);
  },

  opSummary(u) {
    if (!u.user) return "No Zuriredu sign-in";
    if (u.admin) return "Admin - everything";
    const p = u.perm || {};
    const n = (k) => Object.values(p).filter((x) => x && x[k]).length;
    const total = ((ui.ops && ui.ops.sections) || []).length || 18;
    if (!n("see")) return "Sees nothing";
    return "Sees " + n("see") + ", changes " + n("edit") + ", deletes " + n("del") + " of " + total;
  },

  partStatus(part) {
    if (!part || !part.on) return "-";
    if (part.off) return "Turned off";
    return part.pinSet ? "PIN set" : "No PIN";
  },

  drawOpsList(box) {
    const ops = ui.ops || { users: [] };
    const me = WD_ME || {};
    const edit = can("operators", "edit");
    const del = can("operators", "del");
    const gsa = ui.opsGsa && typeof ui.opsGsa === "object" ? ui.opsGsa : null;
    const rows = (ops.users || []).map((u) => {
      const mine = u.id === me.id;
      const email = h("input", { type: "email", class: "opemail", value: u.email || "", disabled: !edit, maxlength: 120, "aria-label": "Email of " + u.name });
      email.addEventListener("change", () => shell.saveOpEmail(box, u, email));
      const bio = u.bio > 0 ? h("div", { class: "opbio" }, "\u{1F642} Face ID on " + u.bio + (u.bio === 1 ? " device " : " devices "),
        edit ? h("button", { class: "btn small", type: "button", onclick: () => shell.bioClear(box, u) }, "Turn off") : null) : null;
      const rv = u.rv || {};
      const bw = u.bw || {};
      return h("tr", { "data-op": u.id },
        h("td", {}, u.name, mine ? h("span", { class: "muted" }, " (you)") : null),
        h("td", {}, u.user || "-", u.pwDefault ? h("span", { class: "pill warnpill" }, "default password") : null, bio),
        h("td", {}, shell.opSummary(u)),
        h("td", {}, shell.partStatus(rv), rv.on && rv.set ? h("span", { class: "muted" }, " " + fmtD(rv.set)) : null),
        h("td", {}, shell.partStatus(bw), bw.on && bw.feat && bw.feat.accounting ? " \u{1F4BC}" : null),
        h("td", {}, email),
        gsa ? h("td", {}, String(gsa[u.id] || gsa[u.name] || "")) : null,
        h("td", {}, h("button", { class: "btn small", type: "button", onclick: () => shell.opDialog(box, u) }, edit ? "Edit" : "View"),
          del && !mine ? h("button", { class: "btn small", type: "button", title: "Remove " + u.name, onclick: () => shell.removeOp(box, u) }, "\u{1F5D1}") : null));
    });
    // replaceChildren writes a null as the text "null": the parts a person may not have go.
    box.replaceChildren(...[
      h("h2", {}, "\u{1F510} Operators"),
      edit ? null : shell.viewOnly("Settings > Operators"),
      edit ? h("p", {}, h("button", { class: "btn primary", type: "button", onclick: () => shell.opDialog(box, null) }, "+ Add operator")) : null,
      h("table", { class: "optable" },
        h("thead", {}, h("tr", {}, h("th", {}, "Name"), h("th", {}, "Zuriredu sign-in"), h("th", {}, "Permissions"), h("th", {}, "\u{1F4F1} Field"),
          h("th", {}, "\u{1F511} Key shop"), h("th", {}, "Email on forms"), gsa ? h("th", {}, "Tech #") : null, h("th", {}, ""))),
        h("tbody", {}, rows)),
    ].filter(Boolean));
  },

  async saveOpEmail(box, u, input) {
    const email = input.value.trim();
    if (email && (email.length > 120 || !OP_EMAIL_RE.test(email))) {
      toast("That doesn't look like an email address.", "bad");
      return;
    }
    const res = await api("/api/operators/email", { method: "POST", body: { id: u.id, email } });
    if (!res.ok) {
      toast(await errText(res), "bad");
      return;
    }
    shell.opsTake(box, await res.json().catch(() => null));
    toast(email ? "Email saved for " + u.name + " - their forms show " + email + "." : "Email cleared - " + u.name + "'s forms show the Company Info email.", "good");
  },

  async bioClear(box, u) {
    if (!confirm("Turn off Face ID / fingerprint sign-in for " + u.name + " on every device?")) return;
    const res = await api("/api/bio/clear", { method: "POST", body: { opId: u.id } });
    if (!res.ok) {
      toast(await errText(res), "bad");
      return;
    }
    const again = await api("/api/operators");
    if (again.ok) ui.ops = await again.json();
    shell.drawOpsList(box);
  },

  async removeOp(box, u) {
    if (!confirm("Remove " + u.name + "? They can't sign in anywhere after this. Their name stays on old work orders.")) return;
    const res = await api("/api/operators/delete", { method: "POST", body: { id: u.id } });
    if (!res.ok) {
      toast(await errText(res), "bad");
      return;
    }
    shell.opsTake(box, await res.json().catch(() => null));
    toast(u.name + " removed.", "good");
  },

  // The See / Change / Delete grid: ticking Change or Delete ticks See, unticking See clears both.
  permGrid(sections, perm, disabled, seeAlways) {
    const boxes = {};
    const rows = sections.map((s) => {
      const p = perm[s.key] || {};
      const cb = (kind, allowed) => {
        if (!allowed) return h("td", { class: "muted" }, "-");
        const c = h("input", { type: "checkbox", disabled, "data-perm": s.key + "." + kind, "aria-label": kind + " " + s.label });
        c.checked = !!p[kind];
        (boxes[s.key] = boxes[s.key] || {})[kind] = c;
        return h("td", {}, c);
      };
      const tr = h("tr", {}, h("td", {}, s.label, s.help ? h("div", { class: "muted small" }, s.help) : null),
        seeAlways && s.readOpen ? h("td", { class: "muted" }, "always") : cb("see", true), cb("edit", s.edit), cb("del", s.del));
      return tr;
    });
    for (const b of Object.values(boxes)) {
      for (const k of ["edit", "del"]) {
        if (b[k]) b[k].addEventListener("change", () => { if (b[k].checked && b.see) b.see.checked = true; });
      }
      if (b.see) b.see.addEventListener("change", () => { if (!b.see.checked) { if (b.edit) b.edit.checked = false; if (b.del) b.del.checked = false; } });
    }
    const table = h("table", { class: "permgrid nostack" }, h("thead", {}, h("tr", {}, h("th", {}, "Section"), h("th", {}, "See"), h("th", {}, "Change"), h("th", {}, "Delete"))), h("tbody", {}, rows));
    const set = (fn) => {
      for (const s of sections) {
        const b = boxes[s.key] || {};
        for (const k of ["see", "edit", "del"]) if (b[k]) b[k].checked = !!fn(s, k);
      }
    };
    const read = () => {
      const out = {};
      for (const s of sections) {
        const b = boxes[s.key] || {};
        const v = { see: !!(b.see ? b.see.checked : s.readOpen), edit: !!(b.edit && b.edit.checked), del: !!(b.del && b.del.checked) };
        if (v.edit || v.del) v.see = true;
        out[s.key] = v;
      }
      return out;
    };
    return { table, set, read };
  },

  opDialog(box, u) {
    document.querySelector(".opdialog")?.remove();
    const ops = ui.ops || {};
    const isNew = !u;
    u = u || { id: "", name: "", user: "", admin: false, perm: {}, rv: { on: false }, bw: { on: false } };
    const canEdit = can("operators", "edit");
    const meAdmin = !!(WD_ME && WD_ME.admin);
    const dis = !canEdit;
    const rv = u.rv || {};
    const bw = u.bw || {};
    const msg = h("div", { class: "msgline", role: "alert" });
    const close = () => dlg.remove();

    const name = h("input", { id: "opName", maxlength: 60, value: u.name, disabled: dis, readonly: rv.on && !isNew });
    const signs = h("input", { type: "checkbox", id: "opSigns", disabled: dis });
    signs.checked = isNew || !!u.user;
    const user = h("input", { id: "opUser", maxlength: 40, value: u.user || "", disabled: dis, autocomplete: "off" });
    const pw = h("input", { id: "opPw", type: "password", autocomplete: "new-password", disabled: dis, placeholder: isNew ? "" : "blank keeps the old one" });
    const admin = h("input", { type: "checkbox", id: "opAdmin", disabled: dis || !meAdmin, title: meAdmin ? "" : "Only an admin can give or take away admin rights." });
    admin.checked = !!u.admin;
    const grid = shell.permGrid(ops.sections || [], u.perm || {}, dis);
    const quick = (label, fn) => h("button", { class: "btn small", type: "button", disabled: dis, onclick: () => grid.set(fn) }, label);
    const zurDiv = h("div", { class: "opzur" },
      h("label", {}, "Username ", user), h("label", {}, "Password ", pw), h("label", {}, admin, " Admin (everything, including Operators)"),
      h("div", { class: "quick" }, quick("Everything", (s, k) => k === "see" || s[k]),
        quick("Zurireduer", (s, k) => !OP_NOT_ZURIREDUER.test(s.key) && (k === "see" || (k === "edit" && s.edit))),
        quick("See everything", (s, k) => k === "see"), quick("Nothing", () => false)),
      grid.table);
    const showZur = () => { zurDiv.hidden = !signs.checked; grid.table.hidden = admin.checked; };
    signs.addEventListener("change", showZur);
    admin.addEventListener("change", showZur);

    // A feature's box starts as the person has it, else as the office's defaults set it.
    const feats = (list, cur, defaults) => list.map((f) => {
      const c = h("input", { type: "checkbox", disabled: dis, "data-feat": f.key });
      c.checked = cur && f.key in cur ? !!cur[f.key] : defaults && f.key in defaults ? !!defaults[f.key] : !!f.def;
      return h("label", { class: "feat" }, c, " " + f.label);
    });
    const part = (title, p, pinLabel, featList, idp, defaults) => {
      const on = h("input", { type: "checkbox", id: idp + "On", disabled: dis });
      on.checked = !!p.on;
      const pin = h("input", { id: idp + "Pin", inputmode: "numeric", maxlength: 12, autocomplete: "off", disabled: dis, placeholder: p.pinSet ? "blank keeps the PIN" : "6 to 12 digits" });
      const off = h("input", { type: "checkbox", disabled: dis });
      off.checked = !!p.off;
      const signOut = h("input", { type: "checkbox", disabled: dis });
      const fl = feats(featList || [], p.feat, defaults);
      const inner = h("div", { class: "oppart" }, h("label", {}, pinLabel + " ", pin),
        p.pinSet ? h("label", {}, off, " Turned off") : null,
        p.pinSet ? h("label", {}, signOut, idp === "rv" ? " Sign out their phones / iPads" : " Sign out everywhere") : null,
        h("div", { class: "feats" }, fl));
      const show = () => { inner.hidden = !on.checked; };
      on.addEventListener("change", show);
      show();
      const read = () => {
        const feat = {};
        for (const l of fl) {
          const c = l.querySelector("input");
          feat[c.dataset.feat] = c.checked;
        }
        const out = { on: on.checked, off: off.checked, signOut: signOut.checked, feat };
        if (on.checked && pin.value.trim()) out.pin = pin.value.trim();
        return out;
      };
      return { el: h("fieldset", {}, h("legend", {}, h("label", {}, on, " " + title)), inner), inner, on, read };
    };
    const rvPart = part("\u{1F4F1} Field technician", rv, "Field PIN", ops.rvFeatures, "rv", ops.rvDefaults);
    const bwPart = part("\u{1F511} Key shop", bw, "Key shop PIN", ops.bwFeatures, "bw");
    const bwAdmin = h("input", { type: "checkbox", id: "bwAdmin", disabled: dis });
    bwAdmin.checked = !!bw.admin;
    // Absent or full rights: start from what each section allows when the part was on, else its default.
    const bwSections = ops.bwSections || [];
    let bwPerm = bw.perm;
    if (!bwPerm || bw.full) {
      bwPerm = {};
      for (const s of bwSections) bwPerm[s.key] = bw.on ? { see: true, edit: !!s.edit, del: !!s.del } : Object.assign({}, s.def || {});
    }
    const bwGrid = shell.permGrid(bwSections, bwPerm, dis, true);
    bwPart.inner.append(h("label", {}, bwAdmin, " Bitwell admin"), bwGrid.table);
    const showBw = () => { bwGrid.table.hidden = bwAdmin.checked; };
    bwAdmin.addEventListener("change", showBw);
    showBw();

    const save = async (ev) => {
      ev.preventDefault();
      msg.textContent = "";
      const nm = name.value.trim();
      if (!nm) return (msg.textContent = "Type the person's name.");
      if (signs.checked && !user.value.trim()) return (msg.textContent = "Type a username for " + nm + ", or untick \"Signs in to Tessary Zuriredu\".");
      if (!signs.checked && !rvPart.on.checked && !bwPart.on.checked) return (msg.textContent = nm + " needs at least one way to sign in: Tessary Zuriredu, the field phone or the key shop.");
      const body = { id: u.id, name: nm, user: "", pw: "", admin: false, rv: rvPart.read(), bw: bwPart.read() };
      if (signs.checked) Object.assign(body, { user: user.value.trim(), pw: pw.value, admin: admin.checked, perm: grid.read() });
      body.bw.admin = bwAdmin.checked;
      if (!bwAdmin.checked) body.bw.perm = bwGrid.read();
      const res = await api("/api/operators/save", { method: "POST", body });
      const j = await res.clone().json().catch(() => null);
      if (!res.ok || !j || j.error) {
        msg.textContent = (j && j.error) || (await errText(res));
        return;
      }
      close();
      shell.opsTake(box, j);
      // A field technician joins the technician list in the office settings: take that list in now,
      // so Settings > General shows them and its next save carries the list's new revision.
      // A poll already on its way may have looked before the save: this one comes after it.
      if (body.rv && body.rv.on) {
        while (shell.polling) await new Promise((r) => setTimeout(r, 50));
        await shell.poll();
      }
      toast(nm + (isNew ? " added." : " saved.") + (body.rv.pin ? " Tell them the PIN in person - they pick their name and enter it on the phone." : ""), "good", 12000);
      if (j.id && WD_ME && j.id === WD_ME.id) {
        const me = await api("/api/me").then((r) => r.json()).catch(() => null);
        if (me && me.signedIn) {
          WD_ME = me;
          shell.drawUserBox();
          render();
        }
      }
    };
    const dlg = h("div", { class: "sheet opdialog", role: "dialog", "aria-label": isNew ? "Add operator" : "Operator " + u.name, style: { alignItems: "center", justifyContent: "center" } },
      h("form", { class: "card", onsubmit: save, style: { width: "min(780px, 96vw)", maxHeight: "92vh", overflow: "auto" } },
        h("h3", {}, isNew ? "Add operator" : (canEdit ? "Edit " : "") + u.name, h("button", { class: "x", type: "button", onclick: close, title: "Close" }, "\u2715")),
        h("label", {}, "Name ", name),
        h("fieldset", {}, h("legend", {}, h("label", {}, signs, " \u{1F4BB} Signs in to Tessary Zuriredu")), zurDiv),
        rvPart.el, bwPart.el, msg,
        canEdit ? h("button", { class: "btn primary", type: "submit", id: "opSave" }, "Save") : null,
        h("button", { class: "btn", type: "button", onclick: close }, canEdit ? "Cancel" : "Close")));
    showZur();
    document.body.appendChild(dlg);
    name.focus();
  },
});
