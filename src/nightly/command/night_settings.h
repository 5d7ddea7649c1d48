#pragma once

#include <chrono>
#include <string>

namespace vestra {

struct NightSettings {
  /// Backups of this many nights are kept; older ones are removed.
  int keep_nights = 14;
  /// VESTRA.LOG and VESTRA.ERR above this many kilobytes are moved aside at the end of
  /// a good night.
  long rotate_kb = 1024;
  /// How long a log whose last record has no line end is left before it is looked at
  /// again, and how long its size must stand still where the host cannot tell whether
  /// another program has it open.
  std::chrono::milliseconds look_again{3000};
  /// How long the night waits for another program to close a queued log.
  std::chrono::milliseconds writer_wait{30000};
  /// How long the night waits for a night or a VESTRA run of another working folder to
  /// let go of a listing's folder.
  std::chrono::seconds listing_wait{600};
  /// Where a preview makes its scratch folder: the host's folder for temporary files.
  std::string scratch_folder = "/tmp";
};

/// Reads VESTRA_NIGHTLY_KEEP (a whole number from 1), VESTRA_NIGHTLY_ROTATE_KB (a whole
/// number from 1) and VESTRA_NIGHTLY_WAIT (seconds, a whole number from 0) into the
/// settings, and the host's folder for temporary files; a setting unset or not such a
/// number keeps its default.
NightSettings EnvironmentSettings();

}  // namespace vestra
