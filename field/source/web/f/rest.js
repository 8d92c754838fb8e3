// The rest of the phone app: the screens and cards the first screen doesn't need. Its parts
// continue this one function as f.js's parts continue RvApp's; what they use of that function is
// handed over in I (wiring.js), and restend.js hands back what the first screens use of these.
var RvRest = function (I) {
  "use strict";
  var { NO_SIGNAL_SAVE, S, addHomeCard, addWoCard, app, bgRedraw, button, call, cover, drawRoute, findSystem, followUpForm,
    kv, load, lsGet, lsJSON, lsSet, mineOrMade, noteSeen, orderList, orderTitle, outbox, pill, poll, route, rqRun,
    saveCopySoon, seen, setTitle, signIn, stack, start, takeOrder, toast, typing, wait, waiting, woAct } = I;
