// The Systems tab: the look-up with no system open, the new system form, or the open system.

SCREENS.systems = htmlScreen(
  () => {
    if (ui.formNew) return newFormHTML();
    const s = sysById(data.currentId);
    if (s) return locBarHTML(s) + openFormHTML(s);
    return lookupHTML();
  },
  (main) => {
    if (ui.formNew) return bindNewForm(main);
    const s = sysById(data.currentId);
    if (!s) return bindLookup(main);
    bindLocBar(main, s);
    bindOpenForm(main, s);
  },
);
