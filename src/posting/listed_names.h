#pragma once

#include <bitset>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "run/run_state.h"
#include "textio/byte_source.h"
#include "textio/text.h"

namespace vestra {

/// The file names of the summary lines, looked for as the names of entry lines. A file
/// listed as X.ASM beside X.AQM shares its key with it; by its own name it is told apart.
class ListedNames {
 public:
  /// The names of slots 1 to summary_total of summaries (slot 0 unused); they must
  /// outlive this.
  ListedNames(std::span<const Text> summaries, int summary_total);

  /// Marks every sought name that stands as the EntryName of an entry line of the
  /// listing, read by the line rules of text files.
  void Survey(ByteSource& listing);
  /// Marks the name if the line is an entry line whose name is sought.
  void Look(std::string_view line);

  /// Every name sought stands somewhere: no further listing can change the answer.
  bool AllListed() const { return unlisted_ == 0; }
  /// The summary slots whose names stand as an entry's, by slot.
  const std::vector<bool>& listed() const { return listed_; }

 private:
  struct Name {
    std::string_view name;
    std::vector<int> slots;
    bool listed = false;
  };
  static size_t QuadHashOf(std::string_view text);
  static size_t HashOf(std::string_view name);
  void Mark(Name& name);
  bool MayName(std::string_view line) const;
  bool MayNameAt(const char* at) const;
  void LookClosely(std::string_view line);
  template <typename Form>
  size_t LookAtPlainLines(std::string_view bytes);
  size_t LookAtPlainLinesNative(std::string_view bytes);
  size_t LookAtPlainLinesAvx2(std::string_view bytes);
  static bool OnlyTabsAndTheLike(const char* block, uint64_t places);

  std::vector<Name> names_;           // open addressing; the size is a power of two
  std::bitset<1 << 16> first_quads_;  // by the hash of the first four bytes of a name sought
  std::vector<bool> listed_;          // by summary slot
  size_t unlisted_ = 0;
  size_t longest_ = 0;
  bool short_names_ = false;  // some name sought is shorter than four bytes
};

/// Reads every listing the run posts, once, for the summary lines whose file stands as
/// an entry by its exact name, into listed_by_name, and sets names_surveyed. A listing
/// that cannot be read is passed over: the posting meets it as it would have without
/// this look. The listings are the run's sources, which it never writes, so the answer
/// is the same whenever in the run it is taken.
void NoteListedNames(RunState& state);

/// Whether the file of the summary line in summary_slot stands by its exact name as an
/// entry of some listing the run posts; the listings are read the first time it is asked.
bool ListedByName(RunState& state, int summary_slot);

}  // namespace vestra
