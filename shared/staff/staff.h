#pragma once
// Staff records shared by the office and field programs: the employees file, time cards, pay
// periods with overtime and paid holidays, and time-off requests. All calendar work is in the
// computer's local zone. Every change of a card or of the requests file is made under the store's
// lock of that file, so a second program writing the same file waits instead of being overwritten.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <date/date.h>

#include "shared/core/clock.h"
#include "shared/core/error.h"
#include "shared/json/json.h"

namespace tessary::staff {

// The staff lock of this program: serialises its own staff changes.
std::mutex& staffMu();

// ---------------------------------------------------------------- employees file

struct Employee {
  std::string name;
  std::int64_t rate = 0;  // cents an hour
  double vacDays = 0;
  bool noHolidays = false;
  std::string pay;          // "salary" or hourly
  std::int64_t salary = 0;  // cents a year
};

struct Holiday {
  std::string date;
  std::string name;
  double hours = 0;
};

struct Settings {
  std::vector<Employee> employees;
  std::string payPeriod = "weekly";
  std::string periodStart = "2026-01-05";
  double otAfter = 40;
  std::vector<Holiday> holidays;

  // The first row whose trimmed name equals the trimmed name, case ignored.
  const Employee* find(std::string_view name) const;
};

std::string employeesFile(const std::string& dataDir);
std::string vacationFile(const std::string& dataDir);

// Decodes the stored document; a member of the wrong type is an error. Defaults are applied.
Result<Settings> decodeSettings(const json::Value& v);
// The employees file with its defaults; a missing or unreadable file gives the defaults alone.
Settings staffLoad(const std::string& dataDir);

// Size "." modification time in ns; "" when the file doesn't exist.
std::string revOfFile(const std::string& path);
// Cards stamp | requests rev | employees rev.
std::string staffRevAll(const std::string& dataDir);
// One person's card rev | requests rev | employees rev.
std::string staffRevFor(const std::string& dataDir, std::string_view name);
// The staff overview as JSON text: {people, requests, rev}.
std::string staffOverview(const std::string& dataDir);

// ---------------------------------------------------------------- time cards

struct Punch {
  std::string id;
  std::string at;
  std::string kind;
  std::string by;
  std::string rid;
  bool office = false;
  std::string note;
  std::string sent;
  bool removed = false;
  std::string removedBy;
  std::string removedAt;
};

struct Card {
  std::string name;
  std::vector<Punch> punches;
};

struct ClockState {
  std::string state;  // "in", "lunch" or "off"
  std::string since;
};

struct Seg {
  TimePoint from;
  TimePoint to;
  bool open = false;
  TimePoint shift;
};

// The punch kinds and their labels, in order.
const std::vector<std::pair<std::string, std::string>>& punchKinds();

std::string tcSlug(std::string_view name);
// The card of a person; never fails (missing or unreadable reads as no punches).
Card tcLoad(const std::string& dataDir, std::string_view name);
// Sorts the punches and writes the card (no revision test).
Status tcSave(const std::string& dataDir, Card card);
// An RFC 3339 moment; the zero moment when it doesn't parse.
TimePoint tcParse(std::string_view at);

std::vector<Punch> active(const Card& c);
ClockState state(const Card& c);
std::vector<Seg> segments(const Card& c, TimePoint now);
std::map<std::string, TimePoint> shiftOf(const Card& c);

void writePunch(json::Writer& w, const Punch& p);
std::string cardJSON(const Card& c);

// Changes fail with ErrRefused (answered 400) for what was sent or over a card that doesn't
// decode (kept as it is); any other failure is the computer's (a busy lock, a disk or data folder
// that failed, a card that can't be read).
// The office adds a missed punch; local is "YYYY-MM-DDTHH:MM" in the local zone.
Result<Card> tcOfficeAdd(const std::string& dataDir, std::string_view name, std::string_view kind,
                         std::string_view local, std::string_view note, std::string_view by);
// The office takes a punch off (it stays on the card, marked removed).
Result<Card> tcOfficeRemove(const std::string& dataDir, std::string_view name, std::string_view id,
                            std::string_view by);

// A punch from the phone: the phone's time is kept when it lies within 31 days before and 5
// minutes after now (never later than now), and the step is judged against the punches before
// it. A repeated rid changes nothing and succeeds. Refusals are ErrRefused with the sentence.
Result<Card> tcPunchAdd(const std::string& dataDir, std::string_view name, std::string_view kind,
                        std::string_view at, std::string_view by, std::string_view rid);

// ---------------------------------------------------------------- pay periods

using Day = date::sys_days;

// The local calendar day of a moment.
Day dayOf(TimePoint t);
std::string dayText(Day d);
// The local midnight that begins a day.
TimePoint dayStart(Day d);

struct Range {
  Day first;
  Day last;
};
Range period(const Settings& s, TimePoint t);
Day weekOf(const Settings& s, TimePoint t);

struct HolDay {
  std::string date;
  std::string name;
  double hours = 0;
};
struct Holidays {
  std::vector<HolDay> list;
  double hours = 0;
};
Holidays holidaysFor(const std::vector<Holiday>& list, bool noHolidays, Day first, Day last);

struct TcDay {
  std::string date;
  double hours = 0;
  double ot = 0;
  std::vector<Punch> punches;
  std::string holiday;
  double holHours = 0;
};

struct TcPeriod {
  std::string from;
  std::string to;
  double reg = 0;
  double ot = 0;
  double total = 0;
  std::int64_t rate = 0;
  std::string pay;
  std::int64_t salary = 0;
  std::int64_t regPay = 0;
  std::int64_t otPay = 0;
  std::int64_t gross = 0;
  bool open = false;
  std::vector<TcDay> days;
  bool current = false;
  double holHours = 0;
  std::int64_t holPay = 0;
  std::vector<HolDay> holidays;
};

TcPeriod tcPeriodOf(const Card& c, int off, bool withPunches, const Settings& s);
void writePeriod(json::Writer& w, const TcPeriod& p);

// Two decimals, halves of the decimal value away from zero.
double round2(double x);

// ---------------------------------------------------------------- time off

struct VacReq {
  std::string id;
  std::string name;
  std::string from;
  std::string to;
  double days = 0;
  std::string note;
  std::string status;
  std::string at;
  std::string by;
  std::string rid;
  std::string decidedBy;
  std::string decidedAt;
  std::string reply;
};

struct VacSummary {
  int year = 0;
  double perYear = 0;
  bool set = false;
  double used = 0;
  double pending = 0;
  double left = 0;
  std::vector<VacReq> requests;
};

std::vector<VacReq> vacLoad(const std::string& dataDir);
Status vacSave(const std::string& dataDir, std::vector<VacReq> reqs);
double vacWeekdays(std::string_view from, std::string_view to);
bool sameStaff(std::string_view a, std::string_view b);
// person is empty when the office acts.
Result<VacReq> vacSet(const std::string& dataDir, std::string_view id, std::string_view status,
                      std::string_view reply, std::string_view who, std::string_view person);
// A person's time-off request from the phone ("pending"); days 0 asks for every weekday. A
// repeated rid changes nothing and succeeds. Refusals are ErrRefused with the sentence.
Status vacAdd(const std::string& dataDir, std::string_view name, std::string_view from, std::string_view to,
              double days, std::string_view note, std::string_view by, std::string_view rid);
VacSummary vacSummaryOf(const std::vector<VacReq>& reqs, std::string_view name, const Settings& s);

void writeVacReq(json::Writer& w, const VacReq& r);
void writeVacSummary(json::Writer& w, const VacSummary& v);

}  // namespace tessary::staff
