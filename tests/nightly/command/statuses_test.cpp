// The one table of statuses is the one the manual lists, and the usage the one --help
// shows.

#include "nightly/store/statuses.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "nightly/command/options.h"
#include "support/test_support.h"

namespace vestra {
namespace {

/// The statuses that EXIT STATUS gives a paragraph of their own (".TP" then ".B n").
std::set<int> ManualStatuses() {
  const std::string manual =
      testing::ReadFile(std::filesystem::path(VESTRA_SOURCE_DIR) / "doc" / "vestra-nightly.1");
  const size_t from = manual.find("\n.SH EXIT STATUS\n");
  const size_t to = manual.find("\n.SH ", from + 1);
  std::set<int> statuses;
  const std::string entry = "\n.TP\n.B ";
  for (size_t at = manual.find(entry, from); at < to; at = manual.find(entry, at + 1)) {
    statuses.insert(std::stoi(manual.substr(at + entry.size())));
  }
  return statuses;
}

TEST(Statuses, TheManualListsEveryStatusOfTheTableAndNoOther) {
  std::set<int> table;
  for (const StatusMeaning& status : kNightStatuses) {
    EXPECT_TRUE(table.insert(status.status).second) << status.status << " twice";
  }
  EXPECT_EQ(ManualStatuses(), table);
}

TEST(Statuses, HelpBeginsWithTheUsageOfEveryForm) {
  const std::string help = *OptionText(ParseNightCommand({"--help"}));
  EXPECT_EQ(help.substr(0, UsageText().size()), UsageText());
  for (const char* form :
       {"--check CONFIG-FILE TRANSACTION-LOG", "--preview CONFIG-FILE TRANSACTION-LOG",
        "--restore [BACKUP] [--dry-run]", "--help", "--version"}) {
    EXPECT_NE(UsageText().find(form), std::string::npos) << form;
  }
}

}  // namespace
}  // namespace vestra
