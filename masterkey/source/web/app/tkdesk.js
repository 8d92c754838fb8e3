// The test keys box of an open system: the key shop changes its own copy of the record and saves
// it whole. The technicians are the dispatch settings' list, read once when first needed.

const tkDesk = { techs: null, asked: false };

async function loadTkTechs() {
  if (tkDesk.asked || !hasServer) return;
  tkDesk.asked = true;
  try {
    const res = await api("/api/dsettings");
    const j = res.ok ? await res.json() : null;
    const d = j && (j.data || j);
    tkDesk.techs = Array.isArray(d && d.techs) ? d.techs : [];
  } catch (e) {
    tkDesk.techs = [];
  }
  bgRender();
}

function deskTestKeysBox(s) {
  loadTkTechs();
  return WTK.box(s, {
    may: canSys(),
    techs: (tkDesk.techs || []).map((t) => (t && typeof t === "object" ? t.name : t)),
    move: (move) => {
      const was = WTK.state(s).out;
      const r = WTK.apply(s.testKeys, Object.assign({}, move, { by: "Key shop" }), new Date());
      if (r.error) {
        toast(esc(r.error), true);
        return;
      }
      if (r.tk === s.testKeys) return;
      s.testKeys = r.tk;
      touch(s);
      if (move.act === "out") toast("\u{1F511} Test keys signed out to " + esc(r.tk.out.tech) + ".");
      if (move.act === "in") toast("\u{1F511} Test keys signed back in" + (was && was.tech ? " from " + esc(was.tech) : "") + ".");
      render();
    },
  });
}
