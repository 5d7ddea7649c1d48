#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/board_paths.h"
#include "host/host_files.h"
#include "textio/byte_source.h"
#include "textio/trap.h"

namespace vestra {

enum class FileMode { kReading, kWriting, kAppending };

/// The numbered channels 1 to 255 through which every text file is read or written.
/// Failures go to the trap; after a passed-over failure the operation has had no effect.
class Channels {
 public:
  static constexpr int kLastChannel = 255;
  /// Reads and writes go to the host in pieces of this size.
  static constexpr size_t kBufferSize = 256 * 1024;

  Channels(HostFiles& files, BoardPaths& paths, ErrorTrap& trap);
  ~Channels();

  /// Opening for reading first tells the trap which file a missing-file message names.
  void OpenFile(std::string_view path, int channel, FileMode mode);
  /// Writes out the buffer and closes; a channel without a file is left alone.
  void CloseFile(int channel);
  void CloseAll();
  /// Closes the channel as far as anyone can tell (the channel free for any file, the
  /// file open for no other test), but keeps the host's file open, and what is buffered
  /// for it, so that TakeBack can have it again without looking the path up and opening
  /// it anew. It is written out and closed for good as soon as its channel number is
  /// opened again, the same file is opened in any mode or deleted, or all channels are
  /// closed, so that whatever reads it finds it whole.
  void SetAside(int channel);
  /// When the file set aside from channel was opened by path, it is open on the channel
  /// again, writing at its end, and true: what OpenFile for appending would have given.
  /// Otherwise false, and the caller opens the file.
  bool TakeBack(int channel, std::string_view path);
  /// Closes every channel even when writing out fails; returns the first failure's
  /// code, or 0. For the end of the run, when the trap can no longer end it.
  int CloseAllAtEnd();

  void WriteText(int channel, std::string_view text);
  void WriteLine(int channel, std::string_view text);
  /// WriteLine of each line in turn.
  void WriteLines(int channel, std::span<const std::string> lines);
  /// Sign position, digits and a trailing blank, as on the screen.
  void WriteNumber(int channel, int value, bool line_end);

  std::string ReadLine(int channel, LineEnds ends = LineEnds::kCr);
  /// ReadLine into line, using its storage again.
  void ReadLineInto(int channel, std::string& line, LineEnds ends = LineEnds::kCr);
  bool AtEnd(int channel);
  /// The bytes of a channel open for reading, for readers of their own (items).
  /// Raises 52 without a file and wrong_mode_code when the channel is not for reading.
  ByteSource& Source(int channel, int wrong_mode_code);

  /// Whether path names a file or folder; false when it cannot be looked up. Raises
  /// nothing.
  bool Exists(std::string_view path);
  void DeleteFile(std::string_view path);
  void MakeDirectory(std::string_view path);

  bool IsOpen(int channel) const;

 private:
  struct OpenChannel;

  OpenChannel* Find(int channel);
  /// Raises 52 for a channel number outside 1 to 255.
  bool ValidNumber(int channel);
  bool OpenOnAnotherChannel(const HostStat& stat, int channel) const;
  /// The channel whose set-aside file stat names, or 0.
  int SetAsideHolding(const HostStat& stat) const;
  /// Writes out and closes the file set aside from channel, if any; returns 0 or the
  /// code of the failure.
  int CloseSetAside(int channel);
  int CloseAllSetAside();
  void Append(int channel, std::string_view text, std::string_view line_end);
  /// Opening for appending starts at the first Ctrl-Z among the last 128 bytes: the
  /// file is cut there. False (the handle closed) when that failed.
  bool CutAtEndMark(int handle, uint64_t size);
  /// Writes out the buffer; on failure the host file is closed. Returns 0 or the code.
  int WriteOut(OpenChannel& open);
  /// WriteOut of a channel, which holds no file any more when that failed.
  int Flush(int channel);
  /// Stat of a host path (of a link at it itself, unless follow_link); a file set aside
  /// is closed for good first, so that the host shows all that was written to it.
  /// Returns 0 or the code.
  int StatWritten(const std::string& host_path, HostStat* stat, bool follow_link);
  /// Writes out and closes; returns 0 or the code of the first failure.
  int CloseOne(int channel);
  void Fail(int error_code);

  HostFiles& files_;
  BoardPaths& paths_;
  ErrorTrap& trap_;
  std::array<std::unique_ptr<OpenChannel>, kLastChannel + 1> channels_;
  std::array<std::unique_ptr<OpenChannel>, kLastChannel + 1> set_aside_;
};

}  // namespace vestra
