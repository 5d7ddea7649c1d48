#pragma once

#include <set>
#include <string>

#include "nightly/night_files.h"

namespace vestra {

/// The listings as they were before a night, in a folder of that night's own under the
/// backups folder (named by the night's stamp and a number), one file each
/// (number-name), with a file LISTINGS that names where each came from.
class NightBackups {
 public:
  NightBackups(NightFiles& files, std::string backups, std::string stamp)
      : files_(files), backups_(std::move(backups)), stamp_(std::move(stamp)) {}

  /// Keeps the listing's bytes on the disk, once a night: before the first chunk that
  /// replaces it. The backup's name is in its folder when this returns; the caller
  /// writes the folder out.
  void BackUp(const std::string& listing);
  /// The night's backup folder; empty until the first backup.
  const std::string& folder() const { return folder_; }
  /// Removes the folders of all but the newest keep nights; returns how many went.
  int Prune(int keep);

 private:
  NightFiles& files_;
  std::string backups_;
  std::string stamp_;
  std::string folder_;
  std::string index_;
  std::set<std::string> kept_;
};

}  // namespace vestra
