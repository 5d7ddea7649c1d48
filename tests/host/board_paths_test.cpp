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

}  // namespace
}  // namespace vestra
