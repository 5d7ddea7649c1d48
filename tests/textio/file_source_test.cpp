#include "textio/file_source.h"

#include <gtest/gtest.h>

#include <string>

#include "host/host_file.h"
#include "support/memory_host_files.h"

namespace vestra {
namespace {

/// What a source gives when it is read to its end, a byte at a time.
std::string Drained(ByteSource& source) {
  std::string bytes;
  while (!source.AtEnd()) bytes.push_back(static_cast<char>(source.Next()));
  return bytes;
}

// A file read in small pieces gives its data whole, up to a Ctrl-Z or the end of the part
// asked for, and a look over a long run of NULs past the buffer takes nothing.
TEST(FileSource, GivesTheDataWholeInSmallPieces) {
  const std::string nuls(70000, '\0');
  const uint64_t after_nuls = 4 + nuls.size();
  const struct {
    std::string bytes;
    uint64_t begin;
    uint64_t end;
    std::string data;
    int past_nuls;
  } cases[] = {
      {"ab\r" + nuls + "\ncd", 0, FileSource::kToTheEnd, "ab\r" + nuls + "\ncd", 'a'},
      {"\r" + nuls + "x\x1Ay", 0, FileSource::kToTheEnd, "\r" + nuls + "x", '\r'},
      {nuls + "\x1Ay", 0, FileSource::kToTheEnd, nuls, kEndOfData},
      {nuls + "z", 0, FileSource::kToTheEnd, nuls + "z", 'z'},
      {"0123" + nuls + "z6789", 4, after_nuls + 1, nuls + "z", 'z'},
      {"0123" + nuls + "z6789", 4, after_nuls, nuls, kEndOfData},
      {"0123456789", 2, 2, "", kEndOfData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 8)) + " from " +
                 std::to_string(c.begin) + " to " + std::to_string(c.end));
    fuzzing::MemoryHostFiles host;
    host.set_read_limit(1000);
    host.AddFile("/f", c.bytes);
    int handle = -1;
    ASSERT_EQ(host.Open("/f", HostOpenMode::kRead, &handle), HostError::kNone);
    HostFile file(host, handle);
    const FileSource::Pieces pieces{1000, 1000};
    {
      FileSource source = c.end == FileSource::kToTheEnd ? FileSource(file, pieces)
                                                         : FileSource(file, c.begin, c.end, pieces);
      EXPECT_EQ(source.PeekPastNuls(), c.past_nuls);
      EXPECT_EQ(source.Position(), 0u);
      EXPECT_EQ(Drained(source), c.data);
    }
  }
}

}  // namespace
}  // namespace vestra
