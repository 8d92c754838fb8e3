// The Signature cards tab's pictures and documents: the card holder's front and back pictures and
// further cards, each picture scaled and stored as a JPEG before its slot takes it, and the
// documents kept with the open system. A stored file is only given up once the record no longer
// names it.

// What is under way or went wrong, kept across redraws: per picture slot a line, and the last
// document upload's lines.
const sigMedia = { busy: {}, slotMsg: {}, docMsgs: [], docType: "Other", docDesc: "" };
const NO_SERVER_PICTURES = "Run TessaryBitwell to store signature card pictures.";
const NO_SERVER_DOCS = "Run TessaryBitwell to attach documents.";

const imageURL = (id) => "/api/image?id=" + encodeURIComponent(id);
const docURL = (d, download) => "/api/doc?id=" + encodeURIComponent(str(d.id)) + "&ext=" + encodeURIComponent(str(d.ext)) +
  "&name=" + encodeURIComponent(str(d.name)) + (download ? "&download=1" : "");

// The picture drawn on white, its longer side at most the stored size, as a JPEG: {blob} or
// {error}.
async function sigScaled(file) {
  let img;
  try {
    img = await createImageBitmap(file);
  } catch (e) {
    return { error: "That file could not be opened as a picture. Use a JPEG or PNG (iPhone HEIC photos: export as JPEG first)." };
  }
  const { w, h } = pictureSize(img.width, img.height);
  const c = onWhite(img, w, h);
  img.close();
  const blob = await new Promise((ok) => c.toBlob(ok, "image/jpeg", PICTURE_QUALITY));
  return blob ? { blob } : { error: "Could not convert the picture." };
}

// A picture for `slot` of the holder's card: stored, put in its slot, the holder saved, and only
// then the picture it replaced deleted.
async function sigStorePicture(h, slot, file) {
  if (!file || sigMedia.busy[slot]) return;
  const say = (text) => {
    sigMedia.slotMsg[slot] = text;
    render();
  };
  sigMedia.busy[slot] = true;
  say("Saving picture\u2026");
  try {
    const got = await sigScaled(file);
    if (got.error) return say(got.error);
    const id = pictureId(h.id, uid(), slot);
    let res;
    try {
      res = await api(imageURL(id), { method: "PUT", body: got.blob, type: "image/jpeg" });
    } catch (e) {
      return say("The picture was not stored: Tessary Bitwell did not answer.");
    }
    if (!res.ok) return say(await answerError(res));
    const card = h.sigCard && typeof h.sigCard === "object" ? h.sigCard : (h.sigCard = {});
    const put = putPicture(card, slot, id, new Date().toISOString());
    if (!put) {
      await api(imageURL(id), { method: "DELETE" }).catch(() => null);
      return say("That signature card was removed.");
    }
    if (!(await sigSaveHolder(h))) return say("The picture is stored, but the card couldn't be saved - the old picture is kept.");
    say("");
    if (put.old) await sigDropBlob(imageURL(put.old), "picture");
  } finally {
    delete sigMedia.busy[slot];
  }
}

// The holder's change written now (its expansions' copies follow with the next save): true once
// the program holds it.
async function sigSaveHolder(h) {
  touch(h);
  for (const o of sigPhases(h)) {
    copyCardOnto(o, h);
    touch(o);
  }
  const ok = await saveSystemNow(h);
  if (sigPhases(h).length) save();
  return ok;
}

// A file the record no longer names; a failure is said, the record stays as saved.
async function sigDropBlob(url, what) {
  let res = null;
  try {
    res = await api(url, { method: "DELETE" });
  } catch (e) {
    res = null;
  }
  if (!res || !res.ok) toast("The old " + what + " file couldn't be deleted: " + esc(res ? await answerError(res) : "Tessary Bitwell did not answer"), true);
}

async function sigRemovePicture(h, slot, word) {
  const got = slotBox(h.sigCard || {}, slot);
  if (!got || !got.box[got.side]) return;
  if (!confirm("Remove the " + word + " picture of this signature card?")) return;
  const old = got.box[got.side];
  delete got.box[got.side];
  delete got.box[got.side + "At"];
  if (await sigSaveHolder(h)) await sigDropBlob(imageURL(old), "picture");
  render();
}

async function sigRemoveCard(h, i) {
  const more = h.sigCard.more;
  const pics = cardPictures(more[i]);
  if (pics.length && !confirm("Remove signature card " + (i + 2) + " and its pictures?")) return;
  more.splice(i, 1);
  if (!more.length) delete h.sigCard.more;
  if (await sigSaveHolder(h)) for (const id of pics) await sigDropBlob(imageURL(id), "picture");
  render();
}

function sigSide(h, slot, box, side, off) {
  const word = side === "front" ? "front" : "back";
  const id = str(box[side]);
  const file = el("input", { type: "file", accept: "image/*", hidden: true, "data-pic-file": slot });
  file.addEventListener("change", () => sigStorePicture(h, slot, file.files[0]));
  const drop = el("div", { class: "sigdrop", "data-pic-drop": slot }, hasServer ? "Drag a picture of the " + word + " here, or click Upload picture" : NO_SERVER_PICTURES);
  if (hasServer && !off) {
    drop.addEventListener("click", () => file.click());
    drop.addEventListener("dragover", (ev) => ev.preventDefault());
    drop.addEventListener("drop", (ev) => {
      ev.preventDefault();
      sigStorePicture(h, slot, ev.dataTransfer.files[0]);
    });
  }
  const btn = (text, fn, more) => el("button", Object.assign({ type: "button", class: "btn small", disabled: off || !hasServer || undefined, onclick: fn }, more || {}), text);
  return el("div", { class: "sigside", "data-pic": slot },
    el("h4", {}, side === "front" ? "Front" : "Back"),
    id ? el("img", { class: "sigpic", src: imageURL(id), alt: "Signature card " + word }) : null,
    el("div", { class: "row" }, btn(id ? "Replace picture" : "Upload picture", () => file.click(), { "data-pic-up": slot }),
      id ? el("a", { class: "btn small", href: imageURL(id), target: "_blank", rel: "noopener" }, "Full size") : null,
      id ? btn("Remove", () => sigRemovePicture(h, slot, word), { "data-pic-del": slot }) : null),
    drop, file,
    box[side + "At"] ? el("p", { class: "note" }, "Added " + new Date(box[side + "At"]).toLocaleString()) : null,
    sigMedia.slotMsg[slot] ? el("p", { class: "note sigmsg", role: "status" }, sigMedia.slotMsg[slot]) : null);
}

function sigPictures(h, off) {
  const card = h.sigCard && typeof h.sigCard === "object" ? h.sigCard : {};
  const more = Array.isArray(card.more) ? card.more : [];
  const cards = [el("div", { class: "sigcard", "data-card": "0" }, more.length ? el("h3", {}, "Signature card 1") : null,
    el("div", { class: "row" }, sigSide(h, "front", card, "front", off), sigSide(h, "back", card, "back", off)))];
  more.forEach((m, i) => {
    if (!m || typeof m !== "object") return;
    const label = el("input", { size: 50, value: str(m.label), disabled: off || undefined, "aria-label": "What this card is for",
      placeholder: "What this card is for (optional) - e.g. 2nd building, new manager" });
    label.addEventListener("change", () => {
      m.label = label.value.trim();
      sigChanged(h);
    });
    cards.push(el("div", { class: "sigcard", "data-card": String(i + 1) }, el("h3", {}, "Signature card " + (i + 2)), label,
      el("button", { type: "button", class: "btn small", disabled: off || undefined, onclick: () => sigRemoveCard(h, i) }, "Remove card " + (i + 2)),
      el("div", { class: "row" }, sigSide(h, "m" + i + ".front", m, "front", off), sigSide(h, "m" + i + ".back", m, "back", off))));
  });
  const add = el("button", { type: "button", class: "btn", id: "sigAddCard", disabled: off || undefined, onclick: () => {
    const c = h.sigCard && typeof h.sigCard === "object" ? h.sigCard : (h.sigCard = {});
    c.more = (Array.isArray(c.more) ? c.more : []).concat([{}]);
    sigChanged(h);
    render();
  } }, "+ Add another signature card");
  const n = 1 + more.length;
  return el("section", { class: "card", id: "sigPictures" }, ...cards, add,
    el("p", { class: "note" }, n > 1 ? n + " signature cards on file for this customer." : "For a customer with more than one signed card."));
}

// Each chosen file checked, then stored and listed on the system; the refused and failed ones are
// said with their reasons.
async function sigAttach(s, files) {
  const lines = [];
  let done = 0;
  sigMedia.docMsgs = [];
  for (const f of Array.from(files || [])) {
    const why = WCR.docRefusal(f);
    if (why) {
      lines.push(why);
      continue;
    }
    sigMedia.docMsgs = lines.concat(["Uploading " + f.name + "\u2026"]);
    render();
    const ext = /\.([^./\\]+)$/.exec(f.name)[1].toLowerCase();
    const id = WCR.docId(s.id, uid().replace(/[^a-z0-9]/g, "") + Array.from({ length: 6 }, () => Math.floor(Math.random() * 36).toString(36)).join(""));
    let res = null;
    let err = "";
    try {
      res = await api("/api/doc?id=" + encodeURIComponent(id) + "&ext=" + encodeURIComponent(ext), { method: "PUT", body: f, type: "" });
    } catch (e) {
      err = "Tessary Bitwell did not answer";
    }
    if (res && !res.ok) err = await answerError(res);
    if (err) {
      lines.push(f.name + ": " + err);
      continue;
    }
    s.docs = (Array.isArray(s.docs) ? s.docs : []).concat([{ id, ext, name: f.name, size: f.size, type: sigMedia.docType, desc: sigMedia.docDesc.trim(),
      added: new Date().toISOString() }]);
    done++;
  }
  if (done) {
    touch(s);
    if (!(await saveSystemNow(s))) lines.push("The documents are stored, but the system couldn't be saved - attach them again.");
  }
  sigMedia.docMsgs = (done ? [done + " document" + (done === 1 ? "" : "s") + " attached."] : []).concat(lines);
  render();
}

async function sigRemoveDoc(s, d) {
  if (!confirm("Remove \"" + str(d.name) + "\" from this system? The file will be deleted.")) return;
  s.docs = s.docs.filter((x) => x !== d);
  touch(s);
  if (await saveSystemNow(s)) await sigDropBlob("/api/doc?id=" + encodeURIComponent(str(d.id)) + "&ext=" + encodeURIComponent(str(d.ext)), "document");
  render();
}

function sigDocRow(s, d, off) {
  const types = WCR.DOC_TYPES.includes(str(d.type)) || !str(d.type) ? WCR.DOC_TYPES : WCR.DOC_TYPES.concat([str(d.type)]);
  const type = el("select", { "aria-label": "Type", disabled: off || undefined }, types.map((t) => el("option", { value: t }, t)));
  type.value = str(d.type) || "Other";
  type.addEventListener("change", () => {
    d.type = type.value;
    touch(s);
    save();
  });
  const desc = el("input", { size: 40, value: str(d.desc), "aria-label": "Description", disabled: off || undefined, placeholder: "e.g. Letter allowing John Smith to pick up keys" });
  desc.addEventListener("change", () => {
    d.desc = desc.value.trim();
    touch(s);
    save();
  });
  const shown = opensInBrowser(d.ext);
  return el("tr", { "data-doc": str(d.id) }, el("td", {}, type), el("td", {}, desc),
    el("td", {}, el("a", { href: docURL(d, !shown), target: shown ? "_blank" : undefined, rel: "noopener" }, str(d.name)),
      " " + str(d.ext).toUpperCase() + " \u00b7 " + sizeLabel(d.size)),
    el("td", {}, d.added ? new Date(d.added).toLocaleDateString() : ""),
    el("td", {}, el("a", { class: "btn small", href: docURL(d, false), target: "_blank", rel: "noopener" }, "Open"), " ",
      el("a", { class: "btn small", href: docURL(d, true) }, "Download"), " ",
      el("button", { type: "button", class: "btn small", disabled: off || undefined, onclick: () => sigRemoveDoc(s, d) }, "Remove")));
}

function sigDocuments(s, off) {
  const docs = docsNewestFirst(s.docs);
  const files = el("input", { type: "file", multiple: true, hidden: true, id: "sigDocFiles" });
  files.addEventListener("change", () => sigAttach(s, files.files));
  const type = el("select", { id: "sigDocType", disabled: off || undefined }, WCR.DOC_TYPES.map((t) => el("option", { value: t }, t)));
  type.value = sigMedia.docType;
  type.addEventListener("change", () => (sigMedia.docType = type.value));
  const desc = el("input", { id: "sigDocDesc", size: 40, value: sigMedia.docDesc, disabled: off || undefined });
  desc.addEventListener("input", () => (sigMedia.docDesc = desc.value));
  const drop = el("div", { class: "sigdrop", id: "sigDocDrop" }, "Drag documents here (PDF, Word, pictures, Excel, email)");
  if (!off) {
    drop.addEventListener("dragover", (ev) => ev.preventDefault());
    drop.addEventListener("drop", (ev) => {
      ev.preventDefault();
      sigAttach(s, ev.dataTransfer.files);
    });
  }
  const adding = hasServer
    ? el("div", { class: "sigadd" }, el("label", { class: "field" }, "Document type ", type), el("label", { class: "field" }, "Description (optional) ", desc),
      el("button", { type: "button", class: "btn", id: "sigDocUp", disabled: off || undefined, onclick: () => files.click() }, "Upload document\u2026"), files, drop)
    : el("p", { class: "note" }, NO_SERVER_DOCS);
  return el("section", { class: "card", id: "sigDocs" }, el("h3", {}, "Documents"),
    el("p", { class: "note" }, "Authorization letters, deeds and other paperwork for this system"),
    docs.length ? el("table", { class: "list", id: "sigDocList" }, el("thead", {}, el("tr", {}, ["Type", "Description", "File", "Added", ""].map((t) => el("th", {}, t)))),
      el("tbody", {}, docs.map((d) => sigDocRow(s, d, off)))) : el("p", { class: "note", id: "sigNoDocs" }, "No documents attached yet."),
    adding, sigMedia.docMsgs.length ? el("div", { id: "sigDocMsg", role: "status" }, sigMedia.docMsgs.map((t) => el("p", { class: "note" }, t))) : null);
}

// Under the card on the tab: the holder's pictures, then the open system's documents.
function drawSigMedia(main, s, h) {
  const off = !canChange("sigcards");
  const at = main.querySelector("#sigCards") || main;
  at.append(sigPictures(h, off), sigDocuments(s, off));
}
