// Signature cards & documents (a view of the Key Info tab): the customer's contact, whether a card
// is required, who may ask for duplicate keys, pictures of the signed cards and the customer's
// documents. Pictures and documents go to the office program first; the record then names them.

Object.assign(ui, { sigResult: "", scPhoneRows: 2 });

Object.assign(shell, {
  // Puts a file to /api/image or /api/doc; gives "" or the reason it failed.
  async putFile(url, file) {
    if (!hasServer) return "no server";
    const res = await api(url, { method: "PUT", body: file, headers: { "Content-Type": "application/octet-stream" } });
    return res.ok ? "" : errText(res);
  },

  // A document of a customer or work order put to the office program: {id, ext} or {error}.
  async uploadDoc(recordId, file) {
    if (!hasServer) return { error: "Run TessaryZuriredu to attach documents." };
    const ext = file.name.slice(file.name.lastIndexOf(".") + 1).toLowerCase();
    const id = WCR.docId(recordId, randBase36(10));
    const why = await shell.putFile("/api/doc?id=" + encodeURIComponent(id) + "&ext=" + encodeURIComponent(ext), file);
    return why ? { error: why } : { id, ext };
  },

  // done(): the record takes the card's change and saves.
  async uploadPicture(holder, card, side, file, done) {
    if (!hasServer) return toast("Run TessaryZuriredu to store signature card pictures.", "bad");
    const base = WCR.docId(holder.id, "").replace(/-d$/, "").slice(0, 30);
    const id = base + randBase36(8) + "-" + side;
    const why = await shell.putFile("/api/image?id=" + encodeURIComponent(id), file);
    if (why) return toast("The picture wasn't stored: " + why, "bad");
    card[side] = id;
    card[side + "At"] = new Date().toISOString();
    done();
    renderKeepFocus();
  },

  async uploadDocs(holder, files) {
    if (!hasServer) return toast("Run TessaryZuriredu to attach documents.", "bad");
    const refused = [];
    let done = 0;
    for (const f of files) {
      const why = WCR.docRefusal(f);
      if (why) {
        refused.push(why);
        continue;
      }
      const { id, ext, error } = await shell.uploadDoc(holder.id, f);
      if (error) {
        refused.push(f.name + ": " + error);
        continue;
      }
      if (!Array.isArray(holder.docs)) holder.docs = [];
      holder.docs.push({ id, ext, name: f.name, size: f.size, type: "Other", desc: "", added: new Date().toISOString(), by: myName() + " (dispatch)" });
      done++;
    }
    if (done) touch(holder);
    ui.sigResult = [done ? "Attached " + done + " document" + (done === 1 ? "" : "s") + "." : "", ...refused].filter(Boolean).join(" \u00b7 ");
    renderKeepFocus();
  },

  docURL(doc, download) {
    return "/api/doc?id=" + encodeURIComponent(doc.id) + "&ext=" + encodeURIComponent(doc.ext || "") + "&name=" +
      encodeURIComponent(doc.name || "") + (download ? "&download=1" : "");
  },

  pictureBox(holder, card, side, edit, done) {
    const id = typeof card[side] === "string" ? card[side] : "";
    const file = h("input", { type: "file", accept: "image/*", name: "pic-" + side, hidden: true });
    file.addEventListener("change", () => file.files[0] && shell.uploadPicture(holder, card, side, file.files[0], done));
    const box = h("div", { class: "sigpic", dataset: { side } },
      h("b", {}, side === "front" ? "Front" : "Back"),
      id ? h("a", { href: "/api/image?id=" + encodeURIComponent(id), target: "_blank" }, h("img", { src: "/api/image?id=" + encodeURIComponent(id), alt: side })) : h("p", { class: "muted" }, "No picture yet"),
      edit ? h("button", { class: "btn", onclick: () => file.click() }, id ? "Replace" : "Upload") : null, file);
    if (edit) {
      box.addEventListener("dragover", (ev) => ev.preventDefault());
      box.addEventListener("drop", (ev) => {
        ev.preventDefault();
        const f = ev.dataTransfer && ev.dataTransfer.files[0];
        if (f) shell.uploadPicture(holder, card, side, f, done);
      });
    }
    return box;
  },

  drawSigCards(main, sys) {
    const master = WCR.sysKeys(sys, data.systems, data.specs, null).master || sys;
    const holder = master;
    const edit = can("sigcards", "edit") && !unreadable.systems[holder.id];
    // The screen works on a copy, so looking changes nothing; each change puts the copy back
    // (without blank phone rows) and saves.
    const sc = JSON.parse(JSON.stringify(holder.sigCard && typeof holder.sigCard === "object" ? holder.sigCard : {}));
    if (!sc.contact || typeof sc.contact !== "object") sc.contact = {};
    const c = sc.contact;
    const commit = () => {
      const out = JSON.parse(JSON.stringify(sc));
      out.contact.phones = out.contact.phones.filter((p) => p && typeof p.num === "string" && p.num.trim());
      holder.sigCard = out;
      touch(holder);
    };
    const put = (obj, k, el, fix) => {
      el.addEventListener("change", () => {
        obj[k] = fix ? fix(el.value) : el.value;
        commit();
      });
      el.disabled = !edit;
      return el;
    };
    const text = (obj, k, name, fix, label) => put(obj, k, h("input", { type: "text", name, value: typeof obj[k] === "string" ? obj[k] : "", "aria-label": label }), fix);
    const card = h("div", { class: "card sigcards" }, h("h2", {}, "\u270D Signature cards & documents - " + sysLabel(sys)));
    if (holder !== sys) card.appendChild(h("p", { class: "msg" }, "This job site uses the signature card of " + sysLabel(holder) + " (its master key system)."));
    c.phones = (Array.isArray(c.phones) ? c.phones : []).filter((p) => p && typeof p === "object");
    while (c.phones.length < Math.max(2, ui.scPhoneRows)) c.phones.push({ type: c.phones.length ? "Mobile" : "Office", num: "" });
    const phones = c.phones.map((p, i) => h("div", { class: "phone" },
      put(p, "type", h("select", { name: "sc.ptype" + i, "aria-label": "Phone type" }, WCR.PHONE_TYPES.map((t) => h("option", { value: t }, t)))),
      text(p, "num", "sc.phone" + i, undefined, "Phone number"),
      edit && i >= 2 ? h("button", { class: "btn", onclick: () => { c.phones.splice(i, 1); ui.scPhoneRows = c.phones.length; commit(); render(); } }, "\u2715") : null));
    phones.forEach((row, i) => (row.querySelector("select").value = c.phones[i].type || "Office"));
    card.appendChild(h("div", { class: "sccontact" }, h("h3", {}, "Customer contact"),
      h("label", { class: "field" }, "Name", text(c, "name", "sc.name")),
      h("label", { class: "field" }, "Street", text(c, "addr1", "sc.addr1")),
      h("label", { class: "field" }, "Address line 2", text(c, "addr2", "sc.addr2")),
      h("label", { class: "field" }, "City", text(c, "city", "sc.city")),
      h("label", { class: "field" }, "State", text(c, "state", "sc.state", (v) => v.trim().toUpperCase())),
      h("label", { class: "field" }, "ZIP", text(c, "zip", "sc.zip")),
      phones,
      edit ? h("button", { class: "btn", onclick: () => { ui.scPhoneRows = c.phones.length + 1; render(); } }, "+ phone") : null,
      h("label", { class: "field" }, "E-mail", text(c, "email", "sc.email"))));
    const need = h("input", { type: "checkbox", name: "sc.required", disabled: !edit });
    need.checked = sc.notRequired !== true;
    need.addEventListener("change", () => {
      if (need.checked) delete sc.notRequired;
      else sc.notRequired = true;
      commit();
      render();
    });
    card.appendChild(h("label", { class: "check" }, need, " Requires a signature card"));
    if (sc.notRequired === true) {
      card.appendChild(h("p", { class: "muted" }, "No signature card required - this isn't a restricted system, so no signature card warnings are shown for this customer."));
    }
    const auth = put(sc, "authorized", h("textarea", { name: "sc.authorized", rows: 4, value: typeof sc.authorized === "string" ? sc.authorized : "" }));
    card.appendChild(h("label", { class: "field" }, "Authorized to request duplicate keys (one name per line)", auth));
    card.appendChild(h("label", { class: "field" }, "Card signed / dated", put(sc, "date", h("input", { type: "date", name: "sc.date", value: typeof sc.date === "string" ? sc.date : "" }))));
    card.appendChild(h("label", { class: "field" }, "Notes", put(sc, "notes", h("textarea", { name: "sc.notes", rows: 2, value: typeof sc.notes === "string" ? sc.notes : "" }))));
    card.appendChild(shell.regNoField(holder));
    card.appendChild(h("button", { class: "btn", onclick: () => shell.printCard(holder) }, "\u{1F5A8} Print card"));
    main.appendChild(card);

    const pics = h("div", { class: "card sigpics" }, h("h3", {}, "Signed cards"));
    pics.appendChild(h("div", { class: "sigcard", dataset: { card: "0" } }, shell.pictureBox(holder, sc, "front", edit, commit), shell.pictureBox(holder, sc, "back", edit, commit)));
    const more = Array.isArray(sc.more) ? sc.more : [];
    more.forEach((m, i) => {
      if (!m || typeof m !== "object") return;
      pics.appendChild(h("div", { class: "sigcard", dataset: { card: String(i + 1) } },
        h("label", { class: "field" }, "Label", text(m, "label", "sc.more" + i)),
        shell.pictureBox(holder, m, "front", edit, commit), shell.pictureBox(holder, m, "back", edit, commit)));
    });
    if (edit) {
      pics.appendChild(h("button", { class: "btn", onclick: () => { sc.more = [...more, { label: "" }]; commit(); render(); } }, "+ Add another signature card"));
    }
    main.appendChild(pics);
    main.appendChild(shell.docsCard(holder, edit));
  },

  docsCard(holder, edit) {
    const docs = (Array.isArray(holder.docs) ? holder.docs : []).filter((d) => d && typeof d === "object");
    const file = h("input", { type: "file", multiple: true, name: "docFiles", hidden: true });
    file.addEventListener("change", () => shell.uploadDocs(holder, [...file.files]));
    const card = h("div", { class: "card docs" }, h("h3", {}, "Documents (" + docs.length + ")"),
      h("table", { class: "grid docstable" },
        h("thead", {}, h("tr", {}, ["Type", "Description", "File", "Added", ""].map((t) => h("th", {}, t)))),
        h("tbody", {}, docs.map((d, i) => {
          const type = h("select", { name: "doc.type" + i, disabled: !edit, "aria-label": "Type" }, WCR.DOC_TYPES.map((t) => h("option", { value: t }, t)));
          type.value = WCR.DOC_TYPES.includes(d.type) ? d.type : "Other";
          type.addEventListener("change", () => {
            d.type = type.value;
            touch(holder);
          });
          const desc = h("input", { type: "text", name: "doc.desc" + i, value: typeof d.desc === "string" ? d.desc : "", disabled: !edit, "aria-label": "Description" });
          desc.addEventListener("change", () => {
            d.desc = desc.value;
            touch(holder);
          });
          const ext = String(d.ext || "").toLowerCase();
          return h("tr", { class: "docrow" }, h("td", {}, type), h("td", {}, desc),
            h("td", {}, String(d.name || d.id), " (" + ext + ", " + Math.ceil((Number(d.size) || 0) / 1024) + " KB" + (d.by ? ", " + d.by : "") + ")"),
            h("td", {}, fmtD(d.added)),
            h("td", {}, WCR.DOC_SHOWN.includes(ext) ? h("button", { class: "btn", onclick: () => openTab(shell.docURL(d)) }, "Open") : null, " ",
              h("a", { class: "btn", href: shell.docURL(d, true) }, "Download")));
        }))),
      edit ? h("button", { class: "btn", onclick: () => file.click() }, "\u{1F4CE} Attach documents") : null, file,
      ui.sigResult ? h("p", { class: "sigresult" }, ui.sigResult) : null,
      h("p", { class: "muted" }, "Uploaded the wrong file? Change its type to Other and note it in the description - the key shop can remove it in Tessary Bitwell."));
    if (edit) {
      card.addEventListener("dragover", (ev) => ev.preventDefault());
      card.addEventListener("drop", (ev) => {
        ev.preventDefault();
        if (ev.dataTransfer && ev.dataTransfer.files.length) shell.uploadDocs(holder, [...ev.dataTransfer.files]);
      });
    }
    return card;
  },

  // The registration number: added or changed from dispatch only while the keys are pending or no
  // number is on file, on a record that is neither customer-only nor a job site of another system.
  regNoField(sys) {
    const may = (can("customers", "edit") || can("sigcards", "edit")) && WCR.regNoEditable(sys);
    const el = h("input", { type: "text", name: "regNo", value: typeof sys.regNo === "string" ? sys.regNo : "", disabled: !may, maxlength: 40 });
    el.addEventListener("change", () => {
      sys.regNo = el.value.trim().slice(0, 40);
      touch(sys);
    });
    return h("label", { class: "field" }, "Registration #", el);
  },

  printCard(holder) {
    const w = window.open("", "_blank");
    if (!w) return;
    const sc = holder.sigCard && typeof holder.sigCard === "object" ? holder.sigCard : {};
    const c = sc.contact && typeof sc.contact === "object" ? sc.contact : {};
    const d = w.document;
    const line = (t) => {
      const p = d.createElement("p");
      p.textContent = t;
      d.body.appendChild(p);
    };
    d.title = "Signature card";
    line("Signature card - " + sysLabel(holder));
    line([c.name, c.addr1, c.city, c.state, c.zip].filter((x) => typeof x === "string" && x.trim()).join(", "));
    line("Registration #: " + (holder.regNo || ""));
    line("Authorized to request duplicate keys:");
    for (const n of WCR.splitNames(sc.authorized)) line(n);
    line("Signature: ______________________   Date: __________");
    w.print();
  },
});
