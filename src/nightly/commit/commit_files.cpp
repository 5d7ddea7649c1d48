#include "nightly/commit/commit_files.h"

#include <algorithm>
#include <vector>

#include "host/error_code.h"

namespace vestra {

namespace {

constexpr size_t kBlock = 64 * 1024;

/// The file open for reading, a block at a time; closed when it goes, quietly.
class BlockReader {
 public:
  BlockReader(NightFiles& files, const std::string& path) : path_(path) {
    if (HostError error = HostFile::Open(files.host(), path_, HostOpenMode::kRead, &file_);
        error != HostError::kNone) {
      NightFiles::Stop(error, "open", path_);
    }
  }

  /// The next bytes; empty at the end.
  std::string_view Next() {
    size_t got = 0;
    if (HostError error = file_.Read(buffer_.data(), buffer_.size(), &got);
        error != HostError::kNone) {
      NightFiles::Stop(error, "read", path_);
    }
    return std::string_view(buffer_.data(), got);
  }
  void Close() {
    if (HostError error = file_.Close(); error != HostError::kNone)
      NightFiles::Stop(error, "close", path_);
  }

 private:
  const std::string& path_;
  HostFile file_;
  std::vector<char> buffer_ = std::vector<char>(kBlock);
};

/// A file open for writing or appending, closed quietly after a failure; the first
/// failure is the one reported.
class OpenForWriting {
 public:
  OpenForWriting(NightFiles& files, const std::string& path, int handle)
      : path_(path), file_(files.host(), handle) {}

  int handle() const { return file_.handle(); }
  void Check(HostError error, std::string_view what) {
    if (error != HostError::kNone) NightFiles::Stop(error, what, path_);
  }
  void Write(std::string_view bytes) {
    Check(file_.files().Write(file_.handle(), bytes.data(), bytes.size()), "write");
  }
  void SyncAndClose() {
    Check(file_.files().SyncFile(file_.handle()), "write");
    Check(file_.Close(), "close");
  }

 private:
  const std::string& path_;
  HostFile file_;
};

}  // namespace

void SyncFileAt(NightFiles& files, const std::string& path) {
  int handle = -1;
  if (HostError error = files.host().Open(path, HostOpenMode::kAppend, &handle);
      error != HostError::kNone) {
    NightFiles::Stop(error, "open", path);
  }
  OpenForWriting(files, path, handle).SyncAndClose();
}

void WriteDurableLike(NightFiles& files, const std::string& path, std::string_view bytes,
                      const std::string& model, bool take_owner) {
  HostStat model_stat;
  if (HostError error = files.host().Stat(model, &model_stat); error != HostError::kNone) {
    NightFiles::Stop(error, "look at", model);
  }
  int handle = -1;
  if (HostError error = files.host().OpenWithPermissions(path, HostOpenMode::kWriteTruncate,
                                                         model_stat.permissions, &handle);
      error != HostError::kNone) {
    NightFiles::Stop(error, "create", path);
  }
  OpenForWriting file(files, path, handle);
  file.Write(bytes);
  if (take_owner) {
    file.Check(files.host().CopyOwnership(model, path),
               "give the owner, group and mode of " + model + " to");
  }
  file.SyncAndClose();
}

void ApplyAddition(NightFiles& files, const Addition& addition) {
  std::optional<HostStat> stat = files.StatOf(addition.file);
  if ((stat ? stat->size : 0) < addition.keep) {
    throw NightStopped{code::kDeviceIoError,
                       addition.file + " is shorter than this night left it (" +
                           std::to_string(addition.keep) +
                           " bytes): it was changed while the install was under way; it is left "
                           "as it is"};
  }
  int handle = -1;
  if (HostError error = files.host().Open(addition.file, HostOpenMode::kAppend, &handle);
      error != HostError::kNone) {
    NightFiles::Stop(error, "open", addition.file);
  }
  OpenForWriting file(files, addition.file, handle);
  file.Check(files.host().Truncate(handle, addition.keep), "cut back");
  BlockReader staged(files, addition.staged);
  for (std::string_view block = staged.Next(); !block.empty(); block = staged.Next()) {
    file.Write(block);
  }
  staged.Close();
  file.SyncAndClose();
}

std::string ReadTail(NightFiles& files, const std::string& path, uint64_t size, uint64_t most) {
  HostFile file;
  if (HostError error = HostFile::Open(files.host(), path, HostOpenMode::kRead, &file);
      error != HostError::kNone) {
    NightFiles::Stop(error, "open", path);
  }
  std::string tail(static_cast<size_t>(std::min(size, most)), '\0');
  size_t got = 0;
  HostError error = file.ReadAt(size - tail.size(), tail.data(), tail.size(), &got);
  // Only read from: a failure to close loses nothing.
  file.Close();
  if (error != HostError::kNone) NightFiles::Stop(error, "read", path);
  if (got != tail.size()) NightFiles::Stop(HostError::kOther, "read", path);
  return tail;
}

std::vector<int> CountLinesStarting(std::string_view bytes,
                                    const std::vector<std::string_view>& prefixes) {
  std::vector<int> counts(prefixes.size(), 0);
  for (size_t from = 0; from < bytes.size();) {
    size_t end = bytes.find('\n', from);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(from, end - from);
    for (size_t i = 0; i < prefixes.size(); ++i) {
      if (line.starts_with(prefixes[i])) ++counts[i];
    }
    from = end + 1;
  }
  return counts;
}

}  // namespace vestra
