// The copies saved on the phone: every read of a screen's data is kept, and shown again (with the
// bar naming its moment) while the office can't be reached; key changes made meanwhile wait in
// order and go when the server answers again.

const OFFLINE = { on: false, asOf: 0 };

function setOffline(on) {
  if (OFFLINE.on === on) return;
  OFFLINE.on = on;
  if (!on) OFFLINE.asOf = 0;
  drawBar();
}

function drawBar() {
  const text = barText({ offline: OFFLINE.on, asOf: OFFLINE.asOf, waiting: KEYQ.waiting(), shop: SHOP });
  let bar = $("offbar");
  if (!text) {
    if (bar) bar.hidden = true;
    return;
  }
  if (!bar) {
    bar = document.createElement("div");
    bar.id = "offbar";
    bar.className = "bar";
    bar.setAttribute("role", "status");
    $("top").after(bar);
  }
  bar.textContent = text;
  bar.hidden = false;
}

// A GET that keeps its answer on the phone and falls back to the kept one when the server is down.
async function getC(url) {
  try {
    const answer = await api(url);
    lsWrite("wcp:c:" + url, { at: Date.now(), j: answer });
    return answer;
  } catch (err) {
    if (!err.down) throw err;
    const saved = lsRead("wcp:c:" + url);
    if (!saved || typeof saved !== "object" || !("j" in saved)) throw err;
    OFFLINE.asOf = saved.at;
    drawBar();
    return Object.assign({}, saved.j, { _saved: saved.at });
  }
}

const KEYQ = keyQueue({
  read: lsRead,
  write: lsWrite,
  post: (path, body) => api(path, body),
  later: (ms, fn) => setTimeout(fn, ms),
  newId,
  nowISO: () => new Date().toISOString(),
  shop: () => SHOP,
});

async function kSend(path, body, label) {
  const out = await KEYQ.send(path, body, label);
  drawBar();
  return out;
}

async function kqFlush() {
  const r = await KEYQ.flush();
  if (!r.ran) return;
  drawBar();
  for (const text of flushTexts(r.sent, r.bad, SHOP)) toast(text);
  if ((r.sent || r.bad) && routeParts()[0] === "keys") showRoute();
}

// While changes wait: every 20 seconds, and 1.5 seconds after the browser is online again.
setInterval(() => { if (KEYQ.waiting()) kqFlush(); }, 20000);
window.addEventListener("online", () => setTimeout(kqFlush, 1500));
