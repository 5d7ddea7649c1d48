#include "host/board_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/faulty_host_files.h"
#include "support/memory_host_files.h"

namespace vestra {
namespace {

/// A host whose file system finds a name in any case and whose drive letters are its
/// own drives, as Windows is; its files are held in memory.
class CaseBlindHost : public fuzzing::MemoryHostFiles {
 public:
  bool NamesIgnoreCase() const override { return true; }
  std::string DriveRoot(char drive) const override { return std::string(1, drive) + ":/"; }
};

// Such a host is asked for each name as spelled and never for a folder's names; a drive
// without a folder of its own is the machine's drive.
TEST(BoardPathsOnACaseBlindHost, FindsNamesBySpellingAlone) {
  CaseBlindHost host;
  host.AddFile("/board/pcb/gen/DIR1", "x");
  host.AddFile("/board/pcb/VESTRA.LOG", "x");
  FaultyHostFiles counted(host);
  BoardPaths paths(counted,
                   [](char drive) -> std::optional<std::string> {
                     if (drive == 'C') return "/board";
                     return std::nullopt;
                   },
                   {"outfile.dat", "VESTRA.LOG", "VESTRA.ERR", "$vestra"});
  const struct {
    std::string board_path;
    int error;
    std::string host_path;
    bool exists;
  } cases[] = {
      {"c:\\pcb\\gen\\DIR1", 0, "/board/pcb/gen/DIR1", true},
      {"c:\\pcb\\gen\\new", 0, "/board/pcb/gen/new", false},
      {"c:\\pcb\\vestra.log", 0, "/board/pcb/VESTRA.LOG", true},
      {"c:\\pcb\\gen\\vestra.err", 0, "/board/pcb/gen/VESTRA.ERR", false},
      {"c:\\pcb\\nope\\dir1", 76, "", false},
      {"d:\\pcb\\dir1", 76, "", false},
      {"d:new", 0, "D:/new", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board_path);
    ResolvedPath resolved = paths.Resolve(c.board_path);
    EXPECT_EQ(resolved.error, c.error);
    if (c.error != 0) continue;
    EXPECT_EQ(resolved.host_path, c.host_path);
    EXPECT_EQ(resolved.exists, c.exists);
  }
  for (const std::string& call : counted.log()) EXPECT_EQ(call, "Stat");
}

DriveLookup BoardDrive() {
  return [](char drive) -> std::optional<std::string> {
    if (drive == 'C') return "/board";
    return std::nullopt;
  };
}

const std::vector<std::string> kOwn = {"outfile.dat", "VESTRA.LOG", "VESTRA.ERR", "$vestra"};

// What a run has learnt of a folder (its names listed, its answers kept) answers every
// name as a fresh look would: a name the host refuses stays refused, found or not.
TEST(BoardPaths, AnswersFromWhatItKnowsAsAFreshLookDoes) {
  const std::string longest(255, 'n');
  const std::string too_long(256, 'n');
  fuzzing::MemoryHostFiles host;
  for (const char* path : {"/board/DIR1", "/board/Dir2", "/board/dir2", "/board/sub/x",
                           "/board/VESTRA.LOG", "/board/$vestra/DIR1"}) {
    host.AddFile(path, "x");
  }
  host.AddFile("/board/" + longest, "x");
  const struct {
    std::string board_path;
    int error;
  } cases[] = {
      {"c:\\DIR1", 0},
      {"c:\\dir1", 0},
      {"c:\\DIR2", 0},
      {"c:\\nothing", 0},
      {"c:\\vestra.log", 0},
      {"c:\\Outfile.DAT", 0},
      {"c:\\SUB\\X", 0},
      {"c:\\$VESTRA\\dir1", 0},
      {"c:\\sub\\..\\dir1", 0},
      {"c:\\" + longest, 0},
      {"c:\\" + longest + "  ", 0},
      {"c:\\" + too_long, 64},
      {"c:\\" + too_long + "\\dir1", 64},
      {"c:\\sub\\" + too_long, 64},
      {"c:\\nope\\dir1", 76},
      {"c:\\dir1\\x", 76},
      {"c:\\a?b", 64},
      {"   ", 52},
  };
  BoardPaths known(host, BoardDrive(), kOwn);
  // A name missing as spelt has the folder listed; every answer is then known.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) known.Resolve(c.board_path);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board_path.substr(0, 40) + " (" + std::to_string(c.board_path.size()) + ")");
    BoardPaths fresh(host, BoardDrive(), kOwn);
    const ResolvedPath first = fresh.Resolve(c.board_path);
    const ResolvedPath again = known.Resolve(c.board_path);
    EXPECT_EQ(first.error, c.error);
    EXPECT_EQ(again.error, first.error);
    EXPECT_EQ(again.host_path, first.host_path);
    EXPECT_EQ(again.exists, first.exists);
    EXPECT_EQ(again.parent, first.parent);
  }
}

}  // namespace
}  // namespace vestra
