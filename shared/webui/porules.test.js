// The shared purchase-order rules against the case table both apps read. Days are local.
process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const fs = require("node:fs");
const WPO = require("./porules.js");

const table = JSON.parse(fs.readFileSync(path.join(__dirname, "../../tests/fixtures/porules.cases.json"), "utf8"));

test("overdue by the case table", () => {
  for (const c of table.overdue) {
    const o = Object.assign({ id: "o1" }, c.order);
    const got = WPO.isOverdue(o, { today: table.today, now: Date.parse(c.now), wostatus: c.wo ? { o1: c.wo } : null });
    assert.equal(got, c.want, c.why);
  }
});

test("the cut-over day is the programs' own", () => {
  const header = fs.readFileSync(path.join(__dirname, "../purchasing/porecord.h"), "utf8");
  assert.equal(WPO.PO_LATE_SINCE, /PO_LATE_SINCE = "(\d{4}-\d{2}-\d{2})";/.exec(header)[1]);
});

test("parts ordered take an order off the phone's lists until it is started", () => {
  const ws = { o1: { n: 1, open: 1, ordered: true }, o2: { n: 1, open: 1 } };
  const cases = [
    [{ id: "o1", status: "scheduled" }, true],
    [{ id: "o1", status: "enroute" }, false],
    [{ id: "o1", status: "onsite" }, false],
    [{ id: "o1", status: "done" }, false],
    [{ id: "o2", status: "scheduled" }, false],
    [{ id: "o3", status: "scheduled" }, false],
  ];
  for (const [o, want] of cases) assert.equal(WPO.partsOrdered(o, ws), want, o.id + " " + o.status);
  assert.equal(WPO.partsOrdered({ id: "o1" }, null), false, "no parts data");
});

test("a PO waits its work order, and a stock PO each it lists, by entry or bare id", () => {
  const stock = { id: "PO-1", status: "ordered", forStock: true, forOrders: [{ id: "o1", no: "1" }, "o2"] };
  const cases = [
    [{ id: "o1", status: "scheduled" }, [stock], true, true],
    [{ id: "o2", status: "scheduled" }, [stock], true, true],
    [{ id: "o3", status: "scheduled" }, [stock], true, false],
    [{ id: "o1", status: "onsite" }, [stock], true, false],
    [{ id: "o1", status: "scheduled" }, [{ id: "PO-2", status: "draft", orderId: "o1" }], true, false],
    [{ id: "o1", status: "scheduled" }, [{ id: "PO-2", status: "draft", orderId: "o1" }], false, true],
    [{ id: "o1", status: "scheduled" }, [{ id: "PO-2", status: "received", orderId: "o1" }], false, false],
    [{ id: "o1", status: "scheduled" }, null, false, false],
  ];
  for (const [o, pos, holder, want] of cases) assert.equal(WPO.woWaitsOnParts(o, pos, holder), want, JSON.stringify([o, pos, holder]));
});
