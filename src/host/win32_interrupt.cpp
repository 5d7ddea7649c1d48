#include <windows.h>

#include "host/interrupt.h"
#include "host/win32_terminal.h"

namespace vestra {

namespace {

// The exit status of a run ended from outside: 128 and the number the C runtime gives
// the event (SIGINT 2, SIGBREAK 21), and a closed console as a hang-up (1), as on POSIX.
constexpr UINT kInterruptStatus = 128 + 2;
constexpr UINT kBreakStatus = 128 + 21;
constexpr UINT kHangUpStatus = 128 + 1;

// Runs on a thread of its own that the console starts. The run ends at once; what was
// written is the system's already and stays written.
BOOL WINAPI EndRun(DWORD event) {
  UINT status = kHangUpStatus;
  if (event == CTRL_C_EVENT) status = kInterruptStatus;
  if (event == CTRL_BREAK_EVENT) status = kBreakStatus;
  LeaveConsoleForInterrupt();
  ExitProcess(status);
}

}  // namespace

void InstallInterruptHandler() { SetConsoleCtrlHandler(EndRun, TRUE); }

}  // namespace vestra
