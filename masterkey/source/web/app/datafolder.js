// The Data folder card of Settings and the page that stands in for every screen while the data
// folder can't be reached.

function dataFolderCard() {
  if (!hasServer) return "";
  if (store.database) {
    return '<section class="card" id="dataCard"><h3>Shop database</h3><p>' + esc(store.database) + "</p></section>";
  }
  const shared = store.shared;
  return '<section class="card" id="dataCard"><h3>Data folder</h3>' +
    (shared
      ? "<p>This computer is using the <b>shared folder</b> below. Every computer pointed at the same folder works from the same systems.</p>"
      : "<p>Key systems are saved on <b>this computer only</b>. To share them, make a folder that every key shop computer " +
        "can reach (a shared network folder) and choose it below: move this computer's data there, or use the data another computer put there.</p>") +
    '<div class="field"><label for="dirPath">Folder</label><input type="text" id="dirPath" placeholder="\\\\SERVER\\Share\\Keying" value="' +
    esc(store.dataDir) + '"></div>' +
    '<div class="row"><button type="button" class="btn" data-dirmode="use">Use the data already in this folder</button>' +
    '<button type="button" class="btn" data-dirmode="move">Move this computer\'s data there</button>' +
    (shared ? '<button type="button" class="btn" data-dirmode="local">Stop sharing - use this computer only</button>' : "") +
    "</div>" + '<div class="msg" id="dirMsg"></div>' +
    (store.legacyError ? '<p class="msg bad" id="legacyError">' + esc(store.legacyError) + "</p>" : "") +
    '<p class="note">Every computer needs Tessary Bitwell and this folder set once. When two computers save the same system at the ' +
    "same moment, the second save is stopped and the newer copy is shown.</p></section>";
}

// The Folder field and buttons of the card or of the error page.
function bindDataFolder(root) {
  $$("[data-dirmode]", root).forEach((b) => b.addEventListener("click", () => switchFolder(root, b.dataset.dirmode)));
}

async function switchFolder(root, mode) {
  const box = $("#dirPath", root);
  const msg = $("#dirMsg", root);
  const path = box ? box.value.trim() : "";
  const say = (text, bad) => {
    if (!msg) return;
    msg.textContent = text;
    msg.className = "msg" + (bad ? " bad" : "");
  };
  if (mode !== "local" && !path) return say("Enter a folder first.", true);
  if (mode === "move" && !confirm("Copy this computer's " + data.systems.length + " system(s), specs and signature card pictures into " +
      path + " and use that folder from now on?")) return;
  if (mode === "local" && !confirm("Stop using the shared folder on this computer? It will go back to the systems saved on this computer only (the shared folder is not changed).")) return;
  say("Checking the folder…");
  let res;
  try {
    res = await api("/api/datadir", { method: "POST", body: { path, mode } });
  } catch (e) {
    return say("That folder could not be used.", true);
  }
  if (!res.ok) {
    const j = await answerJSON(res);
    return say((j && j.error) || "That folder could not be used.", true);
  }
  location.reload();
}

function errorPageHTML() {
  const e = store.error || {};
  if (e.moved) {
    return '<div class="errpage" id="errPage"><h2>This shop\'s data moved to the database</h2><p>' + esc(e.moved) + "</p>" +
      "<p>The setup program (<b>TessarySetup</b>, in the Tessary Zuriredu folder) was opened. Choose <b>User computer</b> and type the " +
      "server's name and the code shown on the server, then open this program again.</p></div>";
  }
  if (e.database) {
    return '<div class="errpage" id="errPage"><h2>The shop\'s database can\'t be reached</h2><p>' + esc(e.database) + "</p><ul>" +
      "<li>Check that the server is on and connected to the network.</li>" +
      "<li>Check this computer's network connection.</li>" +
      "<li>This app keeps checking and opens as soon as the database answers.</li>" +
      "<li>If the server was replaced, run the setup program again.</li></ul></div>";
  }
  return '<div class="errpage" id="errPage"><h2>Data folder not reachable</h2>' +
    "<p>Tessary Bitwell is set to use this folder:</p><p><b>" + esc(e.dataDir || store.dataDir) + "</b></p><ul>" +
    "<li>Check the network and that the computer sharing the folder is on.</li>" +
    "<li>Open the folder in File Explorer once - Windows may ask you to sign in to it.</li>" +
    "<li>This app keeps checking and opens as soon as the folder is back.</li></ul>" +
    "<h3>Or choose a different folder</h3>" +
    '<div class="field"><label for="dirPath">Folder</label><input type="text" id="dirPath" placeholder="\\\\SERVER\\Share\\Keying"></div>' +
    '<div class="row"><button type="button" class="btn" data-dirmode="use">Use the data in this folder</button>' +
    '<button type="button" class="btn" data-dirmode="local">Use this computer\'s own data instead</button></div>' +
    '<div class="msg" id="dirMsg"></div></div>';
}

function bindErrorPage(main) {
  bindDataFolder(main);
}
