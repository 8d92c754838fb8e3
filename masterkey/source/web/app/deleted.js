// The Deleted customers card of Settings: what the daily backups still hold of key systems that
// are no longer on file, and bringing one back.

ui.deleted = { list: null, busy: false, error: "" };

function deletedCardHTML() {
  const st = ui.deleted;
  let body = "";
  if (st.error) body = '<div class="msg bad" id="delErr">' + esc(st.error) + "</div>";
  else if (st.list && !st.list.length) body = '<p id="delNone">No deleted customers in the backups.</p>';
  else if (st.list) {
    body = '<div class="scroll"><table class="list" id="delList"><thead><tr><th>Customer</th><th>Reg #</th><th>Bill to</th><th>Keys</th>' +
      "<th>Doors</th><th>Key records</th><th>Backup of</th><th></th></tr></thead><tbody>" +
      st.list.map((d, i) => "<tr><td>" + esc(d.customer || "(no name)") + (d.site ? " - " + esc(d.site) : "") + "</td><td>" +
        esc(d.regNo) + "</td><td>" + esc(d.billTo) + "</td><td>" + esc(d.keys < 0 ? d.keyCount : d.keys) + "</td><td>" +
        esc(d.doors) + "</td><td>" + esc(d.records) + "</td><td>" + esc(d.day) + '</td><td><button type="button" class="btn small" data-restore="' +
        i + '"' + (canChange("systems") ? "" : " disabled") + ">↩ Bring back</button></td></tr>").join("") +
      "</tbody></table></div>";
  }
  return '<section class="card" id="deletedCard"><h3>↩ Deleted customers</h3>' +
    '<p class="note">A customer or key system deleted in the last 30 days can be brought back from the daily backup (the copy saved the day it was last changed or deleted).</p>' +
    '<button type="button" class="btn" id="delLook"' + (st.busy ? " disabled" : "") + ">" +
    (st.busy ? "Looking…" : st.list ? "↻ Look again" : "🔍 Look for deleted customers") + "</button>" + body + "</section>";
}

function bindDeletedCard(root) {
  const look = $("#delLook", root);
  if (look) look.addEventListener("click", lookForDeleted);
  $$("[data-restore]", root).forEach((b) => b.addEventListener("click", () => bringBack(ui.deleted.list[+b.dataset.restore])));
}

async function lookForDeleted() {
  const st = ui.deleted;
  st.busy = true;
  st.error = "";
  render();
  try {
    const res = await api("/api/deleted");
    const j = await answerJSON(res);
    if (!res.ok || !j || !Array.isArray(j.list)) st.error = (j && j.error) || "not read";
    else {
      await countGeneratedKeys(j.list);
      st.list = j.list;
    }
  } catch (e) {
    st.error = "not read";
  }
  st.busy = false;
  render();
}

// The list marks a generated system's keys only as generated (keys -1): the engine rebuilds them
// from its backup copy, counted as the look-up counts them.
async function countGeneratedKeys(list) {
  await Promise.all(list.filter((d) => d.keys < 0).map(async (d) => {
    d.keyCount = "";
    try {
      const got = await deletedCopies(d.id);
      const rec = got.copies && got.copies.length ? copyRecord(got.copies[0]) : null;
      if (rec) d.keyCount = keysColumns(rec, specsNow()).keys;
    } catch (e) {
      // Left blank: the row can still be brought back.
    }
  }));
}

// Every backup copy of one system, newest first ({copies}), or {error} with the sentence to show.
async function deletedCopies(id) {
  const res = await api("/api/deleted?id=" + encodeURIComponent(id));
  const j = await answerJSON(res);
  if (!res.ok || !j || !Array.isArray(j.copies)) return { error: (j && j.error) || "The backups could not be read." };
  return { copies: j.copies };
}

// The record a backup copy holds (its data may come as JSON text); null when it doesn't read.
function copyRecord(c) {
  let rec = c && c.data;
  if (typeof rec === "string") {
    try {
      rec = JSON.parse(rec);
    } catch (e) {
      rec = null;
    }
  }
  return rec && typeof rec === "object" ? rec : null;
}

async function bringBack(d) {
  if (!d) return;
  if (!confirm("Bring back " + (d.customer || "this customer") + " from the backup of " + d.day + "?")) return;
  let copies;
  try {
    const got = await deletedCopies(d.id);
    if (got.error) return toast(esc(got.error), true);
    copies = got.copies;
  } catch (e) {
    return toast("The backups could not be read.", true);
  }
  let sys = sysById(d.id);
  if (!sys) {
    if (!copies.length) return toast("No backup copy of that customer was found (backups are kept 30 days).", true);
    const copy = copyRecord(copies[0]);
    if (!copy || copy.id !== d.id) return toast("The backups could not be read.", true);
    const now = new Date().toISOString();
    copy.restored = { at: now, from: copies[0].day };
    copy.updated = now;
    // Saved as a new record (empty revision): a system made with this id meanwhile clashes
    // instead of being overwritten.
    delete store.revs[d.id];
    delete store.saved[d.id];
    data.systems.push(copy);
    sys = copy;
  }
  ui.deleted.list = (ui.deleted.list || []).filter((x) => x !== d);
  const movedKeys = data.systems.some((s) => s && s.btFrom && s.btFrom.from === d.id);
  toast("↩ " + esc(sys.customer || "a system") + " is back." +
    (movedKeys ? " Its keys are on a Bill To company - click ↩ Move them back in the yellow box." : ""));
  openSystem(d.id);
  save();
}
