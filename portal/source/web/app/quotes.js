// The "Quotes & surveys" screens: the two tabs, the quote list and one quote with its acceptance,
// the survey list and one survey, their product information and the e-mail box.

function qsTabs(on) {
  return '<nav class="tabs" aria-label="Quotes and surveys"><a href="#/quotes"' + (on === "quotes" ? ' class="on" aria-current="page"' : "") +
    '>📄 Quotes</a><a href="#/surveys"' + (on === "surveys" ? ' class="on" aria-current="page"' : "") + ">📋 Surveys</a></nav>";
}

function quoteRow(q) {
  return '<a class="card row" href="#/quotes/' + encodeURIComponent(q.id) + '"><div class="top"><span>Quote ' + esc(q.no) +
    "</span><span>" + esc(money(q.total)) + "</span></div><div>" + esc(q.title || q.name) + '</div><div class="muted">' +
    esc(fmtDate(String(q.date || "").slice(0, 10))) + (q.site ? " · " + esc(q.site) : "") + "</div>" +
    '<div><span class="pill ' + quotePillClass(q.state) + '">' + esc(q.stateText) + "</span></div></a>";
}

// The product documents of a quote or survey, opened in the viewer.
function prodInfoHTML(docs) {
  if (!Array.isArray(docs) || !docs.length) return "";
  return '<h2 class="section">📎 Product information</h2>' + docs.map((d, i) =>
    '<button class="card row doc" data-prod="' + i + '"><div class="top"><span>' + docIcon(d.ext) + " " + esc(d.name) + "</span><span>" +
    esc(docSize(d.size)) + "</span></div>" + (d.note ? '<div class="muted">' + esc(d.note) + "</div>" : "") + "</button>").join("");
}
function wireProdInfo(main, kind, ref, docs) {
  main.querySelectorAll("[data-prod]").forEach((b) => b.addEventListener("click", () => {
    const d = docs[Number(b.dataset.prod)];
    viewDoc("/api/proddoc?kind=" + kind + "&ref=" + encodeURIComponent(ref) + "&id=" + encodeURIComponent(d.id), d.name, d.name);
  }));
}

// "✉️ Email it to me": a box with the address, sent as an outbox job of the office.
function emailBoxHTML() {
  return '<button id="mailBtn" aria-expanded="false">✉️ Email it to me</button><div id="mailBox" class="card" hidden>' +
    '<label for="mailTo">Your email address</label><input id="mailTo" type="email" maxlength="200" placeholder="name@example.com">' +
    '<div id="mailErr"></div><button class="main" id="mailSend">Send</button></div>';
}
function wireEmailBox(kind, id, email) {
  const box = $("mailBox");
  $("mailTo").value = email || "";
  $("mailBtn").addEventListener("click", () => {
    box.hidden = !box.hidden;
    $("mailBtn").setAttribute("aria-expanded", String(!box.hidden));
  });
  $("mailSend").addEventListener("click", async () => {
    const to = $("mailTo").value.trim();
    $("mailErr").textContent = "";
    if (!to) {
      $("mailErr").innerHTML = errorBox("Type your email address.");
      return;
    }
    const send = $("mailSend");
    send.disabled = true;
    send.textContent = "Sending…";
    try {
      const a = await api("/api/doc/email", { kind, id, to });
      box.hidden = true;
      toast(emailToast(to, !!a.pending));
    } catch (err) {
      $("mailErr").innerHTML = errorBox(err.message);
    }
    send.disabled = false;
    send.textContent = "Send";
  });
}

screen("quotes", {
  async draw(main, route, token) {
    if (route[0]) return drawQuote(main, route[0], token);
    head("Quotes & surveys", true);
    const a = await loadInto(main, token, () => getC("/api/quotes"));
    if (!a) return;
    const list = Array.isArray(a.quotes) ? a.quotes : [];
    if (!list.length) {
      main.innerHTML = qsTabs("quotes") + '<div class="card"><p>No quotes yet. When we write one for you it shows up here.</p>' +
        '<a class="button main" href="#/new/quote">Request a quote</a></div>';
      return;
    }
    const s = quoteSections(list);
    main.innerHTML = qsTabs("quotes") +
      (s.waiting.length ? '<h2 class="section">Waiting for your OK</h2>' + s.waiting.map(quoteRow).join("") : "") +
      (s.rest.length ? '<h2 class="section">' + s.restTitle + "</h2>" + s.rest.map(quoteRow).join("") : "");
  },
});

async function drawQuote(main, id, token, note) {
  head("Quote", "#/quotes");
  const a = await loadInto(main, token, () => getC("/api/quotes"));
  if (!a) return;
  const q = (Array.isArray(a.quotes) ? a.quotes : []).find((x) => x.id === id);
  if (!q) {
    main.innerHTML = '<div class="card">That quote isn\'t here any more.</div>';
    return;
  }
  head("Quote " + q.no, "#/quotes");
  const lines = Array.isArray(q.lines) ? q.lines : [];
  const table = lines.length
    ? '<table class="lines"><thead><tr><th>Description</th><th class="n">Qty</th><th class="n">Amount</th></tr></thead><tbody>' +
      lines.map((l) => "<tr><td>" + esc(l.text) + (l.no ? '<div class="muted">' + esc(l.no) + "</div>" : "") + '</td><td class="n">' +
        esc(l.qty) + '</td><td class="n">' + esc(money(lineAmount({ qty: l.qty, price: l.price }))) + "</td></tr>").join("") +
      '</tbody><tfoot><tr><td colspan="2">Subtotal</td><td class="n">' + esc(money(q.subtotal)) + "</td></tr>" +
      '<tr><td colspan="2">Sales tax' + (q.taxExempt ? " (exempt)" : "") + '</td><td class="n">' + esc(money(q.tax)) + "</td></tr>" +
      '<tr><th colspan="2">Total</th><th class="n">' + esc(money(q.total)) + "</th></tr></tfoot></table>"
    : '<div class="big">' + esc(money(q.total)) + "</div>";
  const valid = validLine(q);
  const st = stateLine(q);
  main.innerHTML = (note ? errorBox(note) : "") + '<div id="acceptErr"></div><div class="card"><h2>Quote ' + esc(q.no) + ' <span class="pill ' +
    quotePillClass(q.state) + '">' + esc(q.stateText) + "</span></h2>" + (q.title ? "<div>" + esc(q.title) + "</div>" : "") +
    '<div class="muted">' + esc(fmtDate(String(q.date || "").slice(0, 10))) + (q.site ? " · " + esc(q.site) : "") +
    (valid ? " · " + esc(valid) : "") + "</div>" + table + (q.notes ? '<p class="work">' + esc(q.notes) + "</p>" : "") +
    (q.deposit ? "<p>A 50% deposit is required.</p>" : "") + (st ? '<div class="status' + (q.state === "accepted" ? "" : " bad") + '">' + esc(st) + "</div>" : "") +
    (q.canAccept ? '<button class="main" id="acceptOpen">✅ Accept this quote</button><div id="acceptBox" class="card" hidden>' +
      '<label for="accName">Your name</label><input id="accName" maxlength="80" autocomplete="name">' +
      '<label for="accNote">Comment or PO # <span class="muted">(optional)</span></label><textarea id="accNote" maxlength="1000" rows="2"></textarea>' +
      '<label class="check"><input type="checkbox" id="accAgree"> I accept quote ' + esc(q.no) + " for " + esc(money(q.total)) +
      " and authorize the work described.</label><button class=\"main\" id=\"accGo\">Accept quote</button></div>" : "") + "</div>" +
    '<div class="actions"><button id="pdf">📄 View, save or print</button>' + emailBoxHTML() + "</div>" + prodInfoHTML(q.prodDocs) +
    '<div class="actions"><button id="ask">💬 Ask about this quote</button></div>';
  if (q.canAccept) {
    $("accName").value = String(ME.you || "").slice(0, 80);
    $("acceptOpen").addEventListener("click", () => { $("acceptBox").hidden = false; $("accName").focus(); });
    $("accGo").addEventListener("click", async () => {
      const why = acceptProblem($("accName").value, $("accAgree").checked);
      $("acceptErr").textContent = "";
      if (why) {
        $("acceptErr").innerHTML = errorBox(why);
        return;
      }
      $("accGo").disabled = true;
      try {
        await api("/api/quote/accept", { id: q.id, name: $("accName").value, comment: $("accNote").value, agree: true });
        toast("✅ Quote " + q.no + " accepted - thank you!");
        if (stillOn(token)) drawQuote(main, id, token);
      } catch (err) {
        $("acceptErr").innerHTML = errorBox(err.message);
        $("accGo").disabled = false;
      }
    });
  }
  $("pdf").addEventListener("click", () => viewDoc("/api/quote.pdf?id=" + encodeURIComponent(q.id), "Quote " + q.no, q.no + ".pdf"));
  wireEmailBox("quote", q.id, a.email);
  wireProdInfo(main, "quote", q.id, q.prodDocs || []);
  $("ask").addEventListener("click", () => askOffice("About quote " + q.no + ": "));
}

function surveyRow(s) {
  return '<a class="card row" href="#/surveys/' + encodeURIComponent(s.id) + '"><div class="top"><span>' + esc(s.title || "Door & lock survey") +
    '</span><span class="pill blue">' + esc(doorsText(s.doors)) + '</span></div><div class="muted">' + esc(fmtDate(String(s.date || "").slice(0, 10))) +
    (s.site ? " · " + esc(s.site) : "") + (s.tech ? " · " + esc(s.tech) : "") + "</div></a>";
}

screen("surveys", {
  async draw(main, route, token) {
    if (route[0]) return drawSurvey(main, route[0], token);
    head("Quotes & surveys", true);
    const a = await loadInto(main, token, () => getC("/api/surveys"));
    if (!a) return;
    const list = Array.isArray(a.surveys) ? a.surveys : [];
    main.innerHTML = qsTabs("surveys") + (list.length ? list.map(surveyRow).join("")
      : '<div class="card">No surveys yet. When we do a door &amp; lock survey for you it shows up here.</div>');
  },
});

async function drawSurvey(main, id, token) {
  head("Survey", "#/surveys");
  const a = await loadInto(main, token, () => getC("/api/surveys"));
  if (!a) return;
  const s = (Array.isArray(a.surveys) ? a.surveys : []).find((x) => x.id === id);
  if (!s) {
    main.innerHTML = '<div class="card">That survey isn\'t here any more.</div>';
    return;
  }
  const title = s.title || "Door & lock survey";
  head(title, "#/surveys");
  main.innerHTML = '<div class="card"><h2>' + esc(title) + '</h2><div class="muted">' + esc(fmtDate(String(s.date || "").slice(0, 10))) +
    (s.site ? " · " + esc(s.site) : "") + (s.tech ? " · by " + esc(s.tech) : "") + " · " + esc(doorsText(s.doors)) + "</div>" +
    (s.notes ? '<p class="work">' + esc(s.notes) + "</p>" : "") +
    "<p>The full report - every door, what's installed, what we recommend and the pictures - is in the PDF.</p></div>" +
    '<div class="actions"><button id="pdf">📄 View, save or print</button>' + emailBoxHTML() + "</div>" + prodInfoHTML(s.prodDocs) +
    '<div class="actions"><button id="ask">💬 Ask about this survey</button></div>';
  $("pdf").addEventListener("click", () => viewDoc("/api/survey.pdf?id=" + encodeURIComponent(s.id), title, surveyFileName(s.title)));
  wireEmailBox("survey", s.id, a.email);
  wireProdInfo(main, "survey", s.id, s.prodDocs || []);
  $("ask").addEventListener("click", () => askOffice(surveyDraft(s.title)));
}
