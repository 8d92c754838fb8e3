// The mark of a work order whose site has test keys: where the keys are now.

function testKeysMark(sys) {
  const tk = sys && sys.testKeys && typeof sys.testKeys === "object" ? sys.testKeys : null;
  if (!tk) return "";
  const out = tk.out && typeof tk.out === "object" ? tk.out : null;
  if (out) return "\u{1F511} test keys out to " + (typeof out.tech === "string" ? out.tech.trim() : "");
  return tk.has === true ? "\u{1F511} test keys in the key shop" : "";
}

if (typeof module !== "undefined") module.exports = { testKeysMark };
