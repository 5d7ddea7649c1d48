#pragma once

#include <array>
#include <bitset>
#include <vector>

#include "host/board_paths.h"
#include "host/host_files.h"
#include "run/own_files.h"
#include "run/screen_trap.h"
#include "textio/channels.h"
#include "textio/screen.h"
#include "textio/status_screen.h"
#include "textio/text.h"

namespace vestra {

/// What a run is given from outside: the host's files, its clock and where the screen
/// is shown. Tests pass fakes.
struct Platform {
  HostFiles& files;
  Clock& clock;
  Display& display;
  DriveLookup drives;
};

/// How a run is started.
struct RunOptions {
  /// The run takes the one-run-at-a-time locks on its working folder and on its listings'
  /// folders itself. Off only for a caller that holds those locks already and runs the
  /// program inside its own process.
  bool take_lock = true;
};

constexpr int kDirListSlots = 100;
constexpr int kTransactionLimit = 500;
/// Rows 0 to 502 and columns 0 to 3; row 0, column 0 and rows 501 and 502 stay empty.
constexpr int kTransactionRows = kTransactionLimit + 3;
constexpr int kKindColumn = 1;
constexpr int kUserColumn = 2;
constexpr int kFileNameColumn = 3;
constexpr int kBufferSlots = 1000;
constexpr int kPassSize = 100;

using TransactionRow = std::array<Text, 4>;

/// Where a line of a pass came from in its listing, so that the copy can be written from
/// the listing itself wherever the pass left it as it was.
struct LineOrigin {
  /// The lines read before it that the pass does not keep: they go to the copy directly
  /// before it.
  LineSpan skipped_before;
  /// The line's own bytes; empty for a line the pass has changed or made.
  LineSpan bytes;
};

/// The program-wide values and tables of one run. Tables count their slots from 1;
/// slot 0 is never used.
struct RunState {
  explicit RunState(Platform platform)
      : screen(&platform.display),
        status(screen),
        trap(screen),
        paths(platform.files, std::move(platform.drives),
              std::vector<std::string>(kOwnNames.begin(), kOwnNames.end())),
        channels(platform.files, paths, trap),
        clock(platform.clock) {}

  Screen screen;
  /// What the stages show; the trap and the end of the run write on screen themselves.
  StatusScreen status;
  ScreenErrorTrap trap;
  BoardPaths paths;
  Channels channels;
  Clock& clock;

  // The command line.
  Text config_path;
  Text transaction_path;
  Text uploads_switch;
  bool no_log = false;

  std::array<Text, kDirListSlots + 1> dir_list;

  std::vector<TransactionRow> transaction_table;
  int transaction_count = 0;
  bool uploads_only = false;

  std::array<Text, kBufferSlots + 1> summary_list;
  int summary_total = 0;
  /// By summary slot: the file stands by its exact name as an entry of some listing the
  /// run posts, so that only entries of that name take its counts. Known once
  /// names_surveyed is set: the listings are read for it only when some key finds another
  /// file's entry, the one case where the answer changes a find.
  std::bitset<kBufferSlots + 1> listed_by_name;
  bool names_surveyed = false;
  std::array<Text, kBufferSlots + 1> line_buffer;
  int line_count = 0;
  /// By line_buffer slot: where each line of the pass stands in the listing.
  std::array<LineOrigin, kBufferSlots + 1> line_origin;
  /// The lines that the pass read after its last kept line and does not keep: they end
  /// its part of the copy.
  LineSpan skipped_after;
  /// Every byte the pass read after the listing's header, while the pass holds its lines
  /// as read and all of them are plain: its part of the copy is then these bytes as they
  /// stand. Empty once a line of the pass is changed or made.
  LineSpan pass_bytes;
};

}  // namespace vestra
