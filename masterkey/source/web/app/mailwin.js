// The key shop's send dialog: the shared dialog (WMAIL, wmail.js) with the desk's request and
// notices. The screens that e-mail open it with bwMailWindow(o); o.onClose runs once when it
// closes, however it closes.
function bwMailWindow(o) {
  return WMAIL.open(o, { api, toast: (text, kind) => toast(esc(text), kind === "bad") });
}
