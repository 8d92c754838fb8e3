// Staff screens: Settings > Employees, a person's time card, and Accounting > Time clock. The
// employees file is always sent whole with its last revision; the staff revision of the revision
// feed says when to load again.

const staff = { loaded: false, loading: false, data: {}, rev: "", overview: { people: {}, requests: [], rev: "" }, error: "",
  card: null, cardName: "", cardOff: 0, cardError: "" };

SETTINGS_PAGES.push({ key: "employees", label: "Employees", icon: "\u{1F465}", section: "employees", draw: (el) => shell.drawEmployees(el) });
// Only a page that has shown the staff records loads them again.
HOOKS.revs.staffRev = () => staff.loaded && shell.staffLoad(true);

ACCT_PAGES.push({ key: "timeclock", label: "\u23F1 Time clock", draw: (body) => shell.drawTimeClock(body) });

Object.assign(shell, {
  async staffLoad(redraw) {
    if (staff.loading) return;
    staff.loading = true;
    try {
      const res = await api("/api/staff");
      if (res.ok) {
        const j = await res.json();
        staff.data = j.data && typeof j.data === "object" && !Array.isArray(j.data) ? j.data : {};
        staff.rev = j.rev || "";
        staff.overview = j.overview || staff.overview;
        staff.error = "";
      } else staff.error = await errText(res);
      staff.loaded = true;
      if (staff.cardName) await shell.cardLoad();
    } catch (e) {
      staff.error = "The employees couldn't be loaded.";
    } finally {
      staff.loading = false;
    }
    if (redraw !== false) renderKeepFocus();
  },

  staffEnsure() {
    if (!staff.loaded && !staff.loading) shell.staffLoad(true);
  },

  // One change of the employees file; a clash takes the stored copy and tries again.
  async staffChange(change, done) {
    const r = await staffSave({ data: staff.data, rev: staff.rev }, (d) => {
      change(d);
      d.updated = new Date().toISOString();
      d.by = myName();
    }, async (rev, data) => {
      const res = await api("/api/staff", { method: "PUT", body: { rev, data } });
      if (res.status === 200 || res.status === 409) return { status: res.status, body: await res.json().catch(() => null) };
      return { status: res.status, error: await errText(res) };
    });
    if (r.ok) {
      staff.data = r.data;
      staff.rev = r.rev || "";
      if (done) toast(done);
    } else toast(r.error, "bad");
    await shell.staffLoad(true);
  },

  employees() {
    return Array.isArray(staff.data.employees) ? staff.data.employees : [];
  },

  personOf(name) {
    const people = (staff.overview && staff.overview.people) || {};
    const key = String(name || "").trim().toLowerCase();
    for (const [n, p] of Object.entries(people)) if (n.trim().toLowerCase() === key) return p;
    return null;
  },

  stateText(p) {
    if (!p) return "Off";
    if (p.state === "in") return "In since " + fmtDT(p.since);
    if (p.state === "lunch") return "At lunch since " + fmtDT(p.since);
    return "Off";
  },

  hoursText(n) {
    return round2(n).toFixed(2) + " h";
  },

  drawEmployees(el) {
    shell.staffEnsure();
    const edit = can("employees", "edit");
    if (!edit) el.appendChild(shell.viewOnly("Settings > Employees"));
    if (staff.error) el.appendChild(h("div", { class: "card msg bad" }, staff.error));
    if (staff.cardName) el.appendChild(shell.timeCardCard());
    el.appendChild(shell.employeeListCard(edit));
    el.appendChild(shell.requestsCard(edit && can("employees", "edit")));
    el.appendChild(shell.payPeriodCard(edit));
    el.appendChild(shell.holidaysCard(edit));
  },

  employeeListCard(edit) {
    const emps = shell.employees();
    const rows = emps.map((e, i) => {
      const p = shell.personOf(e.name);
      const per = (p && p.period) || {};
      const vac = (p && p.vacation) || {};
      const salaried = e.pay === "salary";
      const pay = h("select", { "data-k": "emp-pay-" + i, disabled: !edit, "aria-label": "Pay", onchange: (ev) => shell.staffChange((d) => {
        d.employees[i].pay = ev.target.value;
      }) }, h("option", { value: "hourly" }, "Hourly"), h("option", { value: "salary" }, "Salary"));
      pay.value = salaried ? "salary" : "hourly";
      const amount = h("input", { type: "number", min: "0", step: "0.01", "data-k": "emp-amt-" + i, disabled: !edit,
        value: ((salaried ? e.salary : e.rate) || 0) / 100, "aria-label": salaried ? "Yearly salary" : "Hourly rate",
        onchange: (ev) => {
          const cents = dollarsAsCents(ev.target.value);
          if (!Number.isFinite(cents) || cents < 0) return toast("Enter an amount of 0 or more.", "bad");
          shell.staffChange((d) => {
            if (salaried) d.employees[i].salary = cents;
            else d.employees[i].rate = cents;
          });
        } });
      const vacDays = h("input", { type: "number", min: "0", max: "365", step: "0.5", "data-k": "emp-vac-" + i, disabled: !edit,
        value: e.vacDays || 0, "aria-label": "Vacation days a year",
        onchange: (ev) => {
          const n = Number(ev.target.value);
          if (!(n >= 0 && n <= 365) || Math.round(n * 2) !== n * 2) return toast("Vacation days are 0 to 365, in half days.", "bad");
          shell.staffChange((d) => (d.employees[i].vacDays = n));
        } });
      return h("tr", { "data-emp": e.name },
        h("td", {}, h("b", {}, e.name || "")),
        h("td", {}, pay, " ", amount, salaried ? " /year" : " /hour"),
        h("td", {}, vacDays),
        h("td", {}, "used " + (vac.used || 0) + ", waiting " + (vac.pending || 0) + ", left " + (vac.left || 0)),
        h("td", { class: "empstate" }, shell.stateText(p)),
        h("td", { class: "emphours" }, shell.hoursText(per.total) + " \u00B7 " + money(per.gross)),
        h("td", {},
          h("button", { type: "button", class: "btn", onclick: () => shell.openCard(e.name) }, "Time card"),
          edit ? h("button", { type: "button", class: "btn", onclick: () => {
            if (!confirm("Remove " + e.name + " from the employees? The time card and time-off requests stay.")) return;
            shell.staffChange((d) => d.employees.splice(i, 1), e.name + " removed.");
          } }, "Remove") : null));
    });
    const card = h("div", { class: "card", id: "employeesCard" }, h("h3", {}, "Employees"));
    if (!emps.length) card.appendChild(h("p", { class: "muted" }, "No employees yet."));
    else card.appendChild(h("table", { class: "grid" },
      h("thead", {}, h("tr", {}, ...["Name", "Pay", "Vacation days a year", "Vacation", "Clock", "This period", ""].map((t) => h("th", {}, t)))),
      h("tbody", {}, rows)));
    if (edit) {
      const name = h("input", { type: "text", id: "empNewName", placeholder: "Name as used on the phone", maxlength: "80" });
      const add = (n) => {
        const v = String(n || "").trim();
        if (!v) return toast("Enter the name the person uses on the phone.", "bad");
        if (shell.employees().some((e) => String(e.name || "").trim().toLowerCase() === v.toLowerCase()))
          return toast(v + " is already an employee.", "bad");
        shell.staffChange((d) => {
          d.employees = Array.isArray(d.employees) ? d.employees : [];
          if (d.employees.some((e) => String(e.name || "").trim().toLowerCase() === v.toLowerCase())) return;
          d.employees.push({ name: v, rate: 0, vacDays: 0, pay: "hourly" });
          d.employees.sort((a, b) => String(a.name).localeCompare(String(b.name)));
        }, v + " added.");
      };
      const have = new Set(shell.employees().map((e) => String(e.name || "").trim().toLowerCase()));
      const offers = [...shell.dsList("techs"), ...Object.keys((staff.overview && staff.overview.people) || {})]
        .filter((n, i, all) => n && !have.has(n.trim().toLowerCase()) && all.findIndex((x) => x.trim().toLowerCase() === n.trim().toLowerCase()) === i);
      card.appendChild(h("div", { class: "row" }, name,
        h("button", { type: "button", class: "btn", id: "empAdd", onclick: () => add(name.value) }, "Add employee")));
      if (offers.length) card.appendChild(h("p", {}, "Add: ", ...offers.map((n) => h("button", { type: "button", class: "btn small", onclick: () => add(n) }, n))));
    }
    return card;
  },

  async decide(req, status, reply) {
    const res = await api("/api/vacation/decide", { method: "POST", body: { id: req.id, status, reply: reply || "", by: myName() } });
    if (!res.ok) return toast(await errText(res), "bad");
    const j = await res.json().catch(() => null);
    if (j && j.overview) staff.overview = j.overview;
    toast("Time off of " + req.name + ": " + status + ".");
    await shell.staffLoad(true);
  },

  requestsCard(edit) {
    const reqs = Array.isArray(staff.overview.requests) ? staff.overview.requests : [];
    const waiting = reqs.filter((r) => r.status === "pending");
    const decided = reqs.filter((r) => r.status !== "pending").slice(0, 20);
    const line = (r) => r.name + ": " + fmtD(r.from) + " - " + fmtD(r.to) + " (" + r.days + " day" + (r.days === 1 ? "" : "s") + ")";
    const card = h("div", { class: "card", id: "requestsCard" }, h("h3", {}, "Time off"));
    if (!waiting.length) card.appendChild(h("p", { class: "muted" }, "No requests waiting."));
    for (const r of waiting) {
      const reply = h("input", { type: "text", maxlength: "500", placeholder: "Reply (optional)", "data-k": "reply-" + r.id });
      card.appendChild(h("div", { class: "row vacreq", "data-req": r.id }, h("span", {}, line(r)),
        r.note ? h("span", { class: "muted" }, " \u2014 " + r.note) : null,
        edit ? [reply,
          h("button", { type: "button", class: "btn", onclick: () => shell.decide(r, "approved", reply.value) }, "Approve"),
          h("button", { type: "button", class: "btn", onclick: () => shell.decide(r, "denied", reply.value) }, "Deny")] : null));
    }
    if (decided.length) {
      card.appendChild(h("h4", {}, "Recent decisions"));
      for (const r of decided) {
        card.appendChild(h("div", { class: "row", "data-req": r.id }, h("span", {}, line(r) + " \u2014 " + r.status +
          (r.decidedBy ? " by " + r.decidedBy : "") + (r.reply ? " (\u201C" + r.reply + "\u201D)" : "")),
          edit && r.status === "approved" ? h("button", { type: "button", class: "btn small", onclick: () => {
            if (confirm("Cancel this approved time off of " + r.name + "?")) shell.decide(r, "cancelled", r.reply || "");
          } }, "Cancel") : null));
      }
    }
    return card;
  },

  payPeriodCard(edit) {
    const d = staff.data;
    const how = h("select", { id: "payPeriod", disabled: !edit, onchange: (ev) => shell.staffChange((x) => (x.payPeriod = ev.target.value), "Pay period saved.") },
      h("option", { value: "weekly" }, "Every week"), h("option", { value: "biweekly" }, "Every 2 weeks"),
      h("option", { value: "semimonthly" }, "Twice a month (1st to 15th, 16th to the end)"));
    how.value = ["weekly", "biweekly", "semimonthly"].includes(d.payPeriod) ? d.payPeriod : "weekly";
    const start = h("input", { type: "date", id: "periodStart", disabled: !edit, value: d.periodStart || "2026-01-05",
      onchange: (ev) => ev.target.value && shell.staffChange((x) => (x.periodStart = ev.target.value), "Pay period saved.") });
    const ot = h("input", { type: "number", id: "otAfter", min: "0", max: "80", step: "0.5", disabled: !edit, value: d.otAfter > 0 ? d.otAfter : 40,
      onchange: (ev) => {
        const n = Number(ev.target.value);
        if (!(n > 0 && n <= 80)) return toast("Overtime starts after more than 0 and at most 80 hours a week.", "bad");
        shell.staffChange((x) => (x.otAfter = n), "Pay period saved.");
      } });
    const payDay = h("input", { type: "number", id: "payDayAfter", min: "0", max: "31", step: "1", disabled: !edit,
      value: Number.isInteger(d.payDayAfter) ? d.payDayAfter : 5,
      onchange: (ev) => {
        const n = Number(ev.target.value);
        if (!(Number.isInteger(n) && n >= 0 && n <= 31)) return toast("Payday is 0 to 31 days after the period ends.", "bad");
        shell.staffChange((x) => (x.payDayAfter = n), "Pay period saved.");
      } });
    return h("div", { class: "card", id: "payPeriodCard" }, h("h3", {}, "Pay period"),
      h("label", { class: "row" }, "How often ", how),
      h("label", { class: "row" }, "First day of a period ", start),
      h("label", { class: "row" }, "Overtime after ", ot, " hours a week"),
      h("label", { class: "row" }, "Payday ", payDay, " days after the period ends"));
  },

  holidaysCard(edit) {
    const list = Array.isArray(staff.data.holidays) ? staff.data.holidays : [];
    const card = h("div", { class: "card", id: "holidaysCard" }, h("h3", {}, "Paid holidays"));
    if (!list.length) card.appendChild(h("p", { class: "muted" }, "No paid holidays."));
    list.forEach((x, i) => card.appendChild(h("div", { class: "row" }, fmtD(x.date) + " \u2014 " + (x.name || "Paid holiday") + " (" + (x.hours || 8) + " h)",
      edit ? h("button", { type: "button", class: "btn small", onclick: () => shell.staffChange((d) => d.holidays.splice(i, 1)) }, "Remove") : null)));
    if (!edit) return card;
    const date = h("input", { type: "date", id: "holDate", "aria-label": "Date" });
    const name = h("input", { type: "text", id: "holName", placeholder: "Name", maxlength: "80" });
    const hours = h("input", { type: "number", id: "holHours", min: "0.01", max: "24", step: "0.01", value: 8, "aria-label": "Hours" });
    card.appendChild(h("div", { class: "row" }, date, name, hours, " hours ",
      h("button", { type: "button", class: "btn", onclick: () => {
        const n = round2(hours.value);
        if (!date.value) return toast("Pick the holiday's date.", "bad");
        if (!(n > 0 && n <= 24)) return toast("Holiday hours are more than 0 and at most 24.", "bad");
        shell.staffChange((d) => (d.holidays = mergeHolidays(d.holidays, [{ date: date.value, name: name.value.trim() || "Paid holiday", hours: n }])));
      } }, "Add holiday")));
    const year = new Date().getFullYear();
    card.appendChild(h("p", { class: "row" }, ...[year, year + 1].map((y) => h("button", { type: "button", class: "btn small",
      onclick: () => shell.staffChange((d) => (d.holidays = mergeHolidays(d.holidays, usualHolidays(y))), "Usual holidays of " + y + " added.") },
    "Add the usual holidays of " + y))));
    const emps = shell.employees();
    if (emps.length) {
      card.appendChild(h("p", { class: "muted" }, "Who gets paid holidays:"));
      emps.forEach((e, i) => card.appendChild(h("label", { class: "row" },
        h("input", { type: "checkbox", checked: !e.noHolidays, onchange: (ev) => shell.staffChange((d) => {
          if (ev.target.checked) delete d.employees[i].noHolidays;
          else d.employees[i].noHolidays = true;
        }) }), " " + e.name)));
    }
    return card;
  },

  // ---- a person's time card ----
  openCard(name) {
    staff.cardName = name;
    staff.cardOff = 0;
    staff.card = null;
    shell.cardLoad().then(() => render());
  },

  async cardLoad() {
    const res = await api("/api/timecard?name=" + encodeURIComponent(staff.cardName) + "&off=" + staff.cardOff);
    if (res.ok) {
      staff.card = await res.json().catch(() => null);
      staff.cardError = "";
    } else staff.cardError = await errText(res);
  },

  async cardStep(by) {
    staff.cardOff = Math.max(0, Math.min(520, staff.cardOff + by));
    await shell.cardLoad();
    render();
  },

  timeCardCard() {
    const c = staff.card;
    const card = h("div", { class: "card timecard", id: "timeCard" },
      h("h3", {}, "Time card \u2014 " + staff.cardName,
        h("button", { type: "button", class: "btn small", onclick: () => { staff.cardName = ""; staff.card = null; render(); } }, "Close")));
    if (staff.cardError) card.appendChild(h("p", { class: "bad" }, staff.cardError));
    if (!c || !c.period) return card;
    const p = c.period;
    card.appendChild(h("p", {},
      h("button", { type: "button", class: "btn small", onclick: () => shell.cardStep(1) }, "\u2190 Earlier"), " ",
      fmtD(p.from) + " \u2013 " + fmtD(p.to) + (p.current ? " (current)" : ""), " ",
      staff.cardOff > 0 ? h("button", { type: "button", class: "btn small", onclick: () => shell.cardStep(-1) }, "Later \u2192") : null));
    card.appendChild(h("p", { class: "tcsum" },
      "Regular " + shell.hoursText(p.reg) + " \u00B7 overtime " + shell.hoursText(p.ot) + " \u00B7 total " + shell.hoursText(p.total),
      p.open ? h("span", { class: "pill" }, "clocked in now") : null));
    if (p.holHours) card.appendChild(h("p", {}, "Paid holidays " + shell.hoursText(p.holHours) + (p.holPay ? " \u00B7 " + money(p.holPay) : "")));
    card.appendChild(h("p", {}, p.pay === "salary" ? "Salary " + money(p.salary) + " a year" : "Rate " + money(p.rate) + " an hour",
      " \u00B7 gross " + money(p.gross)));
    const kinds = { in: "Clocked in", lunch: "Out to lunch", back: "Back from lunch", out: "Clocked out for the day" };
    const canDel = can("employees", "delete") || can("accounting", "delete");
    for (const d of p.days || []) {
      const day = h("div", { class: "tcday", "data-day": d.date }, h("b", {}, fmtD(d.date) + " \u2014 " + shell.hoursText(d.hours) +
        (d.ot ? " (overtime " + shell.hoursText(d.ot) + ")" : "") + (d.holiday ? " \u00B7 " + d.holiday + " " + shell.hoursText(d.holHours) : "")));
      for (const pu of d.punches || []) {
        const text = fmtDT(pu.at) + " " + (kinds[pu.kind] || pu.kind) + (pu.office ? " (added by " + (pu.by || "the office") + (pu.note ? ": " + pu.note : "") + ")" : "");
        day.appendChild(h("div", { class: "tcpunch", "data-punch": pu.id },
          pu.removed ? h("s", {}, text) : h("span", {}, text),
          pu.removed ? h("span", { class: "muted" }, " removed by " + (pu.removedBy || "")) : null,
          !pu.removed && canDel ? h("button", { type: "button", class: "btn small", onclick: async () => {
            if (!confirm("Remove this punch? It stays on the card, crossed out.")) return;
            const res = await api("/api/timecard/remove", { method: "POST", body: { name: staff.cardName, id: pu.id, by: myName() } });
            if (!res.ok) return toast(await errText(res), "bad");
            toast("Punch removed.");
            await shell.staffLoad(true);
          } }, "Remove") : null));
      }
      card.appendChild(day);
    }
    if (can("employees", "edit") || can("accounting", "edit")) {
      const kind = h("select", { id: "tcKind", "aria-label": "Punch" }, ...Object.entries(kinds).map(([k, l]) => h("option", { value: k }, l)));
      const at = h("input", { type: "datetime-local", id: "tcAt", "aria-label": "Time" });
      const note = h("input", { type: "text", id: "tcNote", maxlength: "200", placeholder: "Reason" });
      card.appendChild(h("div", { class: "row" }, h("b", {}, "Add a missed punch "), kind, at, note,
        h("button", { type: "button", class: "btn", id: "tcAdd", onclick: async () => {
          const res = await api("/api/timecard/punch", { method: "POST",
            body: { name: staff.cardName, kind: kind.value, at: at.value.slice(0, 16), note: note.value, by: myName() } });
          if (!res.ok) return toast(await errText(res), "bad");
          toast("Punch added.");
          await shell.staffLoad(true);
        } }, "Add punch")));
    }
    return card;
  },

  // The pay runs whose paydays fall from two weeks ago to 45 days on; hidden without the route.
  payrollCard() {
    const day = (n) => {
      const d = new Date();
      d.setDate(d.getDate() + n);
      return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
    };
    prLoad(day(-14), day(45), () => ui.tab === "accounting" && render());
    const card = h("div", { class: "card", id: "payrollCard", hidden: PR.missing }, h("h3", {}, "\u{1F465} Payroll"));
    if (PR.err) card.appendChild(h("p", { class: "msg bad" }, PR.err));
    else if (!PR.at) card.appendChild(h("p", { class: "muted" }, "Loading\u2026"));
    else if (!PR.set) card.appendChild(h("p", { class: "muted" }, "No employees set up - Settings > Employees"));
    else for (const run of PR.runs) card.appendChild(prTable(run));
    return card;
  },

  // ---- Accounting > Time clock ----
  drawTimeClock(into) {
    shell.staffEnsure();
    const body = h("div", { class: "timeclock" });
    into.appendChild(body);
    if (staff.error) body.appendChild(h("div", { class: "card msg bad" }, staff.error));
    if (staff.cardName) body.appendChild(shell.timeCardCard());
    const people = Object.entries((staff.overview && staff.overview.people) || {});
    const card = h("div", { class: "card", id: "timeClockCard" }, h("h3", {}, "Time clock"));
    if (!people.length) card.appendChild(h("p", { class: "muted" }, "Nobody has clocked in yet."));
    else card.appendChild(h("table", { class: "grid" },
      h("thead", {}, h("tr", {}, ...["Name", "Clock", "This period", "Pay so far", "Vacation left", ""].map((t) => h("th", {}, t)))),
      h("tbody", {}, people.map(([name, p]) => h("tr", { "data-person": name },
        h("td", {}, h("b", {}, name)),
        h("td", { class: "tcstate" }, shell.stateText(p)),
        h("td", { class: "tchours" }, shell.hoursText(p.period && p.period.total)),
        h("td", {}, money(p.period && p.period.gross)),
        h("td", {}, String((p.vacation && p.vacation.left) || 0)),
        h("td", {}, h("button", { type: "button", class: "btn small", onclick: () => shell.openCard(name) }, "Time card")))))));
    body.appendChild(card);
    body.appendChild(shell.requestsCard(can("accounting", "edit") || can("employees", "edit")));
    if (can("accounting")) body.appendChild(shell.payrollCard());
    const hols = Array.isArray(staff.data.holidays) ? staff.data.holidays : [];
    body.appendChild(h("div", { class: "card" }, h("h3", {}, "Paid holidays"),
      hols.length ? hols.map((x) => h("div", {}, fmtD(x.date) + " \u2014 " + (x.name || "Paid holiday"))) : h("p", { class: "muted" }, "No paid holidays.")));
  },
});
