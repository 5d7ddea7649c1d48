// The run's own files as a chunk's run sees them while its lines wait in the night's
// folder: reads, an end mark cut off, a file the run makes, and the commit that follows.

#include "nightly/hosts/staged_own_files.h"

#include <gtest/gtest.h>

#include "nightly/commit/commit_files.h"
#include "support/memory_host_files.h"

namespace vestra {
namespace {

/// A host that finds names whatever their case, as Windows does: the name a folder keeps
/// is had only for a name that is there.
class CaseBlindHost : public fuzzing::MemoryHostFiles {
 public:
  CaseBlindHost() : MemoryHostFiles("/board") {}
  bool NamesIgnoreCase() const override { return true; }
  HostError StoredName(const std::string& path, const std::string& asked,
                       std::string* name) override {
    HostStat stat;
    if (HostError error = Stat(path, &stat); error != HostError::kNone) return error;
    *name = asked;
    return HostError::kNone;
  }
};

/// Opens path for appending as the run does, cuts it at an end mark among its last
/// bytes, and appends text.
void AppendAsTheRunDoes(HostFiles& files, const std::string& path, const std::string& text) {
  HostStat stat;
  uint64_t size = files.Stat(path, &stat) == HostError::kNone ? stat.size : 0;
  int handle = -1;
  ASSERT_EQ(files.Open(path, HostOpenMode::kAppend, &handle), HostError::kNone);
  std::string tail(static_cast<size_t>(std::min<uint64_t>(size, 128)), '\0');
  size_t got = 0;
  ASSERT_EQ(files.ReadAt(handle, size - tail.size(), tail.data(), tail.size(), &got),
            HostError::kNone);
  ASSERT_EQ(got, tail.size());
  if (size_t mark = tail.find('\x1A'); mark != std::string::npos) {
    ASSERT_EQ(files.Truncate(handle, size - tail.size() + mark), HostError::kNone);
  }
  ASSERT_EQ(files.Write(handle, text.data(), text.size()), HostError::kNone);
  ASSERT_EQ(files.Close(handle), HostError::kNone);
}

TEST(StagedOwnFiles, TheCommitLeavesWhatAppendingDirectlyWould) {
  struct Case {
    const char* name;
    std::optional<std::string> before;
    std::vector<std::string> appends;
  };
  const std::string old_lines(300, 'o');
  const Case cases[] = {
      {"no file before", std::nullopt, {"one\r\n", "two\r\n"}},
      {"an end mark to cut off", old_lines + "\x1A" + "junk", {"one\r\n"}},
      // The first cut leaves a second mark among the last bytes, which the next open cuts.
      {"end marks one behind the other",
       old_lines + "\x1A" + std::string(100, 'j') + "\x1A",
       {"", "x"}},
      {"nothing written", old_lines, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaseBlindHost direct;
    CaseBlindHost host;
    if (c.before) {
      direct.AddFile("/board/VESTRA.LOG", *c.before);
      host.AddFile("/board/VESTRA.LOG", *c.before);
    }
    host.MakeDirectory("/board/vestra.nightly");
    StagedOwnFiles staged(host, {{"/board/VESTRA.LOG", "/board/vestra.nightly/chunk.log"}});
    ASSERT_EQ(staged.Begin(), HostError::kNone);
    for (const std::string& text : c.appends) {
      AppendAsTheRunDoes(direct, "/board/VESTRA.LOG", text);
      AppendAsTheRunDoes(staged, "/board/VESTRA.LOG", text);
      std::string name;
      EXPECT_EQ(staged.StoredName("/board/VESTRA.LOG", "VESTRA.LOG", &name), HostError::kNone);
      EXPECT_EQ(name, "VESTRA.LOG");
    }
    // Nothing reached the file itself before the commit.
    std::map<std::string, std::string> files = host.Files();
    EXPECT_EQ(files.count("/board/VESTRA.LOG") != 0, c.before.has_value());
    if (c.before) {
      EXPECT_EQ(files["/board/VESTRA.LOG"], *c.before);
    }

    std::vector<Addition> additions = staged.Additions();
    EXPECT_EQ(additions.size(), c.appends.empty() ? 0u : 1u);
    NightFiles night(host);
    for (const Addition& addition : additions) {
      ApplyAddition(night, addition);
      ApplyAddition(night, addition);  // done again after a stop, it gives the same file
    }
    EXPECT_EQ(host.Files()["/board/VESTRA.LOG"], direct.Files()["/board/VESTRA.LOG"]);
  }
}

}  // namespace
}  // namespace vestra
