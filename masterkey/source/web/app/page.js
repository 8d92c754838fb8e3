// Page-wide behaviours of every screen: quantity boxes and the clear mark of search boxes.

// Quantity boxes (class "qty"): focus moves the value into the placeholder so typing replaces it;
// leaving the box empty brings the old value back, and tells the form when the user had typed.
function bindQtyBox(box) {
  if (box.dataset.qtyBound) return;
  box.dataset.qtyBound = "1";
  let old = "", typed = false;
  box.addEventListener("focus", () => {
    old = box.value;
    typed = false;
    if (old !== "") {
      box.placeholder = old;
      box.value = "";
    }
  });
  box.addEventListener("input", () => (typed = true));
  box.addEventListener("blur", () => {
    if (box.value !== "") return;
    box.value = old;
    if (typed) box.dispatchEvent(new Event("change", { bubbles: true }));
  });
}

function isClearable(box) {
  if (box.disabled || box.readOnly) return false;
  if (box.type === "search") return true;
  if (box.type !== "text" && box.type !== "") return false;
  const ph = (box.getAttribute("placeholder") || "").toLowerCase();
  return /search|find|filter/.test(ph) || ph.includes("🔍");
}

function markClear(box) {
  box.classList.toggle("hastext", box.value !== "");
}

// A click within the rightmost 34 pixels of a search box that holds text empties it and lets its
// screen react as if the user had deleted the text.
function bindClearBox(box) {
  if (box.dataset.clearBound) return;
  box.dataset.clearBound = "1";
  box.classList.add("clearable");
  markClear(box);
  box.addEventListener("input", () => markClear(box));
  box.addEventListener("mousedown", (ev) => {
    if (box.value === "") return;
    const r = box.getBoundingClientRect();
    if (ev.clientX < r.right - 34) return;
    ev.preventDefault();
    box.value = "";
    markClear(box);
    for (const t of ["input", "keyup", "search", "change"]) {
      box.dispatchEvent(t === "keyup" ? new KeyboardEvent("keyup", { bubbles: true }) : new Event(t, { bubbles: true }));
    }
    const again = box.id ? document.getElementById(box.id) : box;
    (again || box).focus();
  });
}

function bindPageBoxes(root) {
  $$("input.qty", root).forEach(bindQtyBox);
  $$("input", root).forEach((b) => isClearable(b) && bindClearBox(b));
}
