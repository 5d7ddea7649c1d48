#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host_file.h"
#include "host/host_files.h"
#include "textio/byte_source.h"

namespace vestra {

/// The bytes of a host file open for reading, read into a buffer a piece at a time as
/// the readers go: the whole file from its start (the handle freshly opened, read in
/// turn), or the bytes from begin to end of it (read where they lie, the handle's
/// position left alone). The data end at the file's end, at end, or at the first Ctrl-Z.
/// What a reader does when a read fails, or when the file ends before end, is its own
/// (ReadFailed, EndedShort): the data end there either way.
///
/// Whatever the file holds, the buffer stays within a few pieces: the bytes held before
/// the next one (Hold) are let go of past kMostHeld, and a look over a run of NULs past
/// the buffer (PeekPastNuls) reads the run where it lies and keeps none of it.
class FileSource : public ByteSource {
 public:
  /// The most bytes a reader may hold before the next one it takes.
  static constexpr uint64_t kMostHeld = 256 * 1024;
  static constexpr uint64_t kToTheEnd = UINT64_MAX;

  struct Pieces {
    /// The size of each read; the first may be shorter, for a reader that often needs no
    /// more than the file's first bytes.
    size_t size = 256 * 1024;
    size_t first = 256 * 1024;
  };

  /// The whole file, freshly opened. The file is the caller's, and outlives the source
  /// (it may be a member of a class that derives from this one, made after it).
  FileSource(const HostFile& file, Pieces pieces);
  /// The bytes from begin to end of the file; position 0 of the data is begin.
  FileSource(const HostFile& file, uint64_t begin, uint64_t end, Pieces pieces);

 protected:
  bool More() override;
  int PeekBeyondWindow() override;
  /// Just before the buffer moves on, so that whatever still needs its bytes takes them.
  virtual void BeforeRefill() {}
  /// A read failed: the data end where it stopped.
  virtual void ReadFailed(HostError err) { (void)err; }
  /// The file ended before end: the data end there.
  virtual void EndedShort() {}

 private:
  /// Up to size bytes at the data position at, the next ones in turn; *got = 0 at the end.
  HostError ReadPiece(uint64_t at, char* buffer, size_t size, size_t* got);
  /// The same, read where they lie: the handle's position is left alone.
  HostError ReadPieceAt(uint64_t at, char* buffer, size_t size, size_t* got);

  const HostFile& file_;
  /// Where in the file the data begin, and where they end.
  const bool ranged_;
  uint64_t begin_ = 0;
  uint64_t end_ = kToTheEnd;
  Pieces pieces_;
  std::vector<char> input_;
  /// The position in the data of input_'s first byte.
  uint64_t input_position_ = 0;
  /// The data held end here (at a Ctrl-Z when one has been met).
  size_t filled_ = 0;
  /// The file's end, end or a Ctrl-Z has been met, or a read failed: nothing more is read.
  bool finished_ = false;
  int reads_ = 0;
  /// The bytes of a look past the buffer.
  std::vector<char> look_;
};

}  // namespace vestra
