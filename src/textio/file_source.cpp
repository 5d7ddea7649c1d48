#include "textio/file_source.h"

#include <algorithm>
#include <cstring>

namespace vestra {

namespace {

/// Keeps the bytes of buffer from ahead_at to filled at its front and makes room for
/// wanted bytes after them; returns how many were kept. The buffer only grows, so that
/// its bytes are not cleared again on every read.
size_t MoveAheadToFront(std::vector<char>& buffer, size_t ahead_at, size_t filled, size_t wanted) {
  size_t kept = filled - ahead_at;
  if (ahead_at > 0) std::memmove(buffer.data(), buffer.data() + ahead_at, kept);
  if (buffer.size() < kept + wanted) buffer.resize(kept + wanted);
  return kept;
}

/// A look over NULs reads this much at a time.
constexpr size_t kLookPiece = 64 * 1024;

}  // namespace

FileSource::FileSource(const HostFile& file, Pieces pieces)
    : file_(file), ranged_(false), pieces_(pieces) {}

FileSource::FileSource(const HostFile& file, uint64_t begin, uint64_t end, Pieces pieces)
    : file_(file), ranged_(true), begin_(begin), end_(end), pieces_(pieces) {
  if (end_ <= begin_) finished_ = true;
}

HostError FileSource::ReadPiece(uint64_t at, char* buffer, size_t size, size_t* got) {
  if (!ranged_) return file_.Read(buffer, size, got);
  return ReadPieceAt(at, buffer, size, got);
}

HostError FileSource::ReadPieceAt(uint64_t at, char* buffer, size_t size, size_t* got) {
  *got = 0;
  if (ranged_) {
    const uint64_t length = end_ - begin_;
    if (at >= length) return HostError::kNone;
    size = static_cast<size_t>(std::min<uint64_t>(size, length - at));
  }
  return file_.ReadAt(begin_ + at, buffer, size, got);
}

bool FileSource::More() {
  if (finished_) return false;
  BeforeRefill();
  // Keep what lies ahead of the read position and the bytes held before it, while they
  // are not too many.
  uint64_t keep_position = KeepFrom();
  if (Position() - keep_position > kMostHeld) keep_position = Position();
  const auto keep_at = static_cast<size_t>(keep_position - input_position_);
  const auto next_at = static_cast<size_t>(Position() - keep_position);
  size_t wanted = reads_++ == 0 ? pieces_.first : pieces_.size;
  filled_ = MoveAheadToFront(input_, keep_at, filled_, wanted);
  input_position_ = keep_position;
  const uint64_t read_at = input_position_ + filled_;
  size_t got = 0;
  HostError err = ReadPiece(read_at, input_.data() + filled_, wanted, &got);
  if (err != HostError::kNone) {
    finished_ = true;
    SetWindow(input_.data(), input_.data() + next_at, input_.data() + filled_, input_position_);
    ReadFailed(err);
    return false;
  }
  if (got == 0) {
    finished_ = true;
    if (ranged_ && read_at < end_ - begin_) EndedShort();
  }
  // The data end at the first Ctrl-Z: nothing after it is ever read.
  if (const void* mark = std::memchr(input_.data() + filled_, kCtrlZ, got)) {
    got = static_cast<size_t>(static_cast<const char*>(mark) - (input_.data() + filled_));
    finished_ = true;
  }
  if (ranged_ && read_at + got >= end_ - begin_) finished_ = true;
  filled_ += got;
  SetWindow(input_.data(), input_.data() + next_at, input_.data() + filled_, input_position_);
  return got > 0;
}

int FileSource::PeekBeyondWindow() {
  if (finished_) return kEndOfData;
  // The run is read where it lies, a piece at a time, and none of it is kept: the
  // readers take it from the buffer in their turn.
  uint64_t at = input_position_ + filled_;
  look_.resize(kLookPiece);
  for (;;) {
    size_t got = 0;
    // A failed look decides nothing: the buffer's own read meets the failure.
    if (ReadPieceAt(at, look_.data(), look_.size(), &got) != HostError::kNone) return kNotLooked;
    if (got == 0) return kEndOfData;
    for (size_t i = 0; i < got; ++i) {
      if (look_[i] == '\0') continue;
      if (static_cast<unsigned char>(look_[i]) == kCtrlZ) return kEndOfData;
      return static_cast<unsigned char>(look_[i]);
    }
    at += got;
  }
}

}  // namespace vestra
