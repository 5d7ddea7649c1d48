#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/board_paths.h"
#include "host/host_file.h"
#include "host/host_files.h"
#include "textio/byte_source.h"
#include "textio/open_rules.h"
#include "textio/trap.h"

namespace vestra {

/// Whether closing a channel that writes closes its host file (kNo) or leaves it open, idle, for
/// the next open of the same file for appending (kYes).
enum class IdleAfterClose { kNo, kYes };

/// Lines of a file by the place of their bytes in it: from offset, size bytes, each
/// line whole.
struct LineSpan {
  uint64_t offset = 0;
  uint64_t size = 0;
  /// Every line in it is its bytes and CR LF (ReadLineFrom's true): written again, the
  /// lines give those very bytes.
  bool plain = true;

  bool empty() const { return size == 0; }
  uint64_t end() const { return offset + size; }
  /// The span that runs on with next, which follows it directly.
  void Extend(const LineSpan& next) {
    if (empty()) offset = next.offset;
    size += next.size;
    plain = plain && next.plain;
  }
};

/// The numbered channels 1 to 255 through which every text file is read or written.
/// Failures go to the trap; after a passed-over failure the operation has had no effect.
class Channels {
 public:
  static constexpr int kLastChannel = 255;
  /// Reads and writes go to the host in pieces of this size.
  static constexpr size_t kBufferSize = 256 * 1024;

  Channels(HostFiles& files, BoardPaths& paths, ErrorTrap& trap);
  ~Channels();

  /// Opens path on channel; opening for reading first tells the trap which file a
  /// missing-file message names. With IdleAfterClose::kYes a channel that writes leaves its host
  /// file open when it is closed: the channel is free and the file open for no other
  /// test, as after any close, but the next open of the same file (by whatever spelling)
  /// for appending has it again, with what was buffered for it, without opening it anew:
  /// by the host path it was opened by without a host call, by another name of the file
  /// after one Stat that shows it is the same file. That is what opening for appending
  /// would give, since every byte at its end is the
  /// program's; a file whose last bytes may hold an end mark is never left idle. An idle file
  /// is written out and closed for good as soon as the same file is opened in another
  /// mode, deleted or looked at, when all channels are closed, or when more files are
  /// idle than kMostIdle, so that whatever reads it finds it whole.
  /// A file that an open for writing or appending makes gets permissions (as HostStat
  /// has them, less the umask) when they are given, else the host's default.
  void OpenFile(std::string_view path, int channel, FileMode mode,
                IdleAfterClose after_close = IdleAfterClose::kNo,
                std::optional<uint32_t> permissions = std::nullopt);
  /// Reads the file at path through read, opened for reading by the rules OpenFile has,
  /// on no channel and with nothing raised: a file that cannot be opened is passed over,
  /// and a read that fails ends its bytes there. For a look a run takes at a file before
  /// it meets the file itself, which then raises what it raises.
  void LookThrough(std::string_view path, const std::function<void(ByteSource&)>& read);
  /// The permission bits of the file open on channel, as it was opened; nullopt for a
  /// channel that holds no file.
  std::optional<uint32_t> PermissionsOf(int channel) const;
  /// Writes out the buffer and closes; a channel without a file is left alone.
  void CloseFile(int channel);
  void CloseAll();
  /// How many files closing leaves idle at most.
  static constexpr size_t kMostIdle = 4;
  /// Closes every channel even when writing out fails; returns the first failure's
  /// code, or 0. For the end of the run, when the trap can no longer end it.
  int CloseAllAtEnd();

  void WriteText(int channel, std::string_view text);
  void WriteLine(int channel, std::string_view text);
  /// WriteLine of each line in turn.
  void WriteLines(int channel, std::span<const std::string> lines);
  /// WriteLine to to_channel of each line that the span of the file open for reading on
  /// from_channel holds, as ReadLine would give them. A plain span is written out as its
  /// bytes: from the reading channel's buffer, written before the buffer lets go of
  /// them, or, for the part the buffer no longer holds, copied by the host from the
  /// file. A plain span that follows the last one directly joins it: adjacent spans cost
  /// one write.
  void CopyLines(int from_channel, const LineSpan& lines, int to_channel);
  /// Has the host set room aside for the file open for writing on to_channel to grow as
  /// large as the file open for reading on from_channel was when it was opened: for a
  /// copy of that file, which then costs the host less to write. Changes nothing in
  /// either file and raises nothing; a channel of another mode is left alone.
  void ReserveRoomFor(int from_channel, int to_channel);
  /// Sign position, digits and a trailing blank, as on the screen.
  void WriteNumber(int channel, int value, bool line_end);

  std::string ReadLine(int channel, LineEnds ends = LineEnds::kCr);
  /// ReadLine into line, using its storage again.
  void ReadLineInto(int channel, std::string& line, LineEnds ends = LineEnds::kCr);
  bool AtEnd(int channel);
  /// The bytes of a channel open for reading, for readers of their own (items).
  /// Raises 52 without a file and wrong_mode_code when the channel is not for reading.
  ByteSource& Source(int channel, int wrong_mode_code);

  /// The file that path leads to, by whatever name or link, is one the run only reads:
  /// from now on opening it for writing or appending raises 55, as for a file open on
  /// another channel. A path that leads to no file is passed over; raises nothing.
  void GuardFromWriting(std::string_view path);
  /// Whether path names a file or folder; false when it cannot be looked up. Raises
  /// nothing.
  bool Exists(std::string_view path);
  void DeleteFile(std::string_view path);
  void MakeDirectory(std::string_view path);

  bool IsOpen(int channel) const;

 private:
  struct OpenChannel;
  struct SpanSource;

  OpenChannel* Find(int channel);
  /// Raises 52 for a channel number outside 1 to 255.
  bool ValidNumber(int channel);
  bool OpenOnAnotherChannel(const HostStat& stat, int channel) const;
  bool IsGuarded(const HostStat& stat) const;
  /// Where among the idle files the one stat names is, or idle_.size().
  size_t IdleHolding(const HostStat& stat) const;
  /// Writes out and closes the idle file at that place; returns 0 or the code.
  int CloseIdle(size_t at);
  int CloseAllIdle();
  /// Leaves the file of channel open, idle, after its close; true when it was left so.
  bool GoIdle(int channel);
  /// The idle file at that place is open on channel again, as opening it for appending
  /// would have given.
  void TakeBack(size_t at, int channel, IdleAfterClose after_close);
  /// Writes out the copies from the file open for reading on source that are still to be
  /// made, before that file is closed or its buffer moves on. Returns 0 or the code of
  /// the first failure.
  int WriteOutCopiesFrom(const OpenChannel& source);
  /// Re-reads lines that are not plain and writes them as lines.
  void RewriteLines(OpenChannel& from, const LineSpan& lines, int to_channel);
  void Append(int channel, std::string_view text, std::string_view line_end);
  /// Opening for appending starts at the first Ctrl-Z among the last 128 bytes: the
  /// file is cut there, and tail_clean is false. False (the file closed) when that
  /// failed.
  bool CutAtEndMark(HostFile& file, uint64_t size, bool* tail_clean);
  /// Makes the copy still to be made to open; the copy is then made, or failed.
  HostError WriteCopy(OpenChannel& open);
  /// Makes the copy still to be made in open's buffer, when its source still holds all
  /// of it and it fits; false when it does not, the copy then still to be made.
  bool BufferHeldCopy(OpenChannel& open);
  /// Makes room for text after what open has still to write: the copy joins the buffer
  /// or is written out with it.
  int EndCopyBeforeText(OpenChannel& open, int channel);
  /// Writes out the buffer; on failure the host file is closed. Returns 0 or the code.
  int WriteOut(OpenChannel& open);
  /// WriteOut of a channel, which holds no file any more when that failed.
  int Flush(int channel);
  /// Stat of a host path (of a link at it itself, unless follow_link); an idle file is
  /// closed for good first, so that the host shows all that was written to it.
  /// Returns 0 or the code.
  int StatWritten(const std::string& host_path, HostStat* stat, bool follow_link);
  /// Writes out and closes; returns 0 or the code of the first failure.
  int CloseOne(int channel);
  void Fail(int error_code);

  HostFiles& files_;
  BoardPaths& paths_;
  ErrorTrap& trap_;
  /// The tests every open and making of a folder makes before it asks the host.
  OpenRules rules_;
  std::array<std::unique_ptr<OpenChannel>, kLastChannel + 1> channels_;
  /// Files left open after their close, the longest idle first.
  std::vector<std::unique_ptr<OpenChannel>> idle_;
  /// The files the run only reads (GuardFromWriting).
  std::vector<FileIdentity> guarded_;
};

}  // namespace vestra
