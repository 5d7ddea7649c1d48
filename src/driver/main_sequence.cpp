#include "driver/main_sequence.h"

#include <memory>
#include <new>

#include "driver/command_line.h"
#include "input/dir_list.h"
#include "input/summaries.h"
#include "posting/posting_driver.h"

namespace vestra {

namespace {

/// Banner, directory list, transactions, posting, closing; ends by throwing RunEnded
/// when the trap ends the run.
void RunSteps(RunState& state) {
  try {
    state.status.ShowBanner(state.transaction_path);
    ReadDirList(state);
    ProcessTransactions(state);
    PostListings(state);
    state.channels.CloseAll();
  } catch (const Failure& failure) {
    state.trap.EndWith(failure.code);
  } catch (const std::bad_alloc&) {
    // A line or an item too big for memory ends the run like any other failure, so
    // what was written before it still reaches its file.
    state.trap.EndWith(code::kOutOfMemory);
  }
}

}  // namespace

int EndRun(RunState& state, int error_code) {
  if (int close_code = state.channels.CloseAllAtEnd(); close_code != 0) {
    state.screen.WriteText("Unrecoverable error--");
    state.screen.WriteNumber(close_code, true);
    error_code = close_code;
  }
  state.screen.Finish();
  return error_code;
}

int RunVestra(const std::vector<std::string>& args, Platform platform) {
  auto state = std::make_unique<RunState>(std::move(platform));
  if (!ParseCommandLine(args, *state)) {
    ShowUsage(state->screen);
    return EndRun(*state, 0);
  }
  int error_code = 0;
  try {
    RunSteps(*state);
  } catch (const RunEnded& ended) {
    error_code = ended.code;
  }
  return EndRun(*state, error_code);
}

}  // namespace vestra
