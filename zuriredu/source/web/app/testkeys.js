// The mark of a work order whose site has test keys: where the keys are now. The rules of what
// counts as kept and as signed out are the shared test keys script's.

function testKeysMark(sys) {
  const tk = typeof WTK !== "undefined" ? WTK : require("../../../../shared/webui/testkeys.js");
  const { has, out } = tk.state(sys);
  if (!has) return "";
  if (out) return "\u{1F511} out: " + (typeof out.tech === "string" ? out.tech.trim() : "");
  return "\u{1F511} test keys";
}

if (typeof module !== "undefined") module.exports = { testKeysMark };
