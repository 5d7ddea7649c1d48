#pragma once

// A run state over a scratch board for the posting tests: drive C is the folder "c" of
// the scratch directory, the clock stands at 07-08-1989 21:30:05.

#include <memory>
#include <string>
#include <vector>

#include "run/run_state.h"
#include "support/screen_rows.h"
#include "support/test_support.h"

namespace vestra::testing {

/// 31 blanks and "|", the continuation line the board writes under an entry.
inline std::string Cont(const std::string& text = "") { return std::string(31, ' ') + "|" + text; }

/// The note prefix followed by text.
inline std::string Note(const std::string& text) { return std::string(31, ' ') + "| " + text; }

class PostingBoard {
 public:
  PostingBoard()
      : platform_({{'C', "c"}}), state_(std::make_unique<RunState>(platform_.platform())) {}

  RunState& state() { return *state_; }
  TestPlatform& platform() { return platform_; }

  /// Puts lines into the pass, slots from 1, as lines made in memory: none is the
  /// listing's, and no skipped line goes with them.
  void SetPass(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
      state_->line_buffer[i + 1] = lines[i];
      state_->line_origin[i + 1] = LineOrigin();
    }
    state_->line_count = static_cast<int>(lines.size());
    state_->skipped_after = LineSpan();
  }
  std::vector<std::string> Pass() const {
    return std::vector<std::string>(state_->line_buffer.begin() + 1,
                                    state_->line_buffer.begin() + 1 + state_->line_count);
  }
  void SetSummaries(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) state_->summary_list[i + 1] = lines[i];
    state_->summary_total = static_cast<int>(lines.size());
  }
  /// Screen row r without its trailing blanks.
  std::string Row(int r) const { return RowText(state_->screen, r); }

 private:
  ScratchDir dir_;
  TestPlatform platform_;
  std::unique_ptr<RunState> state_;
};

}  // namespace vestra::testing
