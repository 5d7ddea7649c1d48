// Where a chunk ends: exactly where a VESTRA run reading the log from the chunk's start
// stops after its 500th record.

#include "nightly/logs/chunks.h"

#include <gtest/gtest.h>

#include <string>

#include "support/faulty_host_files.h"
#include "support/memory_host_files.h"

namespace vestra {
namespace {

std::string Records(int count, const std::string& record = "(D),ANN,1,2,A.ZIP,3,4,5\r\n") {
  std::string out;
  for (int i = 0; i < count; ++i) out += record;
  return out;
}

TEST(ChunkAt, EndsAfterTheFiveHundredthRecordOrTakesTheRest) {
  const std::string line = "(D),ANN,1,2,A.ZIP,3,4,5\r\n";
  const std::string quoted_end = "(D),ANN,1,2,A.ZIP,3,4,\"a\r\nb\"\r\n";
  struct Case {
    const char* name;
    std::string log;
    size_t begin;
    size_t end;
    int records;
  };
  const Case cases[] = {
      {"a short log is one chunk", Records(3), 0, Records(3).size(), 3},
      {"exactly 500 records", Records(500), 0, Records(500).size(), 500},
      {"501 records", Records(501), 0, Records(500).size(), 500},
      {"the second chunk of 501", Records(501), Records(500).size(), Records(501).size(), 1},
      {"what follows a Ctrl-Z goes with the last chunk", Records(500) + "\x1A junk", 0,
       Records(500).size() + 6, 500},
      {"a quoted item with a line end inside", Records(499) + quoted_end + line, 0,
       Records(499).size() + quoted_end.size(), 500},
      {"a record on two lines", Records(501, "(D),ANN,1,2\r\nA.ZIP,3,4,5\r\n"), 0,
       Records(500, "(D),ANN,1,2\r\nA.ZIP,3,4,5\r\n").size(), 500},
      {"a record cut short takes the rest", Records(2) + "(D),BEN", 0, Records(2).size() + 7, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chunk chunk = ChunkAt(c.log, c.begin);
    EXPECT_EQ(chunk.begin, c.begin);
    EXPECT_EQ(chunk.end, c.end);
    EXPECT_EQ(chunk.records, c.records);
  }
}

// The log on disk is read a piece at a time: a record that stands across two pieces, or
// reads that come back short, cut it where the log in memory is cut.
TEST(ChunkAt, OnDiskCutsAsInMemory) {
  // Records of 25 bytes: pieces of 64 KiB end inside one.
  const std::string log = Records(1700) + "(D),BEN,1,2,B.ZIP";
  struct Case {
    const char* name;
    uint64_t begin;
    uint64_t end;
    size_t read_limit;
  };
  const Case cases[] = {
      {"whole reads", 0, log.size(), 0},
      {"from the fourth chunk on, reads of 7 bytes", Records(1500).size(), log.size(), 7},
      {"a record cut short at the end", Records(1500).size(), log.size() - 3, 0},
      {"the end at the start", 40, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fuzzing::MemoryHostFiles host;
    host.AddFile("/log", log);
    if (c.read_limit != 0) host.set_read_limit(c.read_limit);
    NightFiles files(host);
    PieceReader reader(files, "/log");
    Chunk on_disk = ChunkAt(reader, c.begin, c.end);
    Chunk in_memory =
        ChunkAt(log.substr(0, static_cast<size_t>(c.end)), static_cast<size_t>(c.begin));
    EXPECT_EQ(on_disk.begin, in_memory.begin);
    EXPECT_EQ(on_disk.end, in_memory.end);
    EXPECT_EQ(on_disk.records, in_memory.records);
  }
}

TEST(ChunkAt, AReadThatFailsStopsTheNight) {
  // 500 records of 200 bytes stand on two pieces.
  const std::string log = Records(600, "(D),ANN,1,2,A.ZIP,3,4," + std::string(176, 'x') + "\r\n");
  fuzzing::MemoryHostFiles host;
  host.AddFile("/log", log);
  FaultyHostFiles faulty(host);
  NightFiles files(faulty);
  PieceReader reader(files, "/log");
  // The open was call 1; the second piece's read fails.
  faulty.FailAt(3, HostError::kOther);
  try {
    ChunkAt(reader, 0, log.size());
    ADD_FAILURE() << "the chunk was cut past a failed read";
  } catch (const NightStopped& stopped) {
    EXPECT_EQ(stopped.message, "cannot read /log: device I/O error");
  }
}

}  // namespace
}  // namespace vestra
