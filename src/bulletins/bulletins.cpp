#include "bulletins/bulletins.h"

#include <memory>
#include <new>
#include <string>

#include "bulletins/board_reading.h"
#include "bulletins/bulletin_text.h"
#include "bulletins/file_page.h"
#include "bulletins/rankings.h"
#include "host/cp437.h"
#include "textio/trap.h"

namespace vestra {

namespace {

constexpr std::string_view kPrefix = "vestra-bulletins: ";

// UTF-8 as UTF-16; false when the bytes are no UTF-8 (or need more than 16 bits).
bool Utf8ToUtf16(std::string_view bytes, std::u16string* out) {
  std::u16string text;
  for (size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 0;
    if (length == 0 || at + length > bytes.size()) return false;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    for (size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(bytes[at + i]);
      if ((next >> 6) != 2) return false;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms are no UTF-8.
    if ((length == 2 && c < 0x80) || (length == 3 && c < 0x800)) return false;
    text += static_cast<char16_t>(c);
    at += length;
  }
  *out = std::move(text);
  return true;
}

/// A failure to write the output, with what it was about.
struct WriteFailure {
  int code;
  std::string what;
};

std::string Describe(int error_code) {
  switch (error_code) {
    case code::kFileNotFound:
      return "not found";
    case code::kPathNotFound:
      return "a folder on the way is missing";
    case code::kAccessDenied:
      return "access denied";
    case code::kPermissionDenied:
      return "held by another program";
    case code::kDiskFull:
      return "the disk is full";
    case code::kBadFileName:
      return "a bad name";
    case code::kSubscriptOutOfRange:
      return "more than 100 listings";
    case code::kOutOfMemory:
      return "out of memory";
    default:
      return "error";
  }
}

/// A file of the output folder, written beside its place (NAME.$$$) and renamed into it
/// whole when it is done.
class ReplacedFile {
 public:
  ReplacedFile(HostFiles& files, BoardPaths& paths, std::string_view folder, std::string_view name)
      : files_(files), paths_(paths), name_(name) {
    final_ = paths.Resolve(Text(folder) + "\\" + Text(name));
    if (final_.error != 0) throw WriteFailure{final_.error, "cannot write " + name_};
    // The name beside is ASCII and the folder's own: looked up as is.
    temporary_ = paths.Resolve(Text(folder) + "\\" + Text(name) + ".$$$");
    if (temporary_.error != 0) throw WriteFailure{temporary_.error, "cannot write " + name_};
    Check(files_.Open(temporary_.host_path, HostOpenMode::kWriteTruncate, &handle_));
    paths_.NoteMade(temporary_);
  }
  ~ReplacedFile() {
    if (handle_ >= 0) files_.Close(handle_);
    if (!done_) {
      files_.Remove(temporary_.host_path);
      paths_.NoteRemoved(temporary_);
    }
  }
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  void Write(std::string_view bytes) { Check(files_.Write(handle_, bytes.data(), bytes.size())); }

  /// The bytes reach the disk and the file is closed, still beside its place.
  void Close() {
    Check(files_.SyncFile(handle_));
    const int handle = handle_;
    handle_ = -1;
    Check(files_.Close(handle));
  }

  /// The closed file takes its place.
  void Install() {
    Check(files_.Rename(temporary_.host_path, final_.host_path));
    paths_.NoteRemoved(temporary_);
    paths_.NoteMade(final_);
    done_ = true;
  }

  void Finish() {
    Close();
    Install();
  }

 private:
  void Check(HostError error) {
    if (error != HostError::kNone) throw WriteFailure{ErrorCodeOf(error), "cannot write " + name_};
  }

  HostFiles& files_;
  BoardPaths& paths_;
  std::string name_;
  ResolvedPath final_;
  ResolvedPath temporary_;
  int handle_ = -1;
  bool done_ = false;
};

void MakeFolder(HostFiles& files, BoardPaths& paths, std::string_view folder) {
  const ResolvedPath resolved = paths.Resolve(folder);
  const std::string what = "cannot make the folder " + Text(folder);
  if (resolved.error != 0) throw WriteFailure{resolved.error, what};
  if (resolved.exists) {
    HostStat stat;
    if (files.Stat(resolved.host_path, &stat) == HostError::kNone && !stat.is_directory) {
      throw WriteFailure{code::kPathNotFound, Text(folder) + " is not a folder"};
    }
    return;
  }
  if (HostError error = files.MakeDirectory(resolved.host_path); error != HostError::kNone) {
    throw WriteFailure{ErrorCodeOf(error), what};
  }
  paths.NoteMade(resolved);
}

void WriteWhole(HostFiles& files, BoardPaths& paths, std::string_view folder, std::string_view name,
                std::string_view bytes) {
  ReplacedFile file(files, paths, folder, name);
  file.Write(bytes);
  file.Finish();
}

class Run {
 public:
  Run(std::string_view config_path, std::string_view output_folder, const BulletinsOptions& options,
      const Platform& platform)
      : files_(platform.files),
        output_folder_(output_folder),
        options_(options),
        state_(std::make_unique<RunState>(
            Platform{platform.files, platform.clock, display_, platform.drives})) {
    state_->config_path = Text(config_path);
  }

  BulletinsOutcome Go();

 private:
  void Steps();
  void CheckListingsOpen();
  void ReadBoard(Rankings& rankings, std::vector<long>& entry_counts);
  void OpenPart();
  void ClosePart();
  void WriteWhenFull();
  void RemoveStaleParts();
  void TellLeftOver(const std::string& what, HostError error);

  NoDisplay display_;
  HostFiles& files_;
  Text output_folder_;
  BulletinsOptions options_;
  std::unique_ptr<RunState> state_;
  ClockReading today_;
  Text board_name_;
  std::vector<BoardListing> listings_;
  std::vector<NoteWarning> warnings_;
  BulletinsOutcome outcome_;
  // The page's data as the listings are read: the part being written, and the parts
  // written, closed beside their places until the whole board is read.
  PageData data_;
  std::unique_ptr<ReplacedFile> part_;
  size_t part_bytes_ = 0;
  std::vector<std::string> part_names_;
  std::vector<std::unique_ptr<ReplacedFile>> parts_;
};

BulletinsOutcome Run::Go() {
  if (!options_.name.empty()) {
    if (std::string problem = BoardNameOf(options_.name, &board_name_); !problem.empty()) {
      outcome_.status = code::kIllegalFunctionCall;
      outcome_.messages = Text(kPrefix) + problem + "\n";
      return outcome_;
    }
  }
  if (options_.top == 0) options_.top = RankedLinesThatFit(board_name_);
  try {
    try {
      Steps();
    } catch (const Failure& failure) {
      state_->trap.EndWith(failure.code);
    } catch (const std::bad_alloc&) {
      state_->trap.EndWith(code::kOutOfMemory);
    }
  } catch (const RunEnded& ended) {
    outcome_.status = ended.code;
    const std::string& file = state_->trap.current_file_name();
    outcome_.messages += Text(kPrefix) + "cannot read " + (file.empty() ? "the config" : file) +
                         ": " + Describe(ended.code) + " (" + std::to_string(ended.code) + ")\n";
  } catch (const WriteFailure& failure) {
    outcome_.status = failure.code;
    outcome_.messages += Text(kPrefix) + failure.what + ": " + Describe(failure.code) + " (" +
                         std::to_string(failure.code) + ")\n";
  }
  if (int close_code = state_->channels.CloseAllAtEnd(); close_code != 0 && outcome_.status == 0) {
    outcome_.status = close_code;
  }
  return outcome_;
}

// The listings are read once: the rankings and the page's data are taken from the same
// walk, the data written out a piece at a time, so that memory does not grow with the
// board. Nothing takes its place in the output folder before the whole board is read;
// the page comes after its data, so that a page is never in place before it.
void Run::Steps() {
  today_ = state_->clock.Now();
  listings_ = ReadBoardListings(*state_);
  outcome_.listings = static_cast<long>(listings_.size());
  CheckListingsOpen();

  BoardPaths& paths = state_->paths;
  MakeFolder(files_, paths, output_folder_);
  Rankings rankings(options_.top, options_.days, DayNumber(today_.year, today_.month, today_.day));
  std::vector<long> entry_counts(listings_.size(), 0);
  ReadBoard(rankings, entry_counts);
  outcome_.entries = rankings.entries();
  for (const NoteWarning& warning : warnings_) {
    outcome_.messages +=
        Text(kPrefix) + warning.listing + ", line " + std::to_string(warning.line) +
        ": a note that cannot be read: " +
        Text(warning.note.substr(warning.note.find_first_not_of(' ') == std::string::npos
                                     ? 0
                                     : warning.note.find_first_not_of(' '))) +
        "\n";
  }

  PageHead head;
  head.today = today_;
  head.board_name = board_name_;
  head.top_files = rankings.TopFiles();
  head.new_files = rankings.NewFiles();
  head.days = options_.days;
  head.listings = listings_;
  head.entry_counts = std::move(entry_counts);
  head.data_parts = part_names_;
  const Bulletin top = TopFilesBulletin(head.top_files, options_.top, listings_, board_name_);
  const Bulletin fresh =
      NewFilesBulletin(head.new_files, options_.days, today_, listings_, board_name_);
  const Bulletin uploaders = UploadersBulletin(rankings.Uploaders(), options_.top, board_name_);

  const Bulletin* forms[] = {&top, &fresh, &uploaders};
  for (size_t i = 0; i < 3; ++i) {
    WriteWhole(files_, paths, output_folder_, kBulletinFiles[i * 2], forms[i]->plain);
    WriteWhole(files_, paths, output_folder_, kBulletinFiles[i * 2 + 1], forms[i]->ansi);
  }
  for (const std::unique_ptr<ReplacedFile>& part : parts_) part->Install();
  std::string page;
  WriteFilePage(page, head);
  WriteWhole(files_, paths, output_folder_, kBulletinFiles.back(), page);
  RemoveStaleParts();
}

// A listing that cannot be opened fails the run before the output folder is touched.
void Run::CheckListingsOpen() {
  Channels& channels = state_->channels;
  for (const BoardListing& listing : listings_) {
    channels.CloseFile(kListingChannel);
    channels.OpenFile(listing.path, kListingChannel, FileMode::kReading);
    if (!channels.IsOpen(kListingChannel)) state_->trap.EndWith(code::kAccessDenied);
    channels.CloseFile(kListingChannel);
  }
}

void Run::ReadBoard(Rankings& rankings, std::vector<long>& entry_counts) {
  ListingVisitor visitor;
  visitor.entry = [&](const BoardEntry& entry) {
    rankings.Add(entry);
    ++entry_counts[static_cast<size_t>(entry.listing)];
    data_.Entry(entry);
    WriteWhenFull();
  };
  visitor.text = [&](TextKind kind, std::string_view text) {
    data_.Line(kind, text);
    WriteWhenFull();
  };
  visitor.warnings = &warnings_;
  OpenPart();
  for (size_t i = 0; i < listings_.size(); ++i) {
    data_.BeginListing();
    // The reading gives each listing's title too, for the bulletins and the page.
    listings_[i].header = ReadListing(*state_, listings_[i], static_cast<int>(i), visitor);
  }
  ClosePart();
}

void Run::OpenPart() {
  part_names_.push_back(PageDataPartName(static_cast<int>(part_names_.size()) + 1));
  part_ = std::make_unique<ReplacedFile>(files_, state_->paths, output_folder_, part_names_.back());
  part_bytes_ = 0;
  data_.Begin();
}

void Run::ClosePart() {
  data_.End();
  part_->Write(data_.bytes());
  data_.Clear();
  part_->Close();
  parts_.push_back(std::move(part_));
}

// The data goes out in pieces of 64 KB; a part ends only after a whole item, at the next
// one after it holds kPageDataPart bytes (kPageDataFirstPart, the first).
void Run::WriteWhenFull() {
  constexpr size_t kPiece = 64 * 1024;
  if (data_.size() < kPiece) return;
  part_bytes_ += data_.size();
  if (part_bytes_ >= (part_names_.size() == 1 ? kPageDataFirstPart : kPageDataPart)) {
    ClosePart();
    OpenPart();
    return;
  }
  part_->Write(data_.bytes());
  data_.Clear();
}

// The parts of the page's data that an earlier run of a larger board left beyond this
// run's: a name this program writes (files-N.js, N from 1 without leading zeros, as
// PageDataPartName spells it) with a number past the last part, that is a file. Nothing
// else in the folder is touched. The page in place never loads them: one that cannot be
// removed is told, and the run has still written what it was to.
void Run::RemoveStaleParts() {
  BoardPaths& paths = state_->paths;
  const ResolvedPath folder = paths.Resolve(output_folder_);
  std::vector<std::string> names;
  HostError error = folder.error != 0 ? HostError::kOther : HostError::kNone;
  if (error == HostError::kNone) error = files_.ListDirectory(folder.host_path, &names);
  if (error != HostError::kNone) {
    TellLeftOver("the parts of an earlier page in " + output_folder_, error);
    return;
  }
  for (const std::string& name : names) {
    if (PageDataPartNumber(name) <= static_cast<int>(part_names_.size())) continue;
    const ResolvedPath part = paths.Resolve(output_folder_ + "\\" + Text(name));
    HostStat stat;
    if (part.error != 0 || files_.StatLink(part.host_path, &stat) != HostError::kNone ||
        stat.is_directory || stat.is_special) {
      continue;
    }
    if (error = files_.Remove(part.host_path); error != HostError::kNone) {
      TellLeftOver(name + ", a part of an earlier page,", error);
      continue;
    }
    paths.NoteRemoved(part);
  }
}

void Run::TellLeftOver(const std::string& what, HostError error) {
  const int code = ErrorCodeOf(error);
  outcome_.messages += Text(kPrefix) + what + " cannot be removed: " + Describe(code) + " (" +
                       std::to_string(code) + ")\n";
}

}  // namespace

std::string BoardNameOf(std::string_view typed, Text* name) {
  for (char byte : typed) {
    if (static_cast<unsigned char>(byte) < 32 || byte == 127) {
      return "the board's name holds a control character";
    }
  }
  std::u16string text;
  std::string bytes;
  if (!Utf8ToUtf16(typed, &text)) {
    bytes = std::string(typed);
  } else if (!Utf16ToCp437(text, &bytes)) {
    return "the board's name holds a character that code page 437 has not";
  }
  if (bytes.empty()) return "the board's name is empty";
  if (bytes.size() > kLongestBoardName) {
    return "the board's name is longer than " + std::to_string(kLongestBoardName) + " characters";
  }
  *name = bytes;
  return std::string();
}

BulletinsOutcome RunBulletins(std::string_view config_path, std::string_view output_folder,
                              const BulletinsOptions& options, Platform platform) {
  return Run(config_path, output_folder, options, platform).Go();
}

}  // namespace vestra
