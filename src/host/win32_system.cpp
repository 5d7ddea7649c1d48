#include <windows.h>
// shellapi.h needs what windows.h declares.
#include <shellapi.h>

#include <utility>

#include "host/cp437.h"
#include "host/system.h"
#include "host/win32_host_files.h"
#include "host/win32_terminal.h"

namespace vestra {

std::unique_ptr<HostFiles> SystemHostFiles() { return std::make_unique<Win32HostFiles>(); }

std::unique_ptr<Clock> SystemClockOf() { return std::make_unique<SystemClock>(); }

std::unique_ptr<Display> StandardOutputDisplay() { return std::make_unique<ConsoleDisplay>(); }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    std::string bytes;
    for (const wchar_t* c = wide[i]; *c != L'\0'; ++c) {
      int byte = Cp437ByteOf(static_cast<char16_t>(*c));
      bytes += byte < 0 ? '?' : static_cast<char>(byte);
    }
    args.push_back(std::move(bytes));
  }
  LocalFree(wide);
  return args;
}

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
