#pragma once

namespace vestra {

/// From now on an interrupt (Ctrl-C), a request to end or a hang-up ends the run at once,
/// as the platform ends a process for it (exit status 128 + the signal on POSIX), with
/// what was written left as it stands. When the screen is drawn on a terminal, its cursor
/// is first put on the line below the last row drawn, so that the picture stays readable
/// and the shell's prompt starts on a line of its own. An interrupt that was ignored when
/// the program started stays ignored.
void InstallInterruptHandler();

}  // namespace vestra
