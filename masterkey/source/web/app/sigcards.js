// The Signature cards tab: the open system's signature card, which is its holder's (the system it
// expands, or the master whose keys a job site uses): whether one is needed, who may ask for
// duplicate keys, the date, the registration number and notes. Changes go on the holder's card
// and are copied onto the expansions that share it.

// The expansions sharing the holder's card (the holder not among them).
const sigPhases = (h) => data.systems.filter((o) => liveSys(o) && o !== h && o.expands && cardHolder(o, data.systems) === h && !o.keySys);

function sigShareHTML(s, h) {
  const lines = [];
  const phases = [h].concat(sigPhases(h)).filter((o) => o !== s);
  if (phases.length && (s.expands || sigPhases(h).length) && !s.keySys) {
    lines.push("\u{1F517} <b>One signature card for every phase</b> - " + esc(phases.map((o) => siteName(o)).join(", ")) +
      " share the same Registration # and address, so they use the same signature card(s). A change here changes it for all of them.");
  }
  const sites = sitesOf(h, data.systems);
  if (sites.length) {
    lines.push("\u{1F517} <b>Shared signature card</b> - " + (s !== h
      ? 'this is the card of <a href="#" data-open-system="' + attr(h.id) + '">' + esc(siteName(h)) + "</a>, used by every job site on its master key system"
      : "every job site on this master key system (" + esc(sites.map((o) => siteName(o)).join(", ")) + ") uses this card") +
      ". The authorized names, date, notes and pictures below are the same at every location; the contact above is this location's own.");
  }
  return lines.map((l) => '<p class="note sigshare">' + l + "</p>").join("");
}

const NEW_PHONES = () => ["Office", "Mobile", "After hours"].map((type) => ({ type, num: "" }));
const CONTACT_FIELDS = [["name", "Contact name"], ["addr1", "Street address"], ["addr2", "Address line 2"], ["city", "City"], ["state", "State"], ["zip", "ZIP"]];

// The location's own contact: its fields, its phones (after the second removable) and e-mail.
function sigContactHTML(s, off) {
  const c = sysContact(s);
  const phones = Array.isArray(c.phones) && c.phones.length ? c.phones : NEW_PHONES();
  return '<section class="card" id="sigContact"><h3>Customer contact</h3><div class="row">' + CONTACT_FIELDS.map(([k, label]) => '<label class="field">' + esc(label) +
    ' <input data-sc="' + k + '" value="' + attr(str(c[k])) + '"' + (k === "state" ? ' size="3" maxlength="2"' : "") + off + "></label>").join("") + "</div>" +
    phones.map((p, i) => '<div class="row"><select data-sc-type="' + i + '" aria-label="Phone type"' + off + ">" + WCR.PHONE_TYPES.concat(WCR.PHONE_TYPES.includes(str(p && p.type)) || !str(p && p.type) ? [] : [str(p.type)])
      .map((ty) => "<option" + (ty === str(p && p.type) ? " selected" : "") + ">" + esc(ty) + "</option>").join("") + '</select> <input data-sc-num="' + i + '" aria-label="Phone number" value="' +
      attr(str(p && p.num)) + '"' + off + ">" + (i >= 2 ? ' <button type="button" class="btn small" data-sc-del="' + i + '"' + off + ">Remove</button>" : "") + "</div>").join("") +
    '<button type="button" class="btn small" id="scAddPhone"' + off + '>+ Add phone</button><div class="row"><label class="field">Email <input data-sc="email" size="30" value="' +
    attr(str(c.email)) + '"' + off + "></label></div></section>";
}

function bindSigContact(main, s) {
  const c = () => {
    const ct = contactOf(s);
    if (!Array.isArray(ct.phones) || !ct.phones.length) ct.phones = NEW_PHONES();
    return ct;
  };
  // Saved on this record and copied to the other systems at its location.
  const changed = (redraw) => {
    touch(s);
    shareDetails(s);
    if (redraw) render();
  };
  $$("[data-sc]", main).forEach((el) => el.addEventListener("change", () => {
    c()[el.dataset.sc] = el.dataset.sc === "state" ? el.value.trim().toUpperCase() : el.value.trim();
    changed(false);
  }));
  $$("[data-sc-type]", main).forEach((el) => el.addEventListener("change", () => {
    c().phones[Number(el.dataset.scType)].type = el.value;
    changed(false);
  }));
  $$("[data-sc-num]", main).forEach((el) => el.addEventListener("change", () => {
    // Written in place: a redraw here would take the field the person went on to.
    el.value = c().phones[Number(el.dataset.scNum)].num = fmtPhone(el.value);
    changed(false);
  }));
  $$("[data-sc-del]", main).forEach((b) => b.addEventListener("click", () => {
    c().phones.splice(Number(b.dataset.scDel), 1);
    changed(true);
  }));
  $("#scAddPhone", main)?.addEventListener("click", () => {
    c().phones.push({ type: "Other", num: "" });
    changed(true);
  });
}

function sigCardsHTML(s, h) {
  const card = h.sigCard || {};
  const shared = sitesOf(h, data.systems).length > 0;
  const need = card.notRequired !== true;
  const off = canChange("sigcards") ? "" : " disabled";
  return '<div id="sigCards"><h2>' + esc((str(s.customer).trim() || "Untitled") + " \u2014 signature card") + "</h2>" +
    "<p class=\"note\">Picture of the customer's signed authorization card. Only the people listed may request duplicate keys.</p>" + sigContactHTML(s, off) + sigShareHTML(s, h) +
    '<section class="card"><label class="check"><input type="checkbox" id="sigNeed"' + (need ? " checked" : "") + off + '> Requires a signature card</label>' +
    '<p class="note">Unticking removes the "No signature card on file" warnings for this customer in all programs' + (shared ? " (shared by every job site on this master key system)" : "") + ".</p>" +
    (need ? "" : "<p><b>No signature card required</b> - this isn't a restricted system, so no signature card warnings are shown for this customer.</p>") +
    '<label class="field">Authorized to request duplicate keys (one name per line)<br><textarea id="sigNames" rows="5" cols="40"' + off + ">" + esc(str(card.authorized)) + "</textarea></label>" +
    '<div class="row"><label class="field">Card signed / dated <input type="date" id="sigDate" value="' + attr(str(card.date)) + '"' + off + "></label>" +
    '<label class="field">Registration # <input id="sigRegNo" size="12" value="' + attr(str(s.regNo)) + '"' + off + "></label></div>" +
    '<label class="field">Notes<br><textarea id="sigNotes" rows="3" cols="60"' + off + ">" + esc(str(card.notes)) + "</textarea></label>" +
    '<div class="row"><button type="button" class="btn" id="sigPrint">Print card</button></div></section></div>';
}

// The holder's card changed: stamped, its expansions' copies refreshed, saved.
function sigChanged(h) {
  touch(h);
  for (const o of sigPhases(h)) {
    copyCardOnto(o, h);
    touch(o);
  }
  save();
}

function bindSigCards(main, s, h) {
  const card = () => (h.sigCard && typeof h.sigCard === "object" ? h.sigCard : (h.sigCard = {}));
  $("#sigNeed", main)?.addEventListener("change", (ev) => {
    if (ev.target.checked) delete card().notRequired;
    else card().notRequired = true;
    sigChanged(h);
    render();
  });
  for (const [id, key] of [["sigNames", "authorized"], ["sigDate", "date"], ["sigNotes", "notes"]]) {
    $("#" + id, main)?.addEventListener("change", (ev) => {
      card()[key] = ev.target.value;
      sigChanged(h);
    });
  }
  $("#sigRegNo", main)?.addEventListener("change", (ev) => {
    regNoTyped(s, ev.target.value);
    save();
    render();
  });
  $("#sigPrint", main)?.addEventListener("click", () => window.print());
}

SCREENS.sigcards = {
  draw(main) {
    const s = sysById(data.currentId);
    if (!s) {
      main.innerHTML = NO_SYSTEM_HTML;
      return;
    }
    if (takeCardNo(s)) {
      touch(s);
      save();
    }
    const h = cardHolder(s, data.systems);
    main.innerHTML = sigCardsHTML(s, h);
    bindSigCards(main, s, h);
    bindSigContact(main, s);
    drawSigMedia(main, s, h);
  },
};
