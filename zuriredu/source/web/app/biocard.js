// The user menu's card for Face ID / fingerprint sign-in on this device (the sign-in page's
// WD_BIO does the work). Shown only where passkeys can work.

Object.assign(shell, {
  bioCard(me) {
    const bio = typeof window !== "undefined" ? window.WD_BIO : null;
    if (!bio || !isRemote()) return null;
    const card = h("div", { class: "biocard", hidden: true });
    const draw = () => {
      const r = bio.remembered();
      const on = !!(r && r.user.toLowerCase() === String(me.user || "").toLowerCase());
      const msg = h("div", { class: "msgline" });
      const button = h("button", { class: "btn", type: "button", id: "bioCardBtn" }, on ? "Turn off " + bio.kind : "Turn on " + bio.kind);
      let opts = null;
      if (!on) bio.regOpts().then((o) => (opts = o)).catch(() => {});
      button.addEventListener("click", async () => {
        button.disabled = true;
        if (on) {
          if (!(await bio.turnOff(me))) msg.textContent = "Not turned off.";
        } else {
          const failed = await bio.turnOn(opts, me);
          if (failed) msg.textContent = failed;
        }
        draw();
      });
      card.replaceChildren(h("hr"), h("h4", {}, bio.kind + " sign-in"),
        h("p", { class: "muted" }, on ? "On for this device." : "Off for this device."), msg, button);
    };
    bio.supported().then((ok) => {
      if (!ok) return;
      card.hidden = false;
      draw();
    });
    return card;
  },
});
