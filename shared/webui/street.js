// A street address written one way, so two spellings of one street compare equal. One copy for
// the key shop (its customer locations) and the phone (its duplicate check of a new customer).

const STREET_WORDS = {
  street: "st", avenue: "ave", av: "ave", road: "rd", drive: "dr", boulevard: "blvd", lane: "ln", court: "ct",
  place: "pl", parkway: "pkwy", highway: "hwy", circle: "cir", trail: "trl", terrace: "ter", square: "sq",
  north: "n", south: "s", east: "e", west: "w", northeast: "ne", northwest: "nw", southeast: "se", southwest: "sw",
  suite: "ste", apartment: "apt", building: "bldg", fm: "fm", farm: "fm",
};

// "12 North Main Street" and "12 N. Main St." give "12 n main st".
function streetKey(addr) {
  return (typeof addr === "string" ? addr : typeof addr === "number" ? String(addr) : "")
    .toLowerCase()
    .replace(/[.,#]/g, " ")
    .split(/\s+/)
    .filter(Boolean)
    .map((w) => (Object.prototype.hasOwnProperty.call(STREET_WORDS, w) ? STREET_WORDS[w] : w))
    .join(" ");
}

if (typeof module !== "undefined") module.exports = { streetKey };
