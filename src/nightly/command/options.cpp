#include "nightly/command/options.h"

// The build gives the package's version; a build of the sources on their own (the
// fuzzers') has none.
#ifndef VESTRA_VERSION
#define VESTRA_VERSION "(no version)"
#endif

namespace vestra {

namespace {

constexpr const char* kVersion = "vestra-nightly " VESTRA_VERSION "\n";

constexpr const char* kUsage =
    "usage: vestra-nightly CONFIG-FILE TRANSACTION-LOG [/U] [/NL]\n"
    "       vestra-nightly --check CONFIG-FILE TRANSACTION-LOG [/U] [/NL]\n"
    "       vestra-nightly --preview CONFIG-FILE TRANSACTION-LOG [/U] [/NL] [--full]\n"
    "       vestra-nightly --restore [BACKUP] [--dry-run]\n"
    "       vestra-nightly --help | --version\n";

constexpr const char* kAbout =
    "\n"
    "Posts every record of the board's transaction log once into the listings the\n"
    "config file names, and puts the updated listings in place all at once.\n"
    "Run it from the board's working folder, with the VESTRA_DRIVE_<letter> settings\n"
    "that VESTRA uses.\n"
    "\n"
    "  --check    look at everything a night would need and change nothing; ends with 0\n"
    "             when a night would run clean, 1 when it found something to mend\n"
    "  --preview  run tonight's chunks over copies in a scratch folder and show what\n"
    "             tonight would change in each listing (50 entries each; --full for all)\n"
    "  --restore  put the listings, VESTRA.LOG and VESTRA.ERR back as they were before\n"
    "             the night of BACKUP (a folder in vestra.nightly/backups; the newest\n"
    "             when none is named), and queue that night's logs again; a listing\n"
    "             changed since is kept whole in vestra.nightly/edited first\n"
    "  --dry-run  with --restore: say what the restore would do, and change nothing\n"
    "  /U         post uploads only, without download counts\n"
    "  /NL        no posting records in VESTRA.LOG\n"
    "\n"
    "Settings: VESTRA_NIGHTLY_KEEP (backups kept, 14), VESTRA_NIGHTLY_ROTATE_KB (VESTRA.LOG\n"
    "and VESTRA.ERR above this size are moved aside at the end of a good night, 1024),\n"
    "VESTRA_NIGHTLY_WAIT (seconds a night waits for another node's listing folders, 600),\n"
    "VESTRA_NIGHTLY_BULLETINS (the folder vestra-bulletins writes into after a good night).\n"
    "See vestra-nightly(1).\n";

}  // namespace

std::optional<std::string> OptionText(const NightCommand& command) {
  if (command.action == NightAction::kHelp) return std::string(kUsage) + kAbout;
  if (command.action == NightAction::kVersion) return std::string(kVersion);
  return std::nullopt;
}

std::string UsageText() { return kUsage; }

}  // namespace vestra
