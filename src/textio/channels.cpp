#include "textio/channels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "textio/open_channel.h"
#include "textio/text.h"

namespace vestra {

namespace {

std::string NumberItem(int value) { return NumberText(value) + " "; }

}  // namespace

Channels::Channels(HostFiles& files, BoardPaths& paths, ErrorTrap& trap)
    : files_(files), paths_(paths), trap_(trap), rules_(files, paths) {}

Channels::~Channels() {
  // Whatever is still open when a run is torn down goes without its buffer.
  for (auto& open : channels_) {
    if (open) open->file_.Close();
  }
  for (auto& open : idle_) open->file_.Close();
}

void Channels::Fail(int error_code) { trap_.Raise(error_code); }

bool Channels::ValidNumber(int channel) {
  if (channel >= 1 && channel <= kLastChannel) return true;
  Fail(code::kBadFileNumber);
  return false;
}

Channels::OpenChannel* Channels::Find(int channel) {
  if (!ValidNumber(channel)) return nullptr;
  OpenChannel* open = channels_[channel].get();
  if (open == nullptr) Fail(code::kBadFileNumber);
  return open;
}

bool Channels::IsOpen(int channel) const {
  return channel >= 1 && channel <= kLastChannel && channels_[channel] != nullptr;
}

bool Channels::OpenOnAnotherChannel(const HostStat& stat, int channel) const {
  for (int other = 1; other <= kLastChannel; ++other) {
    const OpenChannel* open = channels_[other].get();
    if (other != channel && open != nullptr && open->identity_.identity == stat.identity) {
      return true;
    }
  }
  return false;
}

bool Channels::IsGuarded(const HostStat& stat) const {
  return std::find(guarded_.begin(), guarded_.end(), stat.identity) != guarded_.end();
}

void Channels::GuardFromWriting(std::string_view path) {
  if (path.empty()) return;
  ResolvedPath resolved = paths_.Resolve(path);
  if (resolved.error != 0 || !resolved.exists) return;
  HostStat stat;
  if (files_.Stat(resolved.host_path, &stat) != HostError::kNone || stat.is_directory) return;
  if (!IsGuarded(stat)) guarded_.push_back(stat.identity);
}

std::optional<uint32_t> Channels::PermissionsOf(int channel) const {
  if (!IsOpen(channel)) return std::nullopt;
  return channels_[channel]->identity_.permissions;
}

void Channels::OpenFile(std::string_view path, int channel, FileMode mode,
                        IdleAfterClose after_close, std::optional<uint32_t> permissions) {
  if (mode == FileMode::kReading) trap_.AboutToRead(path);
  if (!ValidNumber(channel)) return;
  if (channels_[channel]) return Fail(code::kFileAlreadyOpen);
  ResolvedPath resolved;
  if (int error_code = rules_.Resolve(path, &resolved); error_code != 0) return Fail(error_code);

  if (mode == FileMode::kAppending && resolved.exists) {
    // An idle file, by the host path it was opened by is had back without a look.
    for (size_t at = 0; at < idle_.size(); ++at) {
      if (idle_[at]->host_path_ != resolved.host_path) continue;
      TakeBack(at, channel, after_close);
      return;
    }
  }
  // Opening for writing empties the name itself: a link there is replaced by a new file,
  // so its target is never the file, nor open, nor read-only.
  const bool follow_link = mode != FileMode::kWriting;
  HostStat stat;
  bool take_back = false;
  size_t idle_at = 0;
  if (resolved.exists) {
    HostError err = rules_.StatName(resolved, mode, &stat);
    if (err != HostError::kNone) return Fail(ErrorCodeOf(err));
    idle_at = IdleHolding(stat);
    take_back = idle_at != idle_.size() && mode == FileMode::kAppending;
    // An idle file opened again in another mode is closed for good first, so that the
    // host shows all that was written to it.
    if (idle_at != idle_.size() && !take_back) {
      if (int error_code = StatWritten(resolved.host_path, &stat, follow_link); error_code != 0) {
        return Fail(error_code);
      }
    }
  }
  const bool new_name = OpenRules::NewName(resolved, stat);
  const bool in_use = mode != FileMode::kReading && !new_name &&
                      (OpenOnAnotherChannel(stat, channel) || IsGuarded(stat));
  if (int error_code = OpenRules::NameCode(resolved, mode, stat, in_use); error_code != 0) {
    return Fail(error_code);
  }
  if (mode != FileMode::kReading) {
    if (!new_name && take_back) return TakeBack(idle_at, channel, after_close);
    const bool test_folder = new_name && !OpenRules::FollowsLink(mode, stat);
    if (int error_code = test_folder ? rules_.NewNameFolder(resolved.parent) : 0; error_code != 0) {
      return Fail(error_code);
    }
  }

  HostOpenMode host_mode = mode == FileMode::kReading   ? HostOpenMode::kRead
                           : mode == FileMode::kWriting ? HostOpenMode::kWriteTruncate
                                                        : HostOpenMode::kAppend;
  int handle = -1;
  HostError opened =
      permissions ? files_.OpenWithPermissions(resolved.host_path, host_mode, *permissions, &handle)
                  : files_.Open(resolved.host_path, host_mode, &handle);
  if (HostError err = opened; err != HostError::kNone) {
    return Fail(mode == FileMode::kReading ? ErrorCodeOf(err) : OpenRules::NewNameErrorCode(err));
  }
  HostFile file(files_, handle);
  if (new_name) {
    if (HostError err = files_.Stat(resolved.host_path, &stat); err != HostError::kNone) {
      file.Close();
      return Fail(OpenRules::NewNameErrorCode(err));
    }
  }
  bool tail_clean = true;
  if (mode == FileMode::kAppending && !CutAtEndMark(file, stat.size, &tail_clean)) return;
  if (!resolved.exists) paths_.NoteMade(resolved);
  channels_[channel] = std::make_unique<OpenChannel>(*this, mode, std::move(file), stat);
  channels_[channel]->idle_after_close_ = after_close;
  channels_[channel]->tail_clean_ = tail_clean;
  channels_[channel]->host_path_ = std::move(resolved.host_path);
}

void Channels::LookThrough(std::string_view path, const std::function<void(ByteSource&)>& read) {
  ResolvedPath resolved;
  if (rules_.Resolve(path, &resolved) != 0 || !resolved.exists) return;
  HostStat stat;
  if (rules_.StatName(resolved, FileMode::kReading, &stat) != HostError::kNone) return;
  // What the run has written to the file and holds idle is written out first, as an open
  // would, so that the look sees it.
  if (IdleHolding(stat) != idle_.size() && StatWritten(resolved.host_path, &stat, true) != 0) {
    return;
  }
  if (OpenRules::NameCode(resolved, FileMode::kReading, stat, false) != 0) return;
  int handle = -1;
  if (files_.Open(resolved.host_path, HostOpenMode::kRead, &handle) != HostError::kNone) return;
  HostFile file(files_, handle);
  FileSource source(file, FileSource::Pieces{64 * 1024, 64 * 1024});
  read(source);
}

bool Channels::CutAtEndMark(HostFile& file, uint64_t size, bool* tail_clean) {
  *tail_clean = true;
  size_t tail = size < kAppendTail ? static_cast<size_t>(size) : kAppendTail;
  if (tail == 0) return true;
  char bytes[kAppendTail];
  size_t got = 0;
  HostError err = file.ReadAt(size - tail, bytes, tail, &got);
  if (err == HostError::kNone) {
    const void* mark = std::memchr(bytes, kCtrlZ, got);
    if (mark == nullptr) return true;
    // Cut short, the file may hold a mark among its new last bytes.
    *tail_clean = false;
    auto offset = static_cast<uint64_t>(static_cast<const char*>(mark) - bytes);
    err = files_.Truncate(file.handle(), size - tail + offset);
    if (err == HostError::kNone) return true;
  }
  file.Close();
  Fail(ErrorCodeOf(err));
  return false;
}

int Channels::WriteOut(OpenChannel& open) {
  HostError err = HostError::kNone;
  if (!open.output_.empty()) {
    open.LookForEndMarks();
    open.written_ += open.output_.size();
    err = files_.Write(open.file_.handle(), open.output_.data(), open.output_.size());
    open.output_.clear();
    open.looked_at_ = 0;
  }
  if (err == HostError::kNone && open.copy_size_ > 0) err = WriteCopy(open);
  if (err == HostError::kNone) return 0;
  // A buffer that could not be written closes the file, so a full disk is met once.
  open.file_.Close();
  return TransferErrorCode(err);
}

int Channels::Flush(int channel) {
  int error_code = WriteOut(*channels_[channel]);
  if (error_code != 0) channels_[channel].reset();
  return error_code;
}

int Channels::CloseOne(int channel) {
  if (!channels_[channel]) return 0;
  if (channels_[channel]->mode_ == FileMode::kReading) {
    if (int error_code = WriteOutCopiesFrom(*channels_[channel]); error_code != 0) {
      return error_code;
    }
  }
  if (GoIdle(channel)) return 0;
  if (int error_code = Flush(channel); error_code != 0) return error_code;
  HostError err = channels_[channel]->file_.Close();
  channels_[channel].reset();
  return err == HostError::kNone ? 0 : TransferErrorCode(err);
}

void Channels::CloseFile(int channel) {
  if (!ValidNumber(channel)) return;
  if (int error_code = CloseOne(channel); error_code != 0) Fail(error_code);
}

void Channels::CloseAll() {
  // Idle files go first: their copies still to be made read from open files.
  if (int error_code = CloseAllIdle(); error_code != 0) Fail(error_code);
  for (int channel = 1; channel <= kLastChannel; ++channel) {
    if (channels_[channel]) channels_[channel]->idle_after_close_ = IdleAfterClose::kNo;
    CloseFile(channel);
  }
}

int Channels::CloseAllAtEnd() {
  int first = CloseAllIdle();
  for (int channel = 1; channel <= kLastChannel; ++channel) {
    if (channels_[channel]) channels_[channel]->idle_after_close_ = IdleAfterClose::kNo;
    int error_code = CloseOne(channel);
    if (first == 0) first = error_code;
  }
  return first;
}

void Channels::WriteText(int channel, std::string_view text) {
  Append(channel, text, std::string_view());
}

void Channels::WriteLine(int channel, std::string_view text) { Append(channel, text, "\r\n"); }

void Channels::WriteLines(int channel, std::span<const std::string> lines) {
  OpenChannel* open = Find(channel);
  if (open == nullptr) return;
  if (open->mode_ == FileMode::kReading) return Fail(code::kBadFileMode);
  if (int error_code = EndCopyBeforeText(*open, channel); error_code != 0) return Fail(error_code);
  // The lines go into the buffer in one piece, which is written out once it is full.
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string& output = open->output_;
  output.reserve(output.size() + size);
  for (const std::string& line : lines) {
    output.append(line);
    output.append("\r\n", 2);
  }
  if (output.size() >= kBufferSize) {
    if (int error_code = Flush(channel); error_code != 0) Fail(error_code);
  }
}

void Channels::Append(int channel, std::string_view text, std::string_view line_end) {
  OpenChannel* open = Find(channel);
  if (open == nullptr) return;
  if (open->mode_ == FileMode::kReading) return Fail(code::kBadFileMode);
  // A copy still to be made comes before the text.
  if (int error_code = EndCopyBeforeText(*open, channel); error_code != 0) return Fail(error_code);
  open->output_.append(text);
  open->output_.append(line_end);
  if (open->output_.size() >= kBufferSize) {
    if (int error_code = Flush(channel); error_code != 0) Fail(error_code);
  }
}

void Channels::WriteNumber(int channel, int value, bool line_end) {
  if (line_end) {
    WriteLine(channel, NumberItem(value));
  } else {
    WriteText(channel, NumberItem(value));
  }
}

ByteSource& Channels::Source(int channel, int wrong_mode_code) {
  static StringSource nothing{std::string()};
  OpenChannel* open = Find(channel);
  if (open == nullptr) return nothing;
  if (open->mode_ != FileMode::kReading) {
    Fail(wrong_mode_code);
    return nothing;
  }
  return *open;
}

std::string Channels::ReadLine(int channel, LineEnds ends) {
  std::string line;
  ReadLineInto(channel, line, ends);
  return line;
}

void Channels::ReadLineInto(int channel, std::string& line, LineEnds ends) {
  ByteSource& source = Source(channel, code::kInputPastEnd);
  if (source.AtEnd()) {
    line.clear();
    return Fail(code::kInputPastEnd);
  }
  ReadLineFrom(source, line, ends);
}

bool Channels::AtEnd(int channel) { return Source(channel, code::kBadFileMode).AtEnd(); }

bool Channels::Exists(std::string_view path) {
  if (path.empty()) return false;
  ResolvedPath resolved = paths_.Resolve(path);
  return resolved.error == 0 && resolved.exists;
}

void Channels::DeleteFile(std::string_view path) {
  ResolvedPath resolved;
  if (int error_code = rules_.Resolve(path, &resolved); error_code != 0) return Fail(error_code);
  if (!resolved.exists) return Fail(code::kFileNotFound);
  HostStat stat;
  if (int error_code = StatWritten(resolved.host_path, &stat, true); error_code != 0) {
    return Fail(error_code);
  }
  if (OpenOnAnotherChannel(stat, 0)) return Fail(code::kFileAlreadyOpen);
  HostStat folder;
  if (HostError err = files_.Stat(resolved.parent, &folder); err != HostError::kNone) {
    return Fail(ErrorCodeOf(err));
  }
  if (stat.is_directory || stat.read_only || folder.read_only) {
    return Fail(code::kAccessDenied);
  }
  if (HostError err = files_.Remove(resolved.host_path); err != HostError::kNone) {
    return Fail(ErrorCodeOf(err));
  }
  paths_.NoteRemoved(resolved);
}

void Channels::MakeDirectory(std::string_view path) {
  ResolvedPath resolved;
  if (int error_code = rules_.Resolve(path, &resolved); error_code != 0) return Fail(error_code);
  if (int error_code = rules_.MakeDirectoryCode(resolved); error_code != 0) {
    return Fail(error_code);
  }
  if (HostError err = files_.MakeDirectory(resolved.host_path); err != HostError::kNone) {
    return Fail(OpenRules::NewNameErrorCode(err));
  }
  paths_.NoteMade(resolved);
}

}  // namespace vestra
