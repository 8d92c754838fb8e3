// Web scripts joined from ordered parts, for node: a list file names the parts (one file name a line,
// relative to the list's folder; "#" starts a comment), and the joined text puts a comment line naming
// each part before it, so an error's line leads back to its part. The build joins them the same way
// (webapp-stage.cmake); pages load the built file.
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

function partsOf(listFile) {
  const dir = path.dirname(listFile);
  return fs.readFileSync(listFile, "utf8").split("\n")
    .map((line) => line.replace(/#.*/, "").trim())
    .filter((line) => line !== "")
    .map((name) => path.join(dir, name));
}

function joinParts(listFile) {
  return partsOf(listFile).map((p) => "// ---- " + path.basename(p) + " ----\n" + fs.readFileSync(p, "utf8") + "\n").join("");
}

// A web script's text as the build serves it: joined from the parts.list in the folder named after
// it, when there is one, else the file itself.
function servedText(file) {
  const list = path.join(path.dirname(file), path.basename(file, ".js"), "parts.list");
  return fs.existsSync(list) ? joinParts(list) : fs.readFileSync(file, "utf8");
}

// Runs the joined script in the global scope, the way a page runs it (no `module` there), under
// the name it is served as.
function runParts(listFile, servedName) {
  vm.runInThisContext(joinParts(listFile), { filename: servedName });
}

if (typeof module !== "undefined") module.exports = { partsOf, joinParts, servedText, runParts };
