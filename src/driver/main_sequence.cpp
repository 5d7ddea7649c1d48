#include "driver/main_sequence.h"

#include <memory>
#include <new>

#include "driver/command_line.h"
#include "input/dir_list.h"
#include "input/summaries.h"
#include "posting/posting_driver.h"

namespace vestra {

namespace {

// The box is drawn in code page 437: 201 205 187 / 186 / 200 205 188.
#define VESTRA_HORIZONTALS                                                                   \
  "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD" \
  "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"

constexpr const char* kBanner[] = {
    "            \xC9" VESTRA_HORIZONTALS "\xBB",
    "            \xBA                V E S T R A                 \xBA",
    "            \xBA 7/8/89        FOR PCB 14           Ver .91 \xBA",
    "            \xBA   Posts transfer counts to your file dirs  \xBA",
    "            \xC8" VESTRA_HORIZONTALS "\xBC",
    "",
    "  This program will extract UP/DOWNload statistics from your UP/DOWN",
    "  log and posts them to your file descriptions. Your list of dirs",
    "  to be updated must be placed in the first command line parameter",
    "  and the file transaction log must be the second parameter.",
    "  The updated dirs will be written to a dir named $VESTRA that is",
    "  created under the dir named in the config file. ie. if you named",
    "  c:\\pcb\\gen\\dir1 in the config, then the update will be written to",
    "  c:\\pcb\\gen\\$vestra\\dir1",
};

#undef VESTRA_HORIZONTALS

/// Banner, directory list, transactions, posting, closing; ends by throwing RunEnded
/// when the trap ends the run.
void RunSteps(RunState& state) {
  try {
    ShowBanner(state);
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

void ShowBanner(RunState& state) {
  Screen& screen = state.screen;
  screen.ClearScreen();
  for (const char* line : kBanner) screen.WriteLine(line);
  screen.MoveCursor(19, 5);
  screen.WriteText("Currently processing transaction file - ");
  screen.WriteLine(state.transaction_path);
}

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
  return RunVestra(args, std::move(platform), RunOptions{});
}

int RunVestra(const std::vector<std::string>& args, Platform platform, RunOptions options) {
  (void)options;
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
