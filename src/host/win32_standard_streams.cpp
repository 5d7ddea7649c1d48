#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "host/standard_streams.h"
#include "host/win32_errors.h"

namespace vestra {

namespace {

HostError WriteAll(DWORD which, std::string_view bytes) {
  HANDLE out = GetStdHandle(which);
  if (out == INVALID_HANDLE_VALUE || out == nullptr) return HostError::kOther;
  for (size_t done = 0; done < bytes.size();) {
    DWORD size = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    DWORD written = 0;
    if (!WriteFile(out, bytes.data() + done, size, &written, nullptr)) return LastHostError();
    if (written == 0) return HostError::kOther;
    done += written;
  }
  return HostError::kNone;
}

}  // namespace

HostError WriteStandardOutput(std::string_view bytes) { return WriteAll(STD_OUTPUT_HANDLE, bytes); }

void WriteStandardError(std::string_view bytes) { WriteAll(STD_ERROR_HANDLE, bytes); }

void KeepLineEndsOfStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace vestra
