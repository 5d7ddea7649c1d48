#include "host/win32_host_files.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "host/ascii.h"
#include "host/cp437.h"
#include "host/win32_errors.h"

namespace vestra {

struct Win32HostFiles::OpenFile {
  HANDLE handle;
  /// Every write goes at the end, as the file opened for appending asks.
  bool append;
};

namespace {

// The program's own opens share everything, so that a file it holds twice, or renames
// while it reads it, is never refused it by itself.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows takes at most this many characters in a path without the long-path prefix.
constexpr size_t kShortPathLimit = MAX_PATH - 12;

// Each read or write moves at most this many bytes, which a DWORD always holds.
constexpr size_t kMaxTransfer = 1 << 30;

// A copy between two files goes through the program this many bytes at a time.
constexpr uint64_t kCopyBuffer = 1 << 20;

std::wstring WideOf(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

/// A host path (code-page-437 bytes) as the UTF-16 name the Win32 calls take. A long path
/// is made whole and given the prefix that lifts the 260-character limit.
std::wstring WideHostPath(const std::string& path) {
  std::wstring wide = WideOf(Cp437ToUtf16(path));
  if (wide.size() < kShortPathLimit) return wide;
  DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  if (full.starts_with(L"\\\\?\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

void Describe(const BY_HANDLE_FILE_INFORMATION& info, HostStat* out) {
  out->is_directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out->is_link = IsLink(info.dwFileAttributes);
  out->is_special = false;
  out->read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  out->identity.volume = info.dwVolumeSerialNumber;
  out->identity.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  out->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

/// The last error of a call that failed on path. Windows says "path not found" both where
/// a folder on the way is missing and where a name on the way is a file; a POSIX host
/// tells the two apart (a missing name, a folder on the way that is not one), and the
/// night's looks take the first for a name that is not there. So the folders on the way
/// are looked at, and the nearest that is there tells which it is.
HostError LastHostErrorAt(const std::string& path) {
  const DWORD error = GetLastError();
  if (error != ERROR_PATH_NOT_FOUND)
    return error == ERROR_SUCCESS ? HostError::kOther : HostErrorFromWin32(error);
  std::wstring folder = WideHostPath(path);
  for (;;) {
    // Past the first folder of the path stands the current folder, or a root: there.
    const size_t cut = folder.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut == 0) return HostError::kMissing;
    folder.resize(cut);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? HostError::kMissing
                                                          : HostError::kMissingFolder;
    }
  }
}

/// Describes what path names without reading or writing it, so that no other program's
/// sharing mode can refuse it.
HostError StatWith(const std::string& path, DWORD flags, HostStat* out) {
  HANDLE handle = CreateFileW(WideHostPath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastHostErrorAt(path);
  BY_HANDLE_FILE_INFORMATION info{};
  HostError error = HostError::kNone;
  // A name opened for no access may give no type at all; only a device or a pipe is
  // told apart here.
  if (DWORD type = GetFileType(handle); type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    *out = HostStat{};
    out->is_special = true;
  } else if (GetFileInformationByHandle(handle, &info)) {
    Describe(info, out);
  } else {
    error = LastHostError();
  }
  CloseHandle(handle);
  return error;
}

std::string InFolder(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + "/" + name;
}

/// A link at the name of a file to be emptied is removed, so that a new file takes its
/// place and the link's target is never opened.
HostError RemoveLinkAt(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !IsLink(attributes)) return HostError::kNone;
  BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(path.c_str())
                                                              : DeleteFileW(path.c_str());
  return removed ? HostError::kNone : LastHostError();
}

HostError MoveTo(HANDLE handle, int64_t offset, DWORD from, int64_t* now = nullptr) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(handle, distance, &position, from)) return LastHostError();
  if (now != nullptr) *now = position.QuadPart;
  return HostError::kNone;
}

/// ReadFile, with the end of the file as a read of nothing.
HostError ReadSome(HANDLE handle, char* buffer, size_t size, OVERLAPPED* at, size_t* got) {
  DWORD n = 0;
  if (!ReadFile(handle, buffer, static_cast<DWORD>(std::min(size, kMaxTransfer)), &n, at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return HostError::kNone;
    return LastHostError();
  }
  *got = n;
  return HostError::kNone;
}

}  // namespace

Win32HostFiles::Win32HostFiles() = default;

Win32HostFiles::~Win32HostFiles() {
  for (const auto& file : open_) {
    if (file != nullptr) CloseHandle(file->handle);
  }
}

Win32HostFiles::OpenFile* Win32HostFiles::Find(int handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= open_.size()) return nullptr;
  return open_[static_cast<size_t>(handle)].get();
}

// The handle number of a file just opened: small numbers, reused as files are closed, as a
// POSIX host's are.
int Win32HostFiles::NumberFor(void* file, bool append) {
  auto open = std::make_unique<OpenFile>(OpenFile{static_cast<HANDLE>(file), append});
  for (size_t slot = 0; slot < open_.size(); ++slot) {
    if (open_[slot] == nullptr) {
      open_[slot] = std::move(open);
      return static_cast<int>(slot);
    }
  }
  open_.push_back(std::move(open));
  return static_cast<int>(open_.size() - 1);
}

HostError Win32HostFiles::Stat(const std::string& path, HostStat* out) {
  return StatWith(path, 0, out);
}

HostError Win32HostFiles::StatLink(const std::string& path, HostStat* out) {
  return StatWith(path, FILE_FLAG_OPEN_REPARSE_POINT, out);
}

HostError Win32HostFiles::ListDirectory(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(WideHostPath(InFolder(path, "*")).c_str(), FindExInfoBasic,
                                   &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // A root holds no "." and "..": empty, it has nothing to find.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return HostError::kNone;
    HostError error = LastHostErrorAt(path);
    // A file listed as a folder is a folder on the way that is not one, whatever else
    // the host calls it.
    HostStat stat;
    if (Stat(path, &stat) == HostError::kNone && !stat.is_directory)
      return HostError::kMissingFolder;
    return error;
  }
  do {
    std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // A name with a character that no board byte stands for cannot be spelled by the
    // board, so it is not among the names the board can see.
    std::string bytes;
    if (Utf16ToCp437(std::u16string(name.begin(), name.end()), &bytes)) names->push_back(bytes);
  } while (FindNextFileW(search, &found));
  DWORD error = GetLastError();
  FindClose(search);
  if (error == ERROR_NO_MORE_FILES) return HostError::kNone;
  names->clear();
  return HostErrorFromWin32(error);
}

HostError Win32HostFiles::Open(const std::string& path, HostOpenMode mode, int* handle) {
  *handle = -1;
  std::wstring wide = WideHostPath(path);
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  if (mode == HostOpenMode::kWriteTruncate) {
    if (HostError error = RemoveLinkAt(wide); error != HostError::kNone) return error;
    access = GENERIC_WRITE;
    disposition = OPEN_ALWAYS;
  } else if (mode == HostOpenMode::kAppend) {
    access = GENERIC_READ | GENERIC_WRITE;
    disposition = OPEN_ALWAYS;
  }
  HANDLE file = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastHostErrorAt(path);
  // A pipe or a device (NUL, CON, COM1) can wait or read for ever: only a file on a disk
  // is read, anything else refused as a folder is.
  if (mode == HostOpenMode::kRead && GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return HostError::kDenied;
  }
  // Emptied here rather than made anew, so that a file keeps its attributes and its
  // identity, as a POSIX host's file emptied on opening does.
  if (mode == HostOpenMode::kWriteTruncate && !SetEndOfFile(file)) {
    HostError error = LastHostError();
    CloseHandle(file);
    return error;
  }
  *handle = NumberFor(file, mode == HostOpenMode::kAppend);
  return HostError::kNone;
}

HostError Win32HostFiles::OpenWithPermissions(const std::string& path, HostOpenMode mode,
                                              uint32_t permissions, int* handle) {
  (void)permissions;
  return Open(path, mode, handle);
}

HostError Win32HostFiles::Read(int handle, char* buffer, size_t size, size_t* got) {
  *got = 0;
  OpenFile* file = Find(handle);
  if (file == nullptr) return HostError::kOther;
  return ReadSome(file->handle, buffer, size, nullptr, got);
}

// A read at an offset moves the file's position on Windows; it is put back, so that the
// next Read goes on from where the last one stopped.
HostError Win32HostFiles::ReadAt(int handle, uint64_t offset, char* buffer, size_t size,
                                 size_t* got) {
  *got = 0;
  OpenFile* file = Find(handle);
  if (file == nullptr) return HostError::kOther;
  int64_t position = 0;
  if (HostError error = MoveTo(file->handle, 0, FILE_CURRENT, &position); error != HostError::kNone)
    return error;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  HostError error = ReadSome(file->handle, buffer, size, &at, got);
  HostError back = MoveTo(file->handle, position, FILE_BEGIN);
  return error != HostError::kNone ? error : back;
}

HostError Win32HostFiles::Write(int handle, const char* data, size_t size) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return HostError::kOther;
  if (file->append) {
    if (HostError error = MoveTo(file->handle, 0, FILE_END); error != HostError::kNone)
      return error;
  }
  while (size > 0) {
    DWORD n = 0;
    if (!WriteFile(file->handle, data, static_cast<DWORD>(std::min(size, kMaxTransfer)), &n,
                   nullptr)) {
      return LastHostError();
    }
    // A write that takes nothing would repeat for ever; the device is at fault.
    if (n == 0) return HostError::kOther;
    data += n;
    size -= n;
  }
  return HostError::kNone;
}

HostError Win32HostFiles::CopyRange(int from_handle, uint64_t offset, uint64_t size,
                                    int to_handle) {
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(size, kCopyBuffer)));
  while (size > 0) {
    size_t got = 0;
    size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, buffer.size()));
    if (HostError error = ReadAt(from_handle, offset, buffer.data(), wanted, &got);
        error != HostError::kNone)
      return error;
    // The file ends before the bytes asked for: it changed under the run.
    if (got == 0) return HostError::kOther;
    if (HostError error = Write(to_handle, buffer.data(), got); error != HostError::kNone)
      return error;
    offset += got;
    size -= got;
  }
  return HostError::kNone;
}

HostError Win32HostFiles::Truncate(int handle, uint64_t size) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return HostError::kOther;
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(file->handle, FileEndOfFileInfo, &end, sizeof end)) {
    return LastHostError();
  }
  return HostError::kNone;
}

HostError Win32HostFiles::SyncFile(int handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return HostError::kOther;
  if (!FlushFileBuffers(file->handle)) return LastHostError();
  return HostError::kNone;
}

HostError Win32HostFiles::Close(int handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return HostError::kOther;
  BOOL closed = CloseHandle(file->handle);
  open_[static_cast<size_t>(handle)].reset();
  return closed ? HostError::kNone : LastHostError();
}

HostError Win32HostFiles::Remove(const std::string& path) {
  if (!DeleteFileW(WideHostPath(path).c_str())) return LastHostErrorAt(path);
  return HostError::kNone;
}

HostError Win32HostFiles::Rename(const std::string& from, const std::string& to) {
  if (!MoveFileExW(WideHostPath(from).c_str(), WideHostPath(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return LastHostErrorAt(from);
  }
  return HostError::kNone;
}

HostError Win32HostFiles::MakeDirectory(const std::string& path) {
  if (!CreateDirectoryW(WideHostPath(path).c_str(), nullptr)) return LastHostErrorAt(path);
  return HostError::kNone;
}

HostError Win32HostFiles::RemoveFolder(const std::string& path) {
  if (!RemoveDirectoryW(WideHostPath(path).c_str())) return LastHostErrorAt(path);
  return HostError::kNone;
}

HostError Win32HostFiles::CopyOwnership(const std::string& from, const std::string& to) {
  constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  DWORD source = GetFileAttributesW(WideHostPath(from).c_str());
  if (source == INVALID_FILE_ATTRIBUTES) return LastHostError();
  std::wstring target = WideHostPath(to);
  DWORD now = GetFileAttributesW(target.c_str());
  if (now == INVALID_FILE_ATTRIBUTES) return LastHostError();
  DWORD wanted = (now & ~kCopiedAttributes) | (source & kCopiedAttributes);
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  if (wanted != now && !SetFileAttributesW(target.c_str(), wanted)) return LastHostError();
  return HostError::kNone;
}

// Windows file systems keep the names of a folder in their journal and offer no flush
// of a folder; what is left is to report a folder that is not there.
HostError Win32HostFiles::SyncFolder(const std::string& path) {
  HostStat stat;
  if (HostError error = Stat(path, &stat); error != HostError::kNone) return error;
  return stat.is_directory ? HostError::kNone : HostError::kMissingFolder;
}

HostError Win32HostFiles::LockFolder(const std::string& path, int* handle) {
  *handle = -1;
  HANDLE lock = CreateFileW(WideHostPath(InFolder(path, kLockFileName)).c_str(),
                            GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (lock == INVALID_HANDLE_VALUE) return LastHostErrorAt(path);
  *handle = NumberFor(lock, false);
  return HostError::kNone;
}

// The lock is the lock file, open to one run at a time and gone once that run closes it:
// a change notification of the folder's names wakes the wait when it goes, and the lock
// is tried again then. A change made after the notification was set up and before the
// wait satisfies the wait at once, so a lock let go between a try and the wait is not
// missed.
HostError Win32HostFiles::LockFolderWaiting(const std::string& path, std::chrono::milliseconds most,
                                            int* handle) {
  HostError error = LockFolder(path, handle);
  if (error != HostError::kLocked || most <= std::chrono::milliseconds(0)) return error;
  HANDLE change =
      FindFirstChangeNotificationW(WideHostPath(path).c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  if (change == INVALID_HANDLE_VALUE) return LastHostError();
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(most.count());
  for (;;) {
    error = LockFolder(path, handle);
    const ULONGLONG now = GetTickCount64();
    if (error != HostError::kLocked || now >= deadline) break;
    const DWORD waited = WaitForSingleObject(
        change, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 86400000)));
    if (waited == WAIT_TIMEOUT) continue;
    if (waited != WAIT_OBJECT_0 || !FindNextChangeNotification(change)) {
      error = LastHostError();
      break;
    }
  }
  FindCloseChangeNotification(change);
  return error;
}

HostError Win32HostFiles::StoredName(const std::string& path, const std::string& asked,
                                     std::string* name) {
  *name = asked;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(WideHostPath(path).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return LastHostErrorAt(path);
  FindClose(search);
  std::wstring_view stored = found.cFileName;
  // Only a spelling of the name asked for stands for it: a name that the file system
  // matched some other way (a short 8.3 alias) keeps the board's spelling.
  std::string bytes;
  if (Utf16ToCp437(std::u16string(stored.begin(), stored.end()), &bytes) &&
      SameIgnoringCase(bytes, asked)) {
    *name = bytes;
  }
  return HostError::kNone;
}

HostError Win32HostFiles::HeldOpenElsewhere(const std::string& path, HeldOpen* held) {
  *held = HeldOpen::kCannotTell;
  HANDLE file = CreateFileW(WideHostPath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_SHARING_VIOLATION) return LastHostErrorAt(path);
    *held = HeldOpen::kYes;
    return HostError::kNone;
  }
  CloseHandle(file);
  *held = HeldOpen::kNo;
  return HostError::kNone;
}

// A file is opened for writing and let go, as the install will open it; what a folder's
// access list allows is not told without trying, so a folder is taken as writable.
HostError Win32HostFiles::MayWrite(const std::string& path) {
  const std::wstring wide = WideHostPath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastHostErrorAt(path);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return HostError::kNone;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return HostError::kDenied;
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastHostErrorAt(path);
  CloseHandle(file);
  return HostError::kNone;
}

HostError Win32HostFiles::RealPath(const std::string& path, std::string* real) {
  HANDLE file = CreateFileW(WideHostPath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastHostErrorAt(path);
  std::wstring wide(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, wide.data(), static_cast<DWORD>(wide.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= wide.size()) {
    wide.resize(length + 1);
    length = GetFinalPathNameByHandleW(file, wide.data(), static_cast<DWORD>(wide.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  HostError error = length == 0 ? LastHostError() : HostError::kNone;
  CloseHandle(file);
  if (error != HostError::kNone) return error;
  wide.resize(length);
  // The host's own form of the path is "\\?\C:\..."; the program's paths have no prefix.
  const std::wstring_view prefix = L"\\\\?\\";
  if (wide.starts_with(prefix)) wide.erase(0, prefix.size());
  if (!Utf16ToCp437(std::u16string(wide.begin(), wide.end()), real)) return HostError::kBadName;
  return HostError::kNone;
}

std::string Win32HostFiles::DriveRoot(char drive) const { return std::string(1, drive) + ":/"; }

}  // namespace vestra
