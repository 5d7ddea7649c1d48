#pragma once

// One whole run of the program in this process, on the board in the working directory:
// drive C: is its folder "c", the clock stands still (so dates and times agree from run to
// run), and every host call is counted and may be failed.

#include <string>
#include <vector>

#include "driver/main_sequence.h"
#include "support/test_support.h"

namespace vestra::testing {

/// The host call to fail: number call (from 1), once, or with every call after it when
/// persistent. Call 0 fails nothing.
struct HostFault {
  long call = 0;
  HostError error = HostError::kNone;
  bool persistent = false;
};

struct BoardRun {
  int status;
  std::string screen;              ///< the final picture
  std::vector<std::string> calls;  ///< the host calls by name, in order
};

inline BoardRun RunBoard(const std::vector<std::string>& args, HostFault fault = {},
                         RunOptions options = {}) {
  TestPlatform platform({{'C', "c"}});
  FaultyHostFiles faulty(platform.files());
  if (fault.call > 0) faulty.FailAt(fault.call, fault.error, fault.persistent);
  Platform p = platform.platform();
  int status = RunVestra(args, Platform{faulty, p.clock, p.display, p.drives}, options);
  return BoardRun{status, platform.display().picture(), faulty.log()};
}

}  // namespace vestra::testing
