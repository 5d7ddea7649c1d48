#include "nightly/night/night_bulletins.h"

#include "bulletins/bulletins.h"
#include "host/system.h"

namespace vestra {

std::string BulletinsFolderSetting() {
  return EnvironmentSetting("VESTRA_NIGHTLY_BULLETINS").value_or(std::string());
}

int WriteNightBulletins(const Platform& platform, std::string_view config_path,
                        const std::string& folder, std::string& report) {
  if (folder.empty()) return 0;
  BulletinsOptions options;
  options.name = EnvironmentSetting("VESTRA_NIGHTLY_BOARD_NAME").value_or(std::string());
  const BulletinsOutcome outcome = RunBulletins(config_path, folder, options, platform);
  // The notes it cannot read and what failed, as vestra-bulletins tells them.
  report += outcome.messages;
  if (outcome.status != 0) {
    report += "Bulletins not written to " + folder + " (error code " +
              std::to_string(outcome.status) + "); the night's listings are in place.\n";
    return outcome.status;
  }
  report += "Bulletins written to " + folder + ": " + std::to_string(outcome.entries) +
            " entries of " + std::to_string(outcome.listings) + " listings.\n";
  return 0;
}

}  // namespace vestra
