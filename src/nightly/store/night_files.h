#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_file.h"
#include "host/host_files.h"

namespace vestra {

/// Ends the night: the board's code for the exit status and what went wrong, in words.
struct NightStopped {
  int code;
  std::string message;
};

/// What a host error means, in a few words for the report.
std::string_view HostErrorWords(HostError error);

/// The folder a host path stands in ("." for a bare name).
std::string FolderOf(const std::string& path);
/// The last component of a host path.
std::string NameOf(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);

/// The night's own file work over the host: every call either does its work or ends the
/// night with NightStopped, naming the file and the host's reason.
class NightFiles {
 public:
  explicit NightFiles(HostFiles& files) : files_(files) {}

  HostFiles& host() { return files_; }

  /// The stat of path, or nullopt when there is no such name.
  std::optional<HostStat> StatOf(const std::string& path);
  bool Exists(const std::string& path) { return StatOf(path).has_value(); }
  std::string Read(const std::string& path);
  /// Names in the folder, sorted by their bytes.
  std::vector<std::string> List(const std::string& folder);

  /// Writes bytes as the whole file and waits until they are on the disk.
  void WriteDurable(const std::string& path, std::string_view bytes);
  /// Where ReplaceDurable writes the new bytes first: path and this.
  static constexpr const char* kBesideSuffix = ".new";

  /// Replaces the file at path by bytes in one step: a file beside it is written to the
  /// disk first, then renamed over it, then the folder is written out.
  void ReplaceDurable(const std::string& path, std::string_view bytes);
  /// Appends bytes to path, made when missing.
  void Append(const std::string& path, std::string_view bytes);
  /// Appends bytes to path, made when missing, and waits until they are on the disk, with
  /// the file's name when it was made.
  void AppendDurable(const std::string& path, std::string_view bytes);
  /// Makes the folder when it is not there; a file of that name stops the night.
  void MakeFolder(const std::string& path);
  /// Makes each folder that is not there, in their order, and then puts their names on
  /// the disk, each folder they stand in once.
  void MakeFolders(const std::vector<std::string>& paths);

  void Rename(const std::string& from, const std::string& to);
  void Remove(const std::string& path);
  void RemoveFolder(const std::string& path);
  void SyncFolder(const std::string& path);
  void CopyOwnership(const std::string& from, const std::string& to);
  /// Writes size bytes at offset of the file open on from_handle (named from) as the
  /// whole file at path, and waits until they are on the disk.
  void CopyDurable(int from_handle, const std::string& from, uint64_t offset, uint64_t size,
                   const std::string& path);
  /// Cuts the file at path to size bytes and waits until that is on the disk.
  void CutDurable(const std::string& path, uint64_t size);
  /// Whether a process holds the file at path open (this one included).
  HeldOpen HeldOpenElsewhere(const std::string& path);
  /// The file that path names, links followed.
  std::string RealPath(const std::string& path);

  [[noreturn]] static void Stop(HostError error, std::string_view what, const std::string& path);

 private:
  /// Opens path in mode (what the failure to open it says: opening), writes bytes and
  /// waits until they are on the disk.
  void WriteAndSync(const std::string& path, HostOpenMode mode, std::string_view opening,
                    std::string_view bytes);
  /// Closes handle after a failure; the first failure is the one reported.
  void CloseAfterFailure(int handle) { files_.Close(handle); }

  HostFiles& files_;
};

/// A file read a piece at a time, wherever the piece lies, so that a file of any size
/// costs the same little memory. Closed when it goes, quietly: it is only read from, so
/// a failure to close loses nothing.
class PieceReader {
 public:
  PieceReader(NightFiles& files, const std::string& path);

  static constexpr size_t kPiece = 64 * 1024;

  const std::string& path() const { return path_; }
  int handle() const { return file_.handle(); }
  const HostFile& file() const { return file_; }
  /// Up to size bytes at offset into buffer; fewer only at the end of the file.
  size_t ReadAt(uint64_t offset, char* buffer, size_t size);
  /// The sum of the bytes from begin to end, taken on from sum; a file that ends before
  /// end stops the night.
  uint64_t SumOf(uint64_t sum, uint64_t begin, uint64_t end);

 private:
  std::string path_;
  HostFile file_;
};

}  // namespace vestra
