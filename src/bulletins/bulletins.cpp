#include "bulletins/bulletins.h"

#include <memory>
#include <new>

#include "bulletins/board_reading.h"
#include "bulletins/bulletin_text.h"
#include "bulletins/file_page.h"
#include "bulletins/rankings.h"
#include "textio/trap.h"

namespace vestra {

namespace {

constexpr std::string_view kPrefix = "vestra-bulletins: ";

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

  void Finish() {
    Check(files_.SyncFile(handle_));
    const int handle = handle_;
    handle_ = -1;
    Check(files_.Close(handle));
    Check(files_.Rename(temporary_.host_path, final_.host_path));
    paths_.NoteRemoved(temporary_);
    paths_.NoteMade(final_);
    done_ = true;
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
  void WritePage(const std::vector<BoardEntry>& top_files);

  NoDisplay display_;
  HostFiles& files_;
  Text output_folder_;
  BulletinsOptions options_;
  std::unique_ptr<RunState> state_;
  ClockReading today_;
  std::vector<BoardListing> listings_;
  std::vector<NoteWarning> warnings_;
  BulletinsOutcome outcome_;
};

BulletinsOutcome Run::Go() {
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

void Run::Steps() {
  today_ = state_->clock.Now();
  listings_ = ReadBoardListings(*state_);
  outcome_.listings = static_cast<long>(listings_.size());

  Rankings rankings(options_.top, options_.days, DayNumber(today_.year, today_.month, today_.day));
  ListingVisitor visitor;
  visitor.entry = [&](const BoardEntry& entry) { rankings.Add(entry); };
  visitor.warnings = &warnings_;
  // The first reading gives each listing's title too, for the bulletins and the page.
  for (size_t i = 0; i < listings_.size(); ++i) {
    listings_[i].header = ReadListing(*state_, listings_[i], static_cast<int>(i), visitor);
  }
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

  const std::vector<BoardEntry> top_files = rankings.TopFiles();
  const Bulletin top = TopFilesBulletin(top_files, options_.top, listings_);
  const Bulletin fresh = NewFilesBulletin(rankings.NewFiles(), options_.days, today_, listings_);
  const Bulletin uploaders = UploadersBulletin(rankings.Uploaders(), options_.top);

  BoardPaths& paths = state_->paths;
  MakeFolder(files_, paths, output_folder_);
  const Bulletin* forms[] = {&top, &fresh, &uploaders};
  for (size_t i = 0; i < 3; ++i) {
    WriteWhole(files_, paths, output_folder_, kBulletinFiles[i * 2], forms[i]->plain);
    WriteWhole(files_, paths, output_folder_, kBulletinFiles[i * 2 + 1], forms[i]->ansi);
  }
  WritePage(top_files);
}

// The page is written as the listings are read again, a pass at a time.
void Run::WritePage(const std::vector<BoardEntry>& top_files) {
  ReplacedFile file(files_, state_->paths, output_folder_, kBulletinFiles[6]);
  std::string out;
  FilePage page(out);
  page.Begin(today_, top_files, listings_);
  constexpr size_t kPiece = 64 * 1024;
  const auto write_when_full = [&] {
    if (out.size() < kPiece) return;
    file.Write(out);
    out.clear();
  };
  ListingVisitor visitor;
  visitor.entry = [&](const BoardEntry& entry) {
    page.Entry(entry);
    write_when_full();
  };
  visitor.text = [&](TextKind kind, std::string_view text) {
    page.Line(kind, text);
    write_when_full();
  };
  for (size_t i = 0; i < listings_.size(); ++i) {
    page.BeginListing(static_cast<int>(i), listings_[i].name());
    ReadListing(*state_, listings_[i], static_cast<int>(i), visitor);
    page.EndListing();
  }
  page.End();
  file.Write(out);
  file.Finish();
}

}  // namespace

BulletinsOutcome RunBulletins(std::string_view config_path, std::string_view output_folder,
                              const BulletinsOptions& options, Platform platform) {
  return Run(config_path, output_folder, options, platform).Go();
}

}  // namespace vestra
