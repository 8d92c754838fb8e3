/*
 * Runs Diff on a table of JSON document pairs and compares the complete list of changes, order
 * included. Each row of the table becomes a test of its own, named after the row, and PrintTo
 * makes a mismatch readable. The rows share no state, so a new rule of Diff needs no more than a
 * new row.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared/changelog/changelog.h"

namespace tessary::changelog {

// Readable failures: found by argument-dependent lookup, so it lives beside Change.
void PrintTo(const Change& c, std::ostream* os) {
  *os << "{" << c.field << " | " << c.from << " | " << c.to << "}";
}

namespace {

// The four members are filled by position in the table below, so their order matters.
struct DiffCase {
  // Becomes part of the test's name, with an underscore for everything but letters and digits.
  // Names must still differ after that, since GoogleTest refuses duplicates.
  const char* name;
  // Blank text, whitespace included, stands for a missing document, so the row then describes a
  // creation.
  std::string before;
  // Blank text here describes a deletion: leaves are listed with an empty "to", and labelled
  // elements with "(removed)".
  std::string after;
  // Must be in the order Diff returns, ascending by the bytes of the field, so capitals come
  // before small letters.
  std::vector<Change> want;
};

// Longer than both cuts, 200 bytes for a value and 240 for a summary. It must stay above kCases,
// which uses it while being initialised, and objects in one file are initialised in order of
// definition.
const std::string kLong(300, 'a');

const DiffCase kCases[] = {
    {"identical", R"({"a":1})", R"({"a":1})", {}},
    {"both missing", "", " \n", {}},
    {"same values, other bytes", R"({"a":2.50,"b":[1]})", R"({ "b": [1], "a": 2.5 })", {}},
    {"created: every leaf and labelled element",
     "",
     R"({"taxRate":8.25,"n":null,"o":{},"l":[],"employees":[{"id":7,"name":"Bob","rate":25}]})",
     {{"employees[Bob]", "", "added: id: 7, name: Bob, rate: 25"},
      {"l", "", "[]"},
      {"n", "", "(empty)"},
      {"o", "", "{}"},
      {"taxRate", "", "8.25"}}},
    {"deleted: every leaf and labelled element",
     R"({"taxRate":3,"employees":[{"id":7,"name":"Bob","rate":25}]})",
     "",
     {{"employees[Bob]", "id: 7, name: Bob, rate: 25", "(removed)"}, {"taxRate", "3", ""}}},
    {"element added by id",
     R"({"employees":[{"id":1,"name":"Ann"}]})",
     R"({"employees":[{"id":1,"name":"Ann"},{"id":7,"name":"Bob","rate":25}]})",
     {{"employees[Bob]", "", "added: id: 7, name: Bob, rate: 25"}}},
    {"element removed by id, others matched by id not position",
     R"({"employees":[{"id":7,"name":"Bob","rate":25},{"id":1,"name":"Ann","rate":20}]})",
     R"({"employees":[{"id":1,"name":"Ann","rate":21}]})",
     {{"employees[Ann].rate", "20", "21"}, {"employees[Bob]", "id: 7, name: Bob, rate: 25", "(removed)"}}},
    {"added element holding labelled elements is one change",
     R"({"teams":[]})",
     R"({"teams":[{"id":2,"name":"Crew","members":[{"user":"zed","name":"Zed"}],"pin":"1234"}]})",
     {{"teams", "[]", ""}, {"teams[Crew]", "", "added: id: 2, name: Crew"}}},
    {"elements without id match by position",
     R"({"rows":[{"x":1},{"x":2}]})",
     R"({"rows":[{"x":0},{"x":1},{"x":2}]})",
     {{"rows[1].x", "1", "0"}, {"rows[2].x", "2", "1"}, {"rows[3].x", "", "2"}}},
    {"same id twice gets #2",
     R"({"l":[{"id":1,"name":"Bob","r":1},{"id":1,"name":"Bob","r":2}]})",
     R"({"l":[{"id":1,"name":"Bob","r":1},{"id":1,"name":"Bob","r":3}]})",
     {{"l[Bob #2].r", "2", "3"}}},
    {"different ids, same name: the later element is compared",
     R"({"l":[{"id":1,"name":"Bob","r":1},{"id":2,"name":"Bob","r":2}]})",
     R"({"l":[{"id":1,"name":"Bob","r":5},{"id":2,"name":"Bob","r":2}]})",
     {}},
    {"id key order, trimmed text, shortest number form",
     R"({"l":[{"user":"u1","id":" 9 "},{"sku":"S-1","code":"c"},{"id":1000000}]})",
     R"({"l":[]})",
     {{"l", "", "[]"},
      {"l[1e+06]", "id: 1000000", "(removed)"},
      {"l[9]", "id:  9 , user: u1", "(removed)"},
      {"l[S-1]", "code: c, sku: S-1", "(removed)"}}},
    {"secret members masked, look-alikes shown",
     R"({"stripeSecret":"a","apiKey":"k","mapkey":"m","key":"1","pinned":true,"shippingPin":"1","spinnerSize":1})",
     R"({"stripeSecret":"","apiKey":"k2","mapkey":"m2","key":"2","pinned":false,"shippingPin":"2","spinnerSize":2})",
     {{"apiKey", "", "(changed)"},
      {"key", "1", "2"},
      {"mapkey", "", "(changed)"},
      {"pinned", "", "(changed)"},
      {"shippingPin", "1", "2"},
      {"spinnerSize", "1", "2"},
      {"stripeSecret", "", "(removed)"}}},
    {"everything under a secret member is masked",
     R"({"ops":[{"user":"bo","pins":["1","2"],"passwords":{"home":"x"},"apiKeys":[{"key":"abc"}]}]})",
     R"({"ops":[{"user":"bo","pins":["1","3"],"passwords":{"home":"y"},"apiKeys":[{"key":"xyz"}]}]})",
     {{"ops[bo].apiKeys[1].key", "", "(changed)"},
      {"ops[bo].passwords.home", "", "(changed)"},
      {"ops[bo].pins[2]", "", "(changed)"}}},
    {"summary leaves out secrets, bookkeeping, nulls, nesting and empty texts",
     R"({"l":[]})",
     R"({"l":[{"id":"a","hash":"h","rev":"1","note":null,"sub":{},"tags":[],"x":"","ok":true}]})",
     {{"l", "[]", ""}, {"l[a]", "", "added: id: a, ok: true"}}},
    {"summary cut at 240 bytes",
     R"({"l":[{"id":"x"}]})",
     R"({"l":[{"id":"x"},{"id":"a","t":")" + kLong + R"("}]})",
     {{"l[a]", "", "added: " + ("id: a, t: " + kLong).substr(0, 240) + "..."}}},
    {"bookkeeping ignored, updatedBy listed",
     R"({"rev":"1","updated":"a","updatedBy":"ann","employees":[{"id":1,"savedAt":"x"}]})",
     R"({"rev":"2","updated":"b","updatedBy":"bob","employees":[{"id":1,"savedAt":"y"}]})",
     {{"updatedBy", "ann", "bob"}}},
    {"numbers to four decimals",
     R"({"a":2.50,"b":3,"c":1234567,"d":0.12344,"e":1})",
     R"({"a":2.5,"b":3.00001,"c":1234567.0,"d":0.12346,"e":true})",
     {{"d", "0.1234", "0.1235"}, {"e", "1", "true"}}},
    {"long texts cut at 200 bytes",
     R"({"a":")" + kLong + R"(","b":"x"})",
     R"({"a":")" + kLong.substr(0, 299) + R"(b","b":")" + kLong + R"("})",
     {{"b", "x", kLong.substr(0, 200) + "..."}}},
    {"cut never splits a character",
     R"({"a":""})",
     R"({"a":")" + std::string(199, 'a') + "\u00e9" + kLong + R"("})",
     {{"a", "", std::string(199, 'a') + "..."}}},
    {"unparsable after", R"({"a":1})", R"({"a":)", {{"(file)", "", "changed"}}},
    {"unparsable before", "garbage", "", {{"(file)", "", "changed"}}},
    {"number out of range", "", R"({"a":1e400})", {{"(file)", "", "changed"}}},
    {"root list", "[1]", "[2]", {{"[1]", "1", "2"}}},
    {"every secret name masked",
     R"({"password":"a","clientSecret":"a","token":"a","codeHash":"a","salt":"a","pin":"a","cred":"a","sigkey":"a","apikey":"a","hmacKey":"a"})",
     R"({"password":"b","clientSecret":"b","token":"b","codeHash":"b","salt":"b","pin":"b","cred":"b","sigkey":"b","apikey":"b","hmacKey":"b"})",
     {{"apikey", "", "(changed)"},
      {"clientSecret", "", "(changed)"},
      {"codeHash", "", "(changed)"},
      {"cred", "", "(changed)"},
      {"hmacKey", "", "(changed)"},
      {"password", "", "(changed)"},
      {"pin", "", "(changed)"},
      {"salt", "", "(changed)"},
      {"sigkey", "", "(changed)"},
      {"token", "", "(changed)"}}},
};

// Needs no set-up, as Diff works from its two arguments alone; the fixture just carries the row.
class DiffTest : public testing::TestWithParam<DiffCase> {};

TEST_P(DiffTest, Changes) {
  const DiffCase& c = GetParam();
  // Compares whole lists, so an extra, missing or misplaced change fails the row as surely as a
  // wrong text.
  EXPECT_EQ(Diff(c.before, c.after), c.want);
}

// The last argument names each test after its row instead of its index, so a single row can be
// picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Cases, DiffTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DiffCase>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n) {
                             // GoogleTest accepts only letters, digits and underscores here: "same
                             // id twice gets #2" becomes "same_id_twice_gets__2". The cast is
                             // needed because isalnum is undefined for negative char values.
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

}  // namespace
}  // namespace tessary::changelog
