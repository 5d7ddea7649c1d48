#pragma once

// A small board held in memory for whole nights: three listings (two on drive C, one
// relative to the working folder), a config naming them and logs of any length whose
// downloads fall on the listings' entries, so that counts add up from chunk to chunk.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/main_sequence.h"
#include "nightly/night/night.h"
#include "support/captured_display.h"
#include "support/memory_host_files.h"
#include "support/test_support.h"

namespace vestra::testing {

inline const std::vector<std::string> kNightArgs = {"c:\\pcb\\vestra.cfg",
                                                    "c:\\pcb\\main\\download.txt"};
inline const std::string kLogPath = "/board/c/pcb/main/download.txt";
inline const std::vector<std::string> kListingPaths = {
    "/board/c/pcb/gen/dir1", "/board/c/pcb/gen/DIR2", "/board/upload/dir3"};

/// A listing of count entries named prefix000.ZIP on, each with a continuation line; every
/// fifth entry names an uploader already.
inline std::string NightListing(const std::string& prefix, int count) {
  std::vector<std::string> lines = {"                 Files for everyone", std::string(78, '=')};
  for (int i = 0; i < count; ++i) {
    std::string name = prefix + std::to_string(100 + i) + ".ZIP";
    lines.push_back(name + std::string(14 - name.size(), ' ') + "1234  07-01-89  A file");
    lines.push_back(std::string(31, ' ') + (i % 5 == 0 ? "| U/L - SYSOP" : "| of skill"));
  }
  return CrLf(lines);
}

/// records records, one a line; seed varies which files they name. Some name a file no
/// listing holds, some upload a file whose entry names another uploader.
inline std::string NightLog(int records, int seed) {
  static const char* const kPrefixes[] = {"A", "B", "C"};
  std::vector<std::string> lines;
  for (int r = 0; r < records; ++r) {
    int pick = (r * 7 + seed * 13) % 97;
    std::string kind = pick % 11 == 0 ? "(U)" : "(D)";
    std::string file = pick % 31 == 0 ? "NOWHERE" + std::to_string(pick) + ".ZIP"
                                      : std::string(kPrefixes[pick % 3]) +
                                            std::to_string(100 + pick % 20) + ".ZIP";
    lines.push_back(kind + ",USER " + std::to_string(pick % 9) + ",07-05-89,09:12," + file +
                    ",12345,1180,OK");
  }
  return CrLf(lines);
}

class NightBoard {
 public:
  NightBoard() {
    files.AddFile("/board/c/pcb/vestra.cfg",
                  CrLf({"c:\\pcb\\gen\\dir1", "c:\\pcb\\gen\\dir2", "upload\\dir3"}));
    files.AddFile(kListingPaths[0], NightListing("A", 20));
    files.AddFile(kListingPaths[1], NightListing("B", 20));
    files.AddFile(kListingPaths[2], NightListing("C", 20));
    files.MakeDirectory("/board/c/pcb/main");
  }

  Platform PlatformOn(HostFiles& host) {
    return Platform{host, clock, display, [](char drive) -> std::optional<std::string> {
                      if (drive == 'C') return std::string("/board/c");
                      return std::nullopt;
                    }};
  }

  void PutLog(std::string bytes) { files.AddFile(kLogPath, std::move(bytes)); }

  /// One night through host (the board's files, or a faulty host over them).
  int Night(HostFiles& host, std::vector<std::string> args = kNightArgs,
            NightSettings settings = {}) {
    report.clear();
    return RunNight(args, PlatformOn(host), settings, report);
  }
  int Night() { return Night(files); }

  std::vector<std::string> Listings() const {
    std::map<std::string, std::string> all = files.Files();
    std::vector<std::string> listings;
    for (const auto& path : kListingPaths) listings.push_back(all[path]);
    return listings;
  }

  /// VESTRA.LOG and VESTRA.ERR of the working folder, by name, as far as they are there.
  std::map<std::string, std::string> OwnFiles() const {
    std::map<std::string, std::string> own;
    std::map<std::string, std::string> all = files.Files();
    for (const char* name : {"VESTRA.LOG", "VESTRA.ERR"}) {
      if (all.count(std::string("/board/") + name) != 0)
        own[name] = all[std::string("/board/") + name];
    }
    return own;
  }

  /// The files under a folder of the board, by name.
  std::map<std::string, std::string> FilesUnder(const std::string& folder) const {
    std::map<std::string, std::string> found;
    for (const auto& [path, bytes] : files.Files()) {
      if (path.compare(0, folder.size() + 1, folder + "/") == 0) {
        found[path.substr(folder.size() + 1)] = bytes;
      }
    }
    return found;
  }

  fuzzing::MemoryHostFiles files{"/board"};
  FakeClock clock;
  CapturedDisplay display;
  std::string report;
};

/// One night on real files in the working folder through host, drive C the folder c of
/// the scratch folder.
inline int RealNight(HostFiles& host, const std::filesystem::path& scratch, std::string& report) {
  FakeClock clock;
  CapturedDisplay display;
  std::string drive = (scratch / "c").string();
  return RunNight(
      kNightArgs,
      Platform{host, clock, display, [drive](char) -> std::optional<std::string> { return drive; }},
      {}, report);
}

/// The listings after VESTRA is run by hand on each part of a log of one record a line,
/// 500 lines at a time, every copy put in its listing's place after each run. Returns the
/// listings after each part, the first entry holding them as they were.
inline std::vector<std::vector<std::string>> ByHand(NightBoard& board,
                                                    const std::vector<std::string>& logs) {
  std::vector<std::vector<std::string>> states{board.Listings()};
  for (const std::string& log : logs) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find("\r\n", at) + 2;
      lines.push_back(log.substr(at, end - at));
      at = end;
    }
    for (size_t first = 0; first < lines.size(); first += 500) {
      std::string part;
      for (size_t i = first; i < std::min(lines.size(), first + 500); ++i) part += lines[i];
      board.files.AddFile("/board/part.txt", part);
      int status = RunVestra({"c:\\pcb\\vestra.cfg", "part.txt"}, board.PlatformOn(board.files));
      if (status != 0) return {};
      std::map<std::string, std::string> all = board.files.Files();
      for (const auto& listing : kListingPaths) {
        size_t cut = listing.find_last_of('/');
        std::string copy = listing.substr(0, cut) + "/$vestra/" + listing.substr(cut + 1);
        // The config spells the second listing dir2; its copy is made under that name.
        if (all.count(copy) == 0) copy = listing.substr(0, cut) + "/$vestra/dir2";
        board.files.AddFile(listing, all.at(copy));
      }
      states.push_back(board.Listings());
    }
  }
  return states;
}

}  // namespace vestra::testing
