#include <windows.h>

#include "host/cp437.h"
#include "host/system.h"
#include "host/win32_host_files.h"
#include "host/win32_terminal.h"

namespace vestra {

std::unique_ptr<HostFiles> SystemHostFiles() { return std::make_unique<Win32HostFiles>(); }

std::unique_ptr<Clock> SystemClockOf() { return std::make_unique<SystemClock>(); }

std::unique_ptr<Display> StandardOutputDisplay() { return std::make_unique<ConsoleDisplay>(); }

// Read as UTF-16, so that a folder such as D:\Bäder reaches the board's bytes whatever
// the machine's ANSI code page is.
std::optional<std::string> EnvironmentSetting(const std::string& name) {
  std::wstring wide_name(name.begin(), name.end());
  DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(needed, L'\0');
  DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
  if (length >= needed) return std::nullopt;
  value.resize(length);
  std::string bytes;
  if (!Utf16ToCp437(std::u16string(value.begin(), value.end()), &bytes)) return std::nullopt;
  return bytes;
}

}  // namespace vestra
