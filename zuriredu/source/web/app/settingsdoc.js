// Settings documents that their routes answer as {data, rev} (the vendors file, the price list,
// the costs) are saved with the revision last read: the change is applied to a copy of the loaded
// document, and when the route answers 409 with a newer one the same change is made on that, up
// to three tries, so a change made on another computer in the meantime is kept.
const SETTINGS_DOC_TRIES = 3;

// k: {route, norm(doc), get(), rev(), set(doc, rev), stamp?(doc), done(quiet), failed, again}.
// True when saved; a refusal shows k.failed and the answer's text, three conflicts k.again.
async function saveSettingsDoc(k, change, message, quiet) {
  for (let i = 0; i < SETTINGS_DOC_TRIES; i++) {
    const next = k.norm(JSON.parse(JSON.stringify(k.get() || {})));
    change(next);
    if (k.stamp) k.stamp(next);
    const res = await api(k.route, { method: "PUT", body: { rev: k.rev(), data: next } });
    if (res.ok) {
      const j = await res.json().catch(() => ({}));
      k.set(next, typeof j.rev === "string" ? j.rev : "");
      k.done(quiet);
      if (message) toast(message);
      return true;
    }
    const text = await res.text().catch(() => "");
    let j = null;
    try {
      j = JSON.parse(text);
    } catch (e) {
      /* plain text */
    }
    if (res.status === 409 && j && typeof j.rev === "string" && "data" in j) {
      k.set(k.norm(j.data), j.rev);
      continue;
    }
    toast(k.failed + ((j && typeof j.error === "string" && j.error) || text.trim() || "HTTP " + res.status), "bad");
    return false;
  }
  toast(k.again, "bad");
  return false;
}
