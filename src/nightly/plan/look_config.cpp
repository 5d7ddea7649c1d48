// The look at the config file, its walk of the listings and the drive settings.

#include "nightly/plan/look_work.h"

namespace vestra::look_work {

void Check::LookAtDrives(const std::vector<Text>& paths) {
  std::set<char> drives;
  for (const Text& path : paths) {
    if (path.size() >= 2 && path[1] == ':') {
      char letter = path[0];
      if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
      if (letter >= 'A' && letter <= 'Z') drives.insert(letter);
    }
  }
  for (char drive : drives) {
    if (!drives_said_.insert(drive).second) continue;
    const std::string name = std::string("VESTRA_DRIVE_") + drive;
    std::optional<std::string> folder = platform_.drives(drive);
    if (folder) {
      Say("Drive " + std::string(1, drive) + ": is " + *folder + " (" + name + ").");
    } else {
      Say("Drive " + std::string(1, drive) + ": is " + platform_.files.DriveRoot(drive) + " (" +
          name + " is not set).");
    }
  }
}

std::vector<Text> Check::LookAtConfig() {
  const Text& config = words_.config;
  about_ = config;
  LookAtDrives({config, words_.log});
  ResolvedPath path = Resolve(config);
  // The run reads it first of all: what its open raises is where a night ends.
  const int opens = RunOpenCode(config, FileMode::kReading);
  if (path.error != 0 || !path.exists) {
    NotFound("the config file " + config, path, opens);
    return {};
  }
  HostRights rights = rights_.of(path.host_path);
  if (opens != 0 || (rights.known && !rights.plain_file)) {
    // Neither a file nor a folder, a pipe say, is refused as a folder is.
    const int status = opens != 0 ? opens : code::kAccessDenied;
    Problem(status, "the config file " + config + " (" + path.host_path +
                        ") is not a file: a night ends with " + std::to_string(status) +
                        "; name the file itself");
    return {};
  }
  Say("Config file " + config + ": " + path.host_path + ".");
  return ConfigWalk(config);
}

/// The listings a run posts: slot 1, then on as long as the listing loop goes.
std::vector<Text> Check::ConfigWalk(const Text& config) {
  NoDisplay screen;
  auto state = std::make_unique<RunState>(
      Platform{platform_.files, platform_.clock, screen, platform_.drives});
  state->config_path = config;
  try {
    ReadDirList(*state);
  } catch (const RunEnded& ended) {
    Problem(ended.code,
            "the config file " + config + " cannot be read: a night ends with " +
                std::to_string(ended.code) +
                (ended.code == code::kSubscriptOutOfRange ? " (it has more than 100 lines)" : ""));
    return {};
  }
  std::vector<Text> listings{state->dir_list[1]};
  int slot = 2;
  for (; NamesListing(*state, slot); ++slot) listings.push_back(state->dir_list[slot]);
  // The walk stops at an empty line or one led by a blank; what stands from there on is
  // never posted.
  std::string unreached;
  for (int later = slot; later <= kDirListSlots; ++later) {
    const Text& line = state->dir_list[static_cast<size_t>(later)];
    if (line.find_first_not_of(' ') == Text::npos) continue;
    unreached += (unreached.empty() ? "" : ", ") + line;
  }
  if (!unreached.empty()) {
    Problem(night_status::kConfigCutShort,
            config + " line " + std::to_string(slot) + ": the list of listings ends at this " +
                (state->dir_list[static_cast<size_t>(slot)].empty() ? "empty line"
                                                                    : "line, led by a blank") +
                ", and a night never posts " + unreached + "; a night ends with " +
                std::to_string(night_status::kConfigCutShort) +
                ", changing nothing; remove the line or its leading blanks");
  }
  LookAtDrives(listings);
  return listings;
}

}  // namespace vestra::look_work
