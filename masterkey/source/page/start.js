"use strict";
// The program ends a while after its last window stops calling in.
function beat() { fetch("/api/heartbeat").catch(function () {}); }
beat();
setInterval(beat, 10000);
window.addEventListener("focus", beat);
