"use strict";
// Pure helpers of the staff screens: the usual paid holidays of a year, and the employees file
// change that is sent again on top of a newer copy after a clash. Loaded by node for its tests.

// New Year's Day, Memorial Day, Independence Day, Labor Day, Thanksgiving Day and Christmas Day,
// 8 hours each; a Saturday holiday is taken the Friday before, a Sunday one the Monday after.
function usualHolidays(year) {
  const p2 = (n) => String(n).padStart(2, "0");
  const day = (d) => d.getFullYear() + "-" + p2(d.getMonth() + 1) + "-" + p2(d.getDate());
  const nth = (month, weekday, n) => {
    const d = new Date(year, month, 1);
    while (d.getDay() !== weekday) d.setDate(d.getDate() + 1);
    d.setDate(d.getDate() + 7 * (n - 1));
    return d;
  };
  const lastMonday = (month) => {
    const d = new Date(year, month + 1, 0);
    while (d.getDay() !== 1) d.setDate(d.getDate() - 1);
    return d;
  };
  const observed = (d) => {
    if (d.getDay() === 6) d.setDate(d.getDate() - 1);
    else if (d.getDay() === 0) d.setDate(d.getDate() + 1);
    return d;
  };
  return [
    ["New Year's Day", observed(new Date(year, 0, 1))],
    ["Memorial Day", lastMonday(4)],
    ["Independence Day", observed(new Date(year, 6, 4))],
    ["Labor Day", nth(8, 1, 1)],
    ["Thanksgiving Day", nth(10, 4, 4)],
    ["Christmas Day", observed(new Date(year, 11, 25))],
  ].map(([name, d]) => ({ date: day(d), name, hours: 8 }));
}

// Adds holidays whose date the list doesn't have yet; gives the new list sorted by date.
function mergeHolidays(list, add) {
  const have = new Set((Array.isArray(list) ? list : []).map((x) => x && x.date));
  const out = (Array.isArray(list) ? list.slice() : []).concat(add.filter((x) => !have.has(x.date)));
  return out.sort((a, b) => String(a.date).localeCompare(String(b.date)));
}

// Sends one change of the employees file: the change is applied to the last copy and sent with
// its revision; on a clash the answer's copy is taken and the change applied again, at most three
// times in all. send(rev, data) gives {status, body}. Gives {ok, data, rev, error}.
async function staffSave(copy, change, send) {
  let cur = { data: copy.data, rev: copy.rev };
  for (let i = 0; i < 3; i++) {
    const next = JSON.parse(JSON.stringify(cur.data && typeof cur.data === "object" ? cur.data : {}));
    change(next);
    const res = await send(cur.rev, next);
    if (res.status === 200) return { ok: true, data: next, rev: res.body && res.body.rev };
    if (res.status !== 409 || !res.body) return { ok: false, error: res.error || "Not saved.", data: cur.data, rev: cur.rev };
    // The stored file can't be read: no try will save, and nothing is made up in its place.
    if (res.body.unreadable) return { ok: false, error: res.body.error || "Not saved.", data: cur.data, rev: cur.rev };
    cur = { data: res.body.data, rev: res.body.rev };
  }
  return { ok: false, error: "Someone else keeps changing the employees - try again.", data: cur.data, rev: cur.rev };
}

if (typeof module !== "undefined") module.exports = { usualHolidays, mergeHolidays, staffSave };
