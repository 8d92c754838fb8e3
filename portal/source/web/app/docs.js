// The Documents screen: the folder the account shares with the shop, adding a file and taking
// away one of the customer's own.

function docRow(d, i) {
  return '<div class="card row doc"><button class="link" data-doc="' + i + '"><div class="top"><span>' + docIcon(d.ext) + " " + esc(d.name) +
    "</span><span>" + esc(docSize(d.size)) + '</span></div><div class="muted">' + esc(fmtDate(String(d.at || "").slice(0, 10))) +
    (d.by ? " · " + esc(d.by) : "") + "</div>" + (d.note ? "<div>" + esc(d.note) + "</div>" : "") + "</button>" +
    (d.from !== "office" ? '<button class="del" data-del="' + i + '" aria-label="Remove ' + esc(d.name) + '">🗑</button>' : "") + "</div>";
}

screen("docs", {
  async draw(main, route, token) {
    head("Documents", true);
    const a = await loadInto(main, token, () => getC("/api/docs"));
    if (!a) return;
    const docs = Array.isArray(a.docs) ? a.docs : [];
    const s = docsSplit(docs);
    main.innerHTML = '<div class="card"><p>Documents you and ' + esc(SHOP) + " share - authorization letters, tax-exempt certificates, product information. " +
      esc(capitalised(SHOP)) + ' sees what you add here.</p><label for="docNote">Note <span class="muted">(optional)</span></label>' +
      '<input id="docNote" maxlength="500" placeholder="e.g. Signed authorization for the rekey"><div id="docErr"></div>' +
      '<button class="main" id="docAdd">📎 Add a document</button><input type="file" id="docFile" hidden aria-label="Document to add" ' +
      'accept=".pdf,image/*,.heic,.doc,.docx,.xls,.xlsx,.txt,.csv,.rtf"><p class="muted">PDF, pictures, Word, Excel or text - up to 25 MB.</p></div>' +
      '<h2 class="section">From ' + esc(SHOP) + "</h2>" + (s.office.length ? s.office.map((d) => docRow(d, docs.indexOf(d))).join("")
        : '<div class="card muted">Nothing from ' + esc(SHOP) + " yet.</div>") +
      '<h2 class="section">From you</h2>' + (s.mine.length ? s.mine.map((d) => docRow(d, docs.indexOf(d))).join("")
        : '<div class="card muted">You haven\'t added anything yet.</div>');
    const add = $("docAdd");
    add.addEventListener("click", () => $("docFile").click());
    $("docFile").addEventListener("change", async () => {
      const f = $("docFile").files[0];
      if (!f) return;
      $("docErr").textContent = "";
      if (f.size > DOC_MAX) {
        $("docErr").innerHTML = errorBox("That file is larger than 25 MB.");
        return;
      }
      add.disabled = true;
      add.textContent = "Adding " + f.name + "…";
      try {
        await api("/api/docs/up?name=" + encodeURIComponent(f.name) + "&note=" + encodeURIComponent($("docNote").value.trim()), f, true);
        toast("📎 " + f.name + " added - " + SHOP + " can see it now.");
        if (stillOn(token)) showRoute();
      } catch (err) {
        $("docErr").innerHTML = errorBox(err.message);
        add.disabled = false;
        add.textContent = "📎 Add a document";
      }
    });
    main.querySelectorAll("[data-doc]").forEach((b) => b.addEventListener("click", () => {
      const d = docs[Number(b.dataset.doc)];
      viewDoc("/api/docs/file?id=" + encodeURIComponent(d.id), d.name, d.name);
    }));
    main.querySelectorAll("[data-del]").forEach((b) => b.addEventListener("click", async () => {
      const d = docs[Number(b.dataset.del)];
      if (!confirm('Remove "' + d.name + '"? ' + capitalised(SHOP) + " won't see it any more.")) return;
      try {
        await api("/api/docs/del", { id: d.id });
        toast("Removed.");
        if (stillOn(token)) showRoute();
      } catch (err) {
        toast(err.message);
      }
    }));
  },
});
