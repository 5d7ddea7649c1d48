#pragma once

// The Windows form of RunProgram (program_run.h includes this): CreateProcess with a pipe for
// standard output, the memory cap a job object's.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "host/cp437.h"

namespace vestra::testing {

struct ProgramLimits {
  /// Caps the memory the program may take.
  uint64_t address_space = std::numeric_limits<uint64_t>::max();
  /// Nobody reads the program's standard output: its reading end is closed before the
  /// program starts, so that every write there fails.
  bool output_unread = false;
};

/// Whether a cap on the program's memory is kept: Wine keeps no memory limit of a job.
inline bool MemoryCapsHold() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr;
}

namespace win32_run {

inline std::wstring Wide(const std::string& bytes) {
  std::u16string text = Cp437ToUtf16(bytes);
  return std::wstring(text.begin(), text.end());
}

/// An argument as the C runtime splits a command line: quoted, with backslashes before a
/// quote doubled.
inline std::wstring Quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

/// The given settings, over this process's environment without any VESTRA_ setting of
/// its own: Windows and Wine need their own variables to start a program at all.
inline std::wstring EnvironmentBlock(const std::vector<std::string>& settings) {
  std::wstring block;
  wchar_t* inherited = GetEnvironmentStringsW();
  for (const wchar_t* entry = inherited; *entry != L'\0'; entry += wcslen(entry) + 1) {
    if (_wcsnicmp(entry, L"VESTRA_", 7) == 0) continue;
    block += entry;
    block += L'\0';
  }
  FreeEnvironmentStringsW(inherited);
  for (const auto& setting : settings) {
    block += Wide(setting);
    block += L'\0';
  }
  return block + L'\0';
}

}  // namespace win32_run

/// Runs program in dir with the given environment ("NAME=value" texts).
inline ProgramOutcome RunProgram(const std::string& program, const std::filesystem::path& dir,
                                 const std::vector<std::string>& args,
                                 const std::vector<std::string>& environment,
                                 const ProgramLimits& limits = {}) {
  using namespace win32_run;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return {};
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  if (limits.output_unread) {
    CloseHandle(read_end);
    read_end = nullptr;
  }
  HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inheritable, OPEN_EXISTING, 0, nullptr);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring command = Quoted(Wide(program));
  for (const auto& arg : args) command += L" " + Quoted(Wide(arg));
  std::wstring block = EnvironmentBlock(environment);
  std::wstring folder = dir.wstring();

  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (limits.address_space != std::numeric_limits<uint64_t>::max()) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION cap{};
    cap.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    cap.ProcessMemoryLimit = static_cast<SIZE_T>(limits.address_space);
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &cap, sizeof cap);
  }
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, block.data(),
                                folder.c_str(), &startup, &process);
  CloseHandle(write_end);
  CloseHandle(nothing);
  ProgramOutcome outcome;
  if (started) {
    AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    char buffer[4096];
    DWORD got = 0;
    while (read_end != nullptr && ::ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) &&
           got > 0) {
      outcome.screen.append(buffer, got);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (GetExitCodeProcess(process.hProcess, &status)) outcome.status = static_cast<int>(status);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION used{};
    if (QueryInformationJobObject(job, JobObjectExtendedLimitInformation, &used, sizeof used,
                                  nullptr)) {
      outcome.peak_kb = static_cast<long>(used.PeakProcessMemoryUsed / 1024);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  if (read_end != nullptr) CloseHandle(read_end);
  CloseHandle(job);
  return outcome;
}

}  // namespace vestra::testing
