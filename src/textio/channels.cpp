#include "textio/channels.h"

#include <cstring>
#include <vector>

#include "textio/text.h"

namespace vestra {

namespace {

// A host ENOENT while a new name is made means that the folder it goes in has gone since
// the path was looked up: a missing directory, not a missing file.
int NewNameErrorCode(HostError err) {
  return err == HostError::kMissing ? code::kPathNotFound : ErrorCodeOf(err);
}

constexpr size_t kAppendTail = 128;
constexpr size_t kFirstRead = 16 * 1024;

std::string NumberItem(int value) { return NumberText(value) + " "; }

/// A read or write that failed half-way is never passed over as a denied access: that
/// would lose data without a word. It ends the run as a device error.
int TransferErrorCode(HostError err) {
  int error_code = ErrorCodeOf(err);
  return error_code == code::kAccessDenied ? code::kDeviceIoError : error_code;
}

}  // namespace

/// One open file: its mode, its identity for the already-open tests, and its buffer.
struct Channels::OpenChannel : public ByteSource {
  OpenChannel(Channels& owner, FileMode mode, int handle, const HostStat& identity)
      : owner_(owner), mode_(mode), handle_(handle), identity_(identity) {}

  /// Reads more of the file behind the bytes still ahead; false at the end of the data.
  bool More() override {
    if (finished_) return false;
    size_t ahead_at = static_cast<size_t>(next() - input_.data());
    size_t kept = filled_ - ahead_at;
    // Keep what lies ahead of the read position; look-ahead over NUL runs may need more.
    if (ahead_at > 0) std::memmove(input_.data(), input_.data() + ahead_at, kept);
    filled_ = kept;
    // The first read is short: the header copy needs only a listing's first lines.
    size_t wanted = reads_++ == 0 ? kFirstRead : kBufferSize;
    // The buffer only grows, so that its bytes are not cleared again on every read.
    if (input_.size() < filled_ + wanted) input_.resize(filled_ + wanted);
    size_t got = 0;
    HostError err = owner_.files_.Read(handle_, input_.data() + filled_, wanted, &got);
    if (err != HostError::kNone) {
      finished_ = true;
      SetWindow(input_.data(), input_.data() + filled_);
      owner_.Fail(TransferErrorCode(err));
      return false;
    }
    if (got == 0) finished_ = true;
    // The data ends at the first Ctrl-Z: nothing after it is ever read.
    if (const void* mark = std::memchr(input_.data() + filled_, kCtrlZ, got)) {
      got = static_cast<size_t>(static_cast<const char*>(mark) - (input_.data() + filled_));
      finished_ = true;
    }
    filled_ += got;
    SetWindow(input_.data(), input_.data() + filled_);
    return got > 0;
  }

  Channels& owner_;
  FileMode mode_;
  int handle_;
  HostStat identity_;
  std::vector<char> input_;
  /// The data held ends here (at a Ctrl-Z when one has been met).
  size_t filled_ = 0;
  /// The physical end or a Ctrl-Z has been met: nothing more is read.
  bool finished_ = false;
  int reads_ = 0;
  std::string output_;
  /// The path the file was opened by, and what has been written to it since.
  std::string board_path_;
  uint64_t written_ = 0;
  bool wrote_end_mark_ = false;
  /// How much of output_ has been looked through for end marks.
  size_t looked_at_ = 0;

  void LookForEndMarks() {
    if (output_.find(static_cast<char>(kCtrlZ), looked_at_) != std::string::npos) {
      wrote_end_mark_ = true;
    }
    looked_at_ = output_.size();
  }
};

Channels::Channels(HostFiles& files, BoardPaths& paths, ErrorTrap& trap)
    : files_(files), paths_(paths), trap_(trap) {}

Channels::~Channels() {
  // Whatever is still open when a run is torn down goes without its buffer.
  for (auto& open : channels_) {
    if (open) files_.Close(open->handle_);
  }
  for (auto& open : set_aside_) {
    if (open) files_.Close(open->handle_);
  }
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

int Channels::SetAsideHolding(const HostStat& stat) const {
  for (int channel = 1; channel <= kLastChannel; ++channel) {
    const OpenChannel* open = set_aside_[channel].get();
    if (open != nullptr && open->identity_.identity == stat.identity) {
      return channel;
    }
  }
  return 0;
}

int Channels::CloseSetAside(int channel) {
  std::unique_ptr<OpenChannel> open = std::move(set_aside_[channel]);
  if (!open) return 0;
  int error_code = WriteOut(*open);
  if (error_code != 0) return error_code;
  HostError err = files_.Close(open->handle_);
  return err == HostError::kNone ? 0 : TransferErrorCode(err);
}

int Channels::CloseAllSetAside() {
  int first = 0;
  for (int channel = 1; channel <= kLastChannel; ++channel) {
    int error_code = CloseSetAside(channel);
    if (first == 0) first = error_code;
  }
  return first;
}

int Channels::StatWritten(const std::string& host_path, HostStat* stat, bool follow_link) {
  auto stat_path = [&] {
    return follow_link ? files_.Stat(host_path, stat) : files_.StatLink(host_path, stat);
  };
  if (HostError err = stat_path(); err != HostError::kNone) return ErrorCodeOf(err);
  int holder = SetAsideHolding(*stat);
  if (holder == 0) return 0;
  if (int error_code = CloseSetAside(holder); error_code != 0) return error_code;
  if (HostError err = stat_path(); err != HostError::kNone) return ErrorCodeOf(err);
  return 0;
}

void Channels::SetAside(int channel) {
  if (!ValidNumber(channel)) return;
  OpenChannel* open = channels_[channel].get();
  if (open == nullptr || open->mode_ == FileMode::kReading) return CloseFile(channel);
  // Only a file whose last bytes are all this program's, without an end mark among them,
  // can be had back without opening it again: opening for appending would cut nothing.
  open->LookForEndMarks();
  bool only_ours =
      open->mode_ == FileMode::kWriting || open->written_ + open->output_.size() >= kAppendTail;
  if (!only_ours || open->wrote_end_mark_) return CloseFile(channel);
  set_aside_[channel] = std::move(channels_[channel]);
}

bool Channels::TakeBack(int channel, std::string_view path) {
  if (!ValidNumber(channel) || !set_aside_[channel] || set_aside_[channel]->board_path_ != path) {
    return false;
  }
  channels_[channel] = std::move(set_aside_[channel]);
  return true;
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

void Channels::OpenFile(std::string_view path, int channel, FileMode mode) {
  if (mode == FileMode::kReading) trap_.AboutToRead(path);
  if (!ValidNumber(channel)) return;
  if (channels_[channel]) return Fail(code::kFileAlreadyOpen);
  // The channel of a file set aside is free: the file is closed for good.
  if (int error_code = CloseSetAside(channel); error_code != 0) return Fail(error_code);
  if (path.empty()) return Fail(code::kBadFileNumber);
  ResolvedPath resolved = paths_.Resolve(path);
  if (resolved.error != 0) return Fail(resolved.error);

  // Opening for writing empties the name itself: a link there is replaced by a new file,
  // so its target is never the file, nor open, nor read-only.
  const bool follow_link = mode != FileMode::kWriting;
  HostStat stat;
  if (resolved.exists) {
    if (int error_code = StatWritten(resolved.host_path, &stat, follow_link); error_code != 0) {
      return Fail(error_code);
    }
  }
  const bool new_name = !resolved.exists || stat.is_link;
  if (mode == FileMode::kReading) {
    if (!resolved.exists) return Fail(code::kFileNotFound);
    if (stat.is_directory) return Fail(code::kAccessDenied);
  } else if (!new_name) {
    if (OpenOnAnotherChannel(stat, channel)) return Fail(code::kFileAlreadyOpen);
    if (stat.is_directory || stat.read_only) return Fail(code::kAccessDenied);
  } else {
    HostStat folder;
    if (HostError err = files_.Stat(resolved.parent, &folder); err != HostError::kNone) {
      return Fail(NewNameErrorCode(err));
    }
    if (folder.read_only) return Fail(code::kAccessDenied);
  }

  HostOpenMode host_mode = mode == FileMode::kReading   ? HostOpenMode::kRead
                           : mode == FileMode::kWriting ? HostOpenMode::kWriteTruncate
                                                        : HostOpenMode::kAppend;
  int handle = -1;
  if (HostError err = files_.Open(resolved.host_path, host_mode, &handle);
      err != HostError::kNone) {
    return Fail(mode == FileMode::kReading ? ErrorCodeOf(err) : NewNameErrorCode(err));
  }
  if (new_name) {
    if (HostError err = files_.Stat(resolved.host_path, &stat); err != HostError::kNone) {
      files_.Close(handle);
      return Fail(NewNameErrorCode(err));
    }
  }
  if (mode == FileMode::kAppending && !CutAtEndMark(handle, stat.size)) return;
  channels_[channel] = std::make_unique<OpenChannel>(*this, mode, handle, stat);
  channels_[channel]->board_path_ = path;
}

bool Channels::CutAtEndMark(int handle, uint64_t size) {
  size_t tail = size < kAppendTail ? static_cast<size_t>(size) : kAppendTail;
  if (tail == 0) return true;
  char bytes[kAppendTail];
  size_t got = 0;
  HostError err = files_.ReadAt(handle, size - tail, bytes, tail, &got);
  if (err == HostError::kNone) {
    const void* mark = std::memchr(bytes, kCtrlZ, got);
    if (mark == nullptr) return true;
    auto offset = static_cast<uint64_t>(static_cast<const char*>(mark) - bytes);
    err = files_.Truncate(handle, size - tail + offset);
    if (err == HostError::kNone) return true;
  }
  files_.Close(handle);
  Fail(ErrorCodeOf(err));
  return false;
}

int Channels::WriteOut(OpenChannel& open) {
  if (open.output_.empty()) return 0;
  open.LookForEndMarks();
  open.written_ += open.output_.size();
  HostError err = files_.Write(open.handle_, open.output_.data(), open.output_.size());
  open.output_.clear();
  open.looked_at_ = 0;
  if (err == HostError::kNone) return 0;
  // A buffer that could not be written closes the file, so a full disk is met once.
  files_.Close(open.handle_);
  return TransferErrorCode(err);
}

int Channels::Flush(int channel) {
  int error_code = WriteOut(*channels_[channel]);
  if (error_code != 0) channels_[channel].reset();
  return error_code;
}

int Channels::CloseOne(int channel) {
  if (!channels_[channel]) return 0;
  if (int error_code = Flush(channel); error_code != 0) return error_code;
  HostError err = files_.Close(channels_[channel]->handle_);
  channels_[channel].reset();
  return err == HostError::kNone ? 0 : TransferErrorCode(err);
}

void Channels::CloseFile(int channel) {
  if (!ValidNumber(channel)) return;
  if (int error_code = CloseOne(channel); error_code != 0) Fail(error_code);
}

void Channels::CloseAll() {
  for (int channel = 1; channel <= kLastChannel; ++channel) CloseFile(channel);
  if (int error_code = CloseAllSetAside(); error_code != 0) Fail(error_code);
}

int Channels::CloseAllAtEnd() {
  int first = CloseAllSetAside();
  for (int channel = 1; channel <= kLastChannel; ++channel) {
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
  if (path.empty()) return Fail(code::kBadFileNumber);
  ResolvedPath resolved = paths_.Resolve(path);
  if (resolved.error != 0) return Fail(resolved.error);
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
  if (HostError err = files_.Remove(resolved.host_path); err != HostError::kNone)
    Fail(ErrorCodeOf(err));
}

void Channels::MakeDirectory(std::string_view path) {
  if (path.empty()) return Fail(code::kBadFileNumber);
  ResolvedPath resolved = paths_.Resolve(path);
  if (resolved.error != 0) return Fail(resolved.error);
  if (resolved.exists) return Fail(code::kAccessDenied);
  HostStat folder;
  if (HostError err = files_.Stat(resolved.parent, &folder); err != HostError::kNone) {
    return Fail(NewNameErrorCode(err));
  }
  if (folder.read_only) return Fail(code::kAccessDenied);
  if (HostError err = files_.MakeDirectory(resolved.host_path); err != HostError::kNone) {
    Fail(NewNameErrorCode(err));
  }
}

}  // namespace vestra
