// The messages screen: the thread with the office, polled while it is open, and the compose bar.

let msgDraft = "";  // kept while the customer looks elsewhere

// Opens the thread with a text already typed ("Ask about this invoice").
function askOffice(text) {
  msgDraft = text;
  go("#/msgs");
}

function bubbleHTML(m) {
  const mine = m.from === "customer";
  const who = mine ? m.by : (ME.company && ME.company.name) || SHOP;
  const pics = (m.photos || []).map((p) => '<a href="/api/msgphoto?p=' + encodeURIComponent(p) + '" data-view="Picture">' +
    '<img src="/api/msgphoto?p=' + encodeURIComponent(p) + '&t=1" alt="Picture"></a>').join("");
  return '<div class="bubble' + (mine ? " mine" : "") + '"><div class="who">' + esc(who) + " · " + esc(fmtDT(m.at)) + "</div>" +
    (m.text ? "<div>" + esc(m.text) + "</div>" : "") + (pics ? '<div class="thumbs">' + pics + "</div>" : "") + "</div>";
}

screen("msgs", {
  draw(main, route, token) {
    head("Messages", true);
    main.innerHTML = '<div id="thread" class="bubbles" aria-live="polite">Loading…</div>';
    const bar = document.createElement("form");
    bar.className = "compose";
    bar.innerHTML = '<div class="row"><label for="mtext" class="sr" hidden>Message</label>' +
      '<textarea id="mtext" maxlength="2000" rows="1" aria-label="Message" placeholder="Write a message"></textarea>' +
      '<span id="mcam"></span><button class="main" id="msend">Send</button></div><div class="row" id="mpics"></div>';
    main.append(bar);
    const text = $("mtext");
    text.value = msgDraft;
    const picker = photoPicker($("mpics"), { max: 6, tooMany: "Up to 6 pictures in one message.", compact: true });
    $("mcam").append(picker.button);
    picker.button.textContent = "📷";
    onInput((e) => { if (e.target === text) msgDraft = text.value; });
    let shown = { n: -1, last: "" };
    async function load() {
      try {
        const a = await api("/api/msgs?read=1");
        if (!stillOn(token)) return;
        ME.unread = 0;
        const msgs = Array.isArray(a.msgs) ? a.msgs : [];
        const last = msgs.length ? msgs[msgs.length - 1].id : "";
        if (msgs.length === shown.n && last === shown.last) return;
        shown = { n: msgs.length, last };
        const t = $("thread");
        t.innerHTML = msgs.length ? msgs.map(bubbleHTML).join("")
          : '<div class="card">Send us a message - a question, a detail about a job, a picture. We answer during business hours.</div>';
        window.scrollTo(0, document.body.scrollHeight);
      } catch (err) {
        if (stillOn(token) && shown.n < 0) $("thread").innerHTML = errorBox(err.message);
      }
    }
    bar.addEventListener("submit", async (e) => {
      e.preventDefault();
      const body = text.value.trim();
      const photos = picker.ids();
      if (picker.busy()) {
        toast("The pictures are still sending - one moment.");
        return;
      }
      if (!body && !photos.length) return;
      const send = $("msend");
      send.disabled = true;
      try {
        await api("/api/msgs", { id: newId(), text: body, photos });
        msgDraft = "";
        text.value = "";
        picker.clear();
        await load();
      } catch (err) {
        toast(err.message);
      } finally {
        send.disabled = false;
      }
    });
    load();
    every(8000, () => { if (document.visibilityState === "visible") load(); });
  },
});
