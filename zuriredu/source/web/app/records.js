// Test keys of a customer site and the technicians' job photos of a work order, as cards the
// customer and work order screens show.

Object.assign(shell, {
  async sendTestKeys(sys, move) {
    let res;
    try {
      res = await api("/api/testkeys", { method: "POST", body: Object.assign({ id: sys.id }, move) });
    } catch (e) {
      toast("\u{1F4F4} No connection to the office PC - test keys need a connection.", "bad");
      return;
    }
    if (res.status !== 200) {
      const j = await res.json().catch(() => null);
      toast(j && typeof j.error === "string" ? j.error : "Not saved (error " + res.status + ")", "bad");
      return;
    }
    const j = await res.json();
    shell.takeSys(j.data, j.rev);
    const who = typeof sys.customer === "string" && sys.customer ? sys.customer : "Untitled";
    const kept = j.data && j.data.testKeys && j.data.testKeys.has === true;
    toast(move.act === "out" ? "\u{1F511} Test keys signed out to " + String(move.tech || "").trim() + "."
      : move.act === "in" ? "\u{1F511} Test keys signed back in."
        : "\u{1F511} " + who + (kept ? ": test keys kept in the key shop." : ": no test keys."));
    renderKeepFocus();
  },

  // The "Test keys" box of a customer page; every change goes through the office program's route.
  testKeysCard(sys) {
    return WTK.box(sys, {
      may: can("customers", "edit") || can("call", "edit") || can("board", "edit"),
      techs: data.ds && data.ds.techs,
      move: (move) => shell.sendTestKeys(sys, move),
    });
  },

  // ---- job photos of a work order ----
  photos: { id: "", list: [], at: 0, loading: false },

  async loadPhotos(id, force) {
    const p = shell.photos;
    if (!recordIdOK(id) || p.loading) return;
    if (!force && p.id === id && Date.now() - p.at < 15000) return;
    p.loading = true;
    try {
      const res = await api("/api/jobphotos?id=" + encodeURIComponent(id));
      const j = res.status === 200 ? await res.json().catch(() => null) : null;
      if (j && Array.isArray(j.photos)) Object.assign(p, { id, list: j.photos, at: Date.now() });
    } finally {
      p.loading = false;
    }
    if (ui.openOrderId === id) shell.bgRender();
  },

  photoURL(id, photo, thumb) {
    return "/api/jobphoto?id=" + encodeURIComponent(id) + "&p=" + encodeURIComponent(photo) + (thumb ? "&t=1" : "");
  },

  // The viewer steps through the order's photos.
  showPhoto(id, list, i) {
    const box = h("div", { class: "docview photoview", role: "dialog" });
    const draw = () => {
      const ph = list[i];
      box.replaceChildren(
        h("div", { class: "docbar" },
          h("button", { class: "btn", disabled: i === 0, onclick: () => { i--; draw(); } }, "\u2039"),
          h("button", { class: "btn", disabled: i >= list.length - 1, onclick: () => { i++; draw(); } }, "\u203a"),
          h("span", {}, " " + str(ph.caption) + " "),
          h("button", { class: "btn", onclick: () => box.remove() }, "\u2715 Close")),
        h("img", { src: shell.photoURL(id, str(ph.id)), alt: str(ph.caption) }));
    };
    draw();
    document.body.appendChild(box);
  },

  jobPhotosCard(id) {
    shell.loadPhotos(id);
    const p = shell.photos;
    const list = p.id === id ? p.list.filter((ph) => ph && typeof ph === "object" && /^[a-z0-9]{6,40}$/.test(str(ph.id))) : [];
    const card = h("div", { class: "card jobphotos" },
      h("h3", {}, "\u{1F4F7} Job photos (" + list.length + ") ",
        h("button", { class: "btn", onclick: () => shell.loadPhotos(id, true) }, "\u21bb")));
    if (!list.length) {
      card.appendChild(h("p", { class: "muted" }, "No photos from the technicians yet."));
      return card;
    }
    card.appendChild(h("div", { class: "photos" }, list.map((ph, i) => h("figure", { class: "click", onclick: () => shell.showPhoto(id, list, i) },
      h("img", { src: shell.photoURL(id, str(ph.id), true), alt: str(ph.caption), loading: "lazy" }),
      h("figcaption", {}, [str(ph.caption), str(ph.by), fmtDT(ph.at)].filter(Boolean).join(" \u00b7 "))))));
    return card;
  },
});
