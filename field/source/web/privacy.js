// The phone app's privacy policy on About, filled with the shop's name and e-mail.
var RvPrivacy = (function () {
  "use strict";

  var EFFECTIVE = "January 1, 2026";

  // [heading, text] pairs; shop and mail are the shop's name and e-mail (or stand-ins).
  function sections(shop, mail) {
    return [
      ["Who we are", "This app is provided by " + shop + " for its own field technicians. It is part of the shop's Tessary software. Questions about this policy: " + mail + "."],
      ["What the app handles", "Work orders, customer names, addresses and contacts, key systems and key records, door surveys, photos, invoices, payments marked in the field, receipts, time-clock punches and the notes you type. It is used only to do the shop's work."],
      ["Where it is kept", "Everything is kept on the shop's own office computer. The app talks only to that computer, over the shop's network or its private Tailscale network. Nothing is sent to us as the app's publisher or to any cloud service of ours."],
      ["What stays on this phone", "A copy of your work data (without key bittings) so the app opens with no signal, and changes made with no signal until they reach the office. Signing out removes the copy; changes still waiting stay until they are sent."],
      ["App lock and your PIN", "The app locks when it has been put away for a while. Your PIN is never kept on the phone in the clear: only a salted, one-way hash of it, so the phone can check it with no signal."],
      ["Face ID and fingerprints", "If you turn on Face ID or fingerprint unlock, your face or fingerprint is checked by the phone itself and never leaves it. The office computer keeps only a public key that proves the unlock came from this phone."],
      ["Camera and photos", "The app uses the camera and your photos only when you tap to add a picture to a work order, survey or receipt. Pictures go only to the office computer."],
      ["Notifications", "With your permission the app shows a notification when the office gives or offers you work while the app is in the background. Nothing about you is sent to a notification service."],
      ["Location and maps", "The app does not track where you are. Addresses open in your phone's map app or in Google Maps, and maps inside the app come from OpenStreetMap or, when the shop chose it, Google Maps; those services receive the addresses or places shown."],
      ["No advertising or tracking", "The app has no advertising, no analytics and no trackers, and it does not sell or share your data."],
      ["Who can see the data", "People at " + shop + " who work with it in the office software, and you. The shop decides who has access."],
      ["How long it is kept", "The shop keeps its records as long as it needs them for its work and the law. Ask the office (" + mail + ") about your own data."],
    ];
  }

  // The policy as a card of headed paragraphs; el(tag, cls, text) makes nodes with text only.
  function card(el, brand) {
    var shop = (brand && brand.company) || "the shop", mail = (brand && brand.email) || "the office";
    var box = el("div", "card");
    box.id = "privacy";
    box.appendChild(el("h2", "", "Privacy policy"));
    box.appendChild(el("p", "muted", "Effective " + EFFECTIVE));
    sections(shop, mail).forEach(function (s) {
      box.appendChild(el("h3", "", s[0]));
      box.appendChild(el("p", "", s[1]));
    });
    return box;
  }

  return { sections: sections, card: card };
})();
if (typeof module !== "undefined") module.exports = RvPrivacy;
