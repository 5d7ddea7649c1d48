#include <windows.h>

#include "host/interrupt.h"
#include "host/win32_terminal.h"

namespace vestra {

namespace {

// The exit status of a run ended from outside, 128 and a signal's number as on POSIX: the
// number the C runtime gives the event (SIGINT 2, SIGBREAK 21), a closed console as a
// hang-up (1), a logoff or shutdown as a request to end (15).
constexpr UINT kInterruptStatus = 128 + 2;
constexpr UINT kBreakStatus = 128 + 21;
constexpr UINT kHangUpStatus = 128 + 1;
constexpr UINT kEndStatus = 128 + 15;

// Runs on a thread of its own that the console starts. The run ends at once; what was
// written is the system's already and stays written.
BOOL WINAPI EndRun(DWORD event) {
  UINT status = kEndStatus;
  if (event == CTRL_C_EVENT) status = kInterruptStatus;
  if (event == CTRL_BREAK_EVENT) status = kBreakStatus;
  if (event == CTRL_CLOSE_EVENT) status = kHangUpStatus;
  LeaveConsoleForInterrupt();
  ExitProcess(status);
}

}  // namespace

void InstallInterruptHandler() { SetConsoleCtrlHandler(EndRun, TRUE); }

}  // namespace vestra
