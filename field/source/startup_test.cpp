// The command line: one or two dashes, the options the program defines, help and unknown options.

#include "field/source/startup.h"

#include <gtest/gtest.h>

namespace tessary::field {
namespace {

// Each row goes through parseOptions alone, so no service is touched and no port opened.
TEST(Options, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    bool background;
    bool help;
    std::string unknown;
  };
  // The service options are accepted yet leave no trace in Options, hence rows with every member
  // at its default.
  const Case cases[] = {
      {{}, false, false, ""},
      {{"--background"}, true, false, ""},
      {{"-background"}, true, false, ""},
      {{"--service"}, false, false, ""},
      {{"-install-service"}, false, false, ""},
      {{"-h"}, false, true, ""},
      {{"--help"}, false, true, ""},
      {{"--quiet"}, false, false, "quiet"},
      {{"-background", "--nope"}, true, false, "nope"},
      {{"install-service", "--nope"}, false, false, ""},  // options end at the first other word
  };
  for (const auto& c : cases) {
    // The parser skips the first argument as the program's name; without it the first option of
    // each row would go unread.
    std::vector<std::string> args = {"TessaryRovarin"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Options o = parseOptions(args);
    std::string name = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(o.background, c.background) << name;
    EXPECT_EQ(o.help, c.help) << name;
    EXPECT_EQ(o.unknown, c.unknown) << name;
  }
  // The last entry is a help text, so the usage must print both columns of the table.
  for (const char* opt : {"-background", "-service", "-install-service", "-remove-service",
                          "start without opening the setup page"}) {
    EXPECT_NE(usage().find(opt), std::string::npos) << opt;
  }
}

}  // namespace
}  // namespace tessary::field
