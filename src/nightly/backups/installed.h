#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestra {

/// How the sums of a record were taken: by ListingSum, or (in a backup of an earlier
/// version) byte by byte.
enum class InstalledSums : uint8_t { kWords, kBytes };

/// What a night put in place of one listing, kept with its backup so that a restore
/// can tell a listing changed since from one nobody touched.
struct Installed {
  /// The file of the backup that holds the listing as it was before the night.
  std::string file;
  /// The size and the sum of the bytes the night installed last.
  uint64_t size = 0;
  uint64_t sum = 0;
  /// Those of the bytes in place before that install: a night stopped before the
  /// install went in leaves them.
  uint64_t was_size = 0;
  uint64_t was_sum = 0;
  /// The lines the last install holds that the backup does not (the night's notes).
  std::vector<std::string> added;
  InstalledSums sums = InstalledSums::kWords;
  /// The sum of a listing's bytes taken as this record's sums were.
  uint64_t SumOf(std::string_view bytes) const;
  friend bool operator==(const Installed&, const Installed&) = default;
};

/// The file INSTALLED of a backup; installs: the number of the night's last install
/// record (EncodeInstallRecord) it takes in.
std::string EncodeInstalled(const std::vector<Installed>& installed, uint64_t installs = 0);
/// nullopt for anything that is not a whole file; *installs gets the number it gives.
std::optional<std::vector<Installed>> DecodeInstalled(std::string_view text,
                                                      uint64_t* installs = nullptr);

/// One install of a night, of the listings it changed, appended to a backup's file of
/// installs once INSTALLED is written: what a night writes at each chunk, on top of
/// INSTALLED rather than in place of it. Numbered from 1 on in a night.
struct InstallChange {
  Installed listing;
  /// The install told the lines it added (the night's last), which the record keeps.
  bool lines_told = false;
};
std::string EncodeInstallRecord(uint64_t number, const std::vector<InstallChange>& changed);
/// Puts the records of text numbered after after over installed, in their order (added
/// lines only where a record tells them); a record cut short or damaged ends them, as a
/// night stopped while it appended one leaves it. Gives the number of the last one, or
/// after.
uint64_t ApplyInstallRecords(std::string_view text, uint64_t after,
                             std::vector<Installed>& installed);

/// The sum of the whole of a listing's bytes, taken eight at a time, so that a night can
/// take it of every listing at every chunk. Two listings that differ in one run of up to
/// eight aligned bytes never share it.
uint64_t ListingSum(std::string_view bytes);

/// The sum of the whole of bytes, byte by byte: what a backup of an earlier version holds.
uint64_t SumOfBytes(std::string_view bytes);

/// The lines of bytes, each without its CR LF.
std::vector<std::string_view> LinesOf(std::string_view bytes);

/// The lines of after that before does not hold, counted line by line (a line twice in
/// after and once in before is one), in the order of after.
std::vector<std::string> LinesNotIn(std::string_view after, std::string_view before);

/// The lines a listing holds now that the night's install did not: those that neither
/// the backup nor the night's added lines hold.
std::vector<std::string> LinesAddedSince(std::string_view now, std::string_view backup,
                                         const std::vector<std::string>& night_added);

}  // namespace vestra
