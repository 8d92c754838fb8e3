// Phone numbers as the desk writes them, "(xxx)xxx-xxxx" with " x" and the extension, and every
// phone field of a page rewritten that way when it is left, before the field's own change handling
// sees it, so what is saved is already in that form.

// The number written out: the text trimmed; an extension at its end ("x", "ext", "ext." or
// "extension", then digits) split off; with a letter in the rest, or other than 10 digits (11
// starting with 1), the trimmed text as it was.
function fmtPhone(v) {
  const text = String(v === null || v === undefined ? "" : v).trim();
  const m = /^(.*?)\s*(?:x|ext\.?|extension)\s*(\d+)$/i.exec(text);
  const rest = m ? m[1] : text;
  if (/[a-z]/i.test(rest)) return text;
  let d = rest.replace(/\D/g, "");
  if (d.length === 11 && d[0] === "1") d = d.slice(1);
  if (d.length !== 10) return text;
  return "(" + d.slice(0, 3) + ")" + d.slice(3, 6) + "-" + d.slice(6) + (m ? " x" + m[2] : "");
}

// A phone field: a tel input, or a text input named, labelled or keyed as a phone.
function isPhoneField(el) {
  if (!el || el.tagName !== "INPUT" || (el.type !== "tel" && el.type !== "text" && el.type !== "")) return false;
  if (el.type === "tel" || el.dataset.phone !== undefined) return true;
  const names = [el.id, el.name, el.getAttribute("aria-label"), ...Object.values(el.dataset)].map((x) => String(x || ""));
  return names.some((x) => /phone/i.test(x)) || el.dataset.scNum !== undefined;
}

// Rewrites a phone field as it is left: the change event is caught on its way down, the value set
// and an input event sent, so the screen's own handlers see the written-out number.
function watchPhoneFields(doc) {
  doc.addEventListener("change", (e) => {
    const el = e.target;
    if (!isPhoneField(el)) return;
    const f = fmtPhone(el.value);
    if (f === el.value) return;
    el.value = f;
    el.dispatchEvent(new Event("input", { bubbles: true }));
  }, true);
}

if (typeof module !== "undefined") module.exports = { fmtPhone, isPhoneField, watchPhoneFields };
