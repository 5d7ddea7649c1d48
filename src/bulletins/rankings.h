#pragma once

#include <unordered_map>
#include <vector>

#include "bulletins/board_reading.h"

namespace vestra {

/// An uploader's part of the board.
struct UploaderRank {
  Text name;
  int files = 0;
  long downloads = 0;
};

/// What the bulletins show, gathered entry by entry in memory that does not grow with
/// the listings: the top files are cut back to the most wanted as they come.
class Rankings {
 public:
  /// today: the run date's day number; the new files are those whose date is one of the
  /// days newest days up to today.
  Rankings(int top, int days, long today) : top_(top), days_(days), today_(today) {}

  void Add(const BoardEntry& entry);

  /// The most downloaded files (downloads above 0), most first, ties by name, then by
  /// listing and place.
  std::vector<BoardEntry> TopFiles();
  /// The new files, newest first, ties by name, then by listing and place.
  std::vector<BoardEntry> NewFiles();
  /// The uploaders by the downloads of their files, most first, ties by name; at most top.
  std::vector<UploaderRank> Uploaders() const;

  int top() const { return top_; }
  int days() const { return days_; }
  long today() const { return today_; }
  long entries() const { return entries_; }

 private:
  void CutTop();

  int top_;
  int days_;
  long today_;
  long entries_ = 0;
  std::vector<BoardEntry> top_files_;
  // The downloads of the last of the top once it is full: fewer never enter it.
  int cutoff_ = 0;
  std::vector<BoardEntry> new_files_;
  std::unordered_map<Text, UploaderRank> uploaders_;
};

}  // namespace vestra
