// Request work and request a quote: one draft per kind kept while the app runs, so a resend after
// a lost answer carries the same request id.

const drafts = {};

function draftFor(kind) {
  if (!drafts[kind]) {
    const sites = Array.isArray(ME.sites) ? ME.sites : [];
    drafts[kind] = { rid: newId(), text: "", site: sites.length === 1 ? sites[0].id : "", when: "", po: "", phone: ME.phone || "", pics: [] };
  }
  return drafts[kind];
}

screen("new", {
  draw(main, route) {
    const kind = route[0] === "quote" ? "quote" : "work";
    const quote = kind === "quote";
    head(quote ? "Request a quote" : "Request work", true);
    const d = draftFor(kind);
    const sites = Array.isArray(ME.sites) ? ME.sites : [];
    let where;
    if (sites.length > 1) {
      where = '<label for="qsite">Location</label><select id="qsite"><option value="">- Pick the location -</option>' +
        sites.map((s) => '<option value="' + esc(s.id) + '"' + (s.id === d.site ? " selected" : "") + ">" + esc(s.label) + "</option>").join("") + "</select>";
    } else {
      const label = sites.length === 1 && sites[0].label !== ME.name ? " - " + sites[0].label : "";
      where = "<p>For <b>" + esc(ME.name) + "</b>" + esc(label) + "</p>";
    }
    main.innerHTML = '<form class="card" id="qform"><div id="qerr"></div>' + where +
      '<label for="qtext">' + (quote ? "What would you like a price on?" : "What do you need done?") + "</label>" +
      '<textarea id="qtext" rows="5" maxlength="3000"></textarea>' +
      '<label for="qwhen">' + (quote ? "When do you need it by?" : "When would you like us to come?") + ' <span class="muted">(optional)</span></label>' +
      '<input id="qwhen" maxlength="120">' +
      '<label for="qpo">PO / reference # <span class="muted">(optional)</span></label><input id="qpo" maxlength="40">' +
      '<label for="qphone">Call-back phone <span class="muted">(optional)</span></label><input id="qphone" type="tel" maxlength="40">' +
      '<div id="qpics"></div><p><button class="main" id="qsend">Send to ' + esc(SHOP) + "</button></p></form>";
    const fields = { text: $("qtext"), when: $("qwhen"), po: $("qpo"), phone: $("qphone") };
    for (const [k, el] of Object.entries(fields)) el.value = d[k];
    const picker = photoPicker($("qpics"), { max: 8, tooMany: "Up to 8 pictures.", items: d.pics });
    onInput((e) => {
      for (const [k, el] of Object.entries(fields)) if (e.target === el) d[k] = el.value;
      if (e.target.id === "qsite") d.site = e.target.value;
    });
    const site = $("qsite");
    if (site) site.addEventListener("change", () => (d.site = site.value));
    $("qform").addEventListener("submit", async (e) => {
      e.preventDefault();
      const problem = draftProblem(d, sites.length, picker.busy());
      if (problem) {
        $("qerr").innerHTML = errorBox(problem);
        return;
      }
      const send = $("qsend");
      send.disabled = true;
      $("qerr").textContent = "";
      try {
        const r = await api("/api/request", {
          rid: d.rid, kind, site: d.site, text: d.text.trim(), when: d.when.trim(), po: d.po.trim(), phone: d.phone.trim(), photos: picker.ids(),
        });
        delete drafts[kind];
        showSent(main, r.no, quote);
      } catch (err) {
        $("qerr").innerHTML = errorBox(err.message);
        send.disabled = false;
      }
    });
  },
});

function showSent(main, no, quote) {
  head("Sent", true);
  main.innerHTML = '<div class="card"><h2>Sent</h2><p>Your request is <b>#' + esc(no) + "</b>. " +
    esc(capitalised(SHOP)) + (quote ? " will review it and get the quote to you." : " will review it and put it on the schedule - the day shows under Orders.") +
    '</p><div class="actions"><a class="btn main" href="#/sched">See my orders</a><a class="btn" href="#/">Done</a></div></div>';
}
