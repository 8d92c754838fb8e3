  // --- A customer's documents box -----------------------------------------------------------------

  // The box: the tax exempt notice, the six newest documents as links, the rest counted, and the
  // upload with its type picker. Uploads need the office; they are never queued.
  function docsBox(sys) {
    var v = RvCust.docsView(sys), box = el("div", { class: "docs", id: "docsBox" });
    if (v.exempt) {
      box.appendChild(el("p", { id: "taxNote" }, el("b", "", "Tax exempt customer"), " - no sales tax on invoices."));
      if (v.noForm) box.appendChild(el("p", { id: "taxNoForm" }, el("b", "", "No tax exempt form on file"), " - upload it below."));
    }
    var ul = el("ul", "list");
    v.shown.forEach(function (d) {
      var ext = textOf(d.ext), name = textOf(d.name) || "document." + ext;
      var a = el("a", { href: RVB + "/api/doc?id=" + encodeURIComponent(d.id) + "&ext=" + encodeURIComponent(ext) + "&name=" + encodeURIComponent(name),
        target: "_blank", rel: "noopener" }, "📄 " + (textOf(d.type) || "Document"));
      ul.appendChild(el("li", "", a, " ", el("span", "muted", textOf(d.name))));
    });
    if (v.shown.length) box.appendChild(ul);
    if (v.more) box.appendChild(el("p", "muted", "+ " + v.more + " more at the office"));
    var pick = el("select", { id: "docType", "aria-label": "Document type" });
    RvCust.DOC_TYPES.forEach(function (t) { var o = el("option", "", t); o.value = t; pick.appendChild(o); });
    pick.value = v.pick;
    var file = el("input", { type: "file", id: "docFile", hidden: "",
      accept: "image/*,.pdf,.doc,.docx,.xls,.xlsx,.txt,.rtf,.msg,.eml" });
    var line = el("p", { class: "muted", id: "docLine" });
    var up = button("📎 Upload document", function () {
      // The screen holds still while the camera or the file picker is open.
      S.picking = true;
      window.addEventListener("focus", function () { setTimeout(function () { if (!file.files.length) S.picking = false; }, 1000); }, { once: true });
      file.click();
    });
    up.id = "docUpload";
    file.addEventListener("change", function () {
      S.picking = false;
      var f = file.files[0];
      if (!f) return;
      uploadDoc(sys.id, f, pick.value, line);
    });
    box.appendChild(el("div", "row", pick, up));
    box.appendChild(file);
    box.appendChild(line);
    return box;
  }

  function uploadDoc(id, f, type, line) {
    var ext = RvCust.fileExt(f.name, f.type), name = f.name || "document." + ext;
    line.className = "muted";
    line.textContent = "Uploading " + name + "…";
    var q = "?id=" + encodeURIComponent(id) + "&ext=" + encodeURIComponent(ext) + "&type=" + encodeURIComponent(type) +
      "&name=" + encodeURIComponent(name);
    call("POST", "/api/customer/doc" + q, f, 300000).then(function (ans) {
      if (ans.system) takeCustomer(ans.system);
      drawRoute(true);
      toast("📎 " + type + " saved to the customer's file at the office.");
    }, function (err) {
      if (err.signin) { line.textContent = ""; return signIn({ anyPin: true }); }
      line.className = "err";
      line.textContent = err.status === 0 ? "No connection to the office - not saved. Try again when you have signal."
        : textOf(err.body && err.body.error) || "Not saved.";
    });
  }

  // An office answer's customer takes the place of the phone's copy; a key list made from the
  // old one is dropped with it.
  function takeCustomer(sys) {
    S.data.systems = (S.data.systems || []).map(function (s) { return s.id === sys.id ? sys : s; });
    if (!findSystem(sys.id)) S.data.systems.push(sys);
    saveCopySoon();
  }
