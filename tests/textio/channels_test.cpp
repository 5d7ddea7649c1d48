#include "textio/channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include "host/system.h"
#include "support/test_support.h"

namespace vestra {
namespace {

namespace fs = std::filesystem;
using testing::CrLf;
using testing::EndCodeOf;
using testing::ReadFile;
using testing::RecordingTrap;
using testing::ScratchDir;
using testing::WriteFile;

class ChannelsTest : public ::testing::Test {
 protected:
  ChannelsTest()
      : faulty_(*files_),
        paths_(faulty_, [](char) { return std::optional<std::string>(); }, {}),
        channels_(faulty_, paths_, trap_) {}

  /// Reads every line of a file the way the listings are read.
  std::vector<std::string> LinesOf(const std::string& bytes) {
    WriteFile("in.txt", bytes);
    channels_.OpenFile("in.txt", 1, FileMode::kReading);
    std::vector<std::string> lines;
    while (!channels_.AtEnd(1)) lines.push_back(channels_.ReadLine(1));
    channels_.CloseFile(1);
    return lines;
  }

  /// The code the operation ended the run with, or 0; a passed-over 75 shows as 75.
  template <typename Body>
  int CodeOf(Body&& body) {
    size_t before = trap_.codes.size();
    long passed = trap_.passed_over();
    int ended = EndCodeOf(body);
    if (ended != 0) return ended;
    if (trap_.passed_over() != passed) return code::kAccessDenied;
    return trap_.codes.size() == before ? 0 : trap_.codes.back();
  }

  ScratchDir dir_;
  std::unique_ptr<HostFiles> files_ = SystemHostFiles();
  FaultyHostFiles faulty_;
  BoardPaths paths_;
  RecordingTrap trap_;
  Channels channels_;
};

TEST_F(ChannelsTest, ReadsLinesByTheLineEndRules) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {std::string("abc\rdef"), {"abc", "def"}},
      {std::string("a\nb\n"), {"a\nb\n"}},
      {std::string("a\r\n\x1A"
                   "b"),
       {"a"}},
      {std::string(""), {}},
      {std::string("\x1A"
                   "abc"),
       {}},
      {std::string("a\r\0\nb", 5), {"a", "b"}},
      {std::string("a\0b\r\n", 5), {"ab"}},
      {std::string("a\r\0", 3), {"a", ""}},
      {std::string("a\n\rb\r"), {"a\n\rb"}},
      {std::string("a\n\r\rb"), {"a\n\r", "b"}},
      {std::string("\r\n\r\n"), {"", ""}},
      {std::string("a\r\rb\n\r\n"), {"a", "", "b\n\r\n"}},
      {std::string("x\r\n  y \r\n"), {"x", "  y "}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinesOf(c.bytes), c.lines) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(ChannelsTest, LongLinesCrossTheBufferWhole) {
  std::string line(3 * Channels::kBufferSize + 17, 'x');
  std::string nuls(Channels::kBufferSize + 5, '\0');
  EXPECT_EQ(LinesOf(line + "\r" + nuls + "\n" + "end"), (std::vector<std::string>{line, "end"}));
}

TEST_F(ChannelsTest, ReadingPastTheEndRaises62) {
  WriteFile("in.txt", "");
  channels_.OpenFile("in.txt", 1, FileMode::kReading);
  EXPECT_TRUE(channels_.AtEnd(1));
  EXPECT_EQ(CodeOf([&] { channels_.ReadLine(1); }), code::kInputPastEnd);
}

TEST_F(ChannelsTest, OutputReachesTheFileAtClose) {
  channels_.OpenFile("out.txt", 2, FileMode::kWriting);
  channels_.WriteText(2, "Run date ");
  channels_.WriteNumber(2, 500, false);
  channels_.WriteNumber(2, -3, true);
  channels_.WriteLine(2, "x");
  EXPECT_EQ(ReadFile("out.txt"), "");
  channels_.CloseFile(2);
  EXPECT_EQ(ReadFile("out.txt"), "Run date  500 -3 \r\nx\r\n");
}

TEST_F(ChannelsTest, OpeningForWritingEmptiesTheFile) {
  WriteFile("out.txt", "old\r\n");
  channels_.OpenFile("OUT.TXT", 2, FileMode::kWriting);
  channels_.CloseFile(2);
  EXPECT_EQ(ReadFile("out.txt"), "");
}

TEST_F(ChannelsTest, AppendingStartsAtTheFirstEndMarkOfTheTail) {
  struct Case {
    std::string before;
    std::string after;
  };
  const std::string far(200, 'f');
  const Case cases[] = {
      {"", "x\r\n"},
      {"old\r\n", "old\r\nx\r\n"},
      {"old\r\n\x1A", "old\r\nx\r\n"},
      {"ab\x1A"
       "cd\x1A"
       "ef",
       "abx\r\n"},
      {"\x1A" + far, "\x1A" + far + "x\r\n"},
      {far + "\x1A" + far.substr(0, 100), far + "x\r\n"},
  };
  for (const Case& c : cases) {
    WriteFile("log.txt", c.before);
    channels_.OpenFile("log.txt", 5, FileMode::kAppending);
    channels_.WriteLine(5, "x");
    channels_.CloseFile(5);
    EXPECT_EQ(ReadFile("log.txt"), c.after) << ::testing::PrintToString(c.before);
  }
}

TEST_F(ChannelsTest, FailuresRaiseTheirCodes) {
  WriteFile("there.txt", "x\r\n");
  WriteFile("locked.txt", "x\r\n");
  testing::MakeReadOnly("locked.txt");
  std::filesystem::create_directory("folder");
  struct Case {
    const char* what;
    std::function<void()> body;
    int code;
  };
  const std::vector<Case> cases = {
      {"read missing", [&] { channels_.OpenFile("nothere.txt", 1, FileMode::kReading); },
       code::kFileNotFound},
      {"missing folder", [&] { channels_.OpenFile("no\\x.txt", 1, FileMode::kReading); },
       code::kPathNotFound},
      {"empty path", [&] { channels_.OpenFile("", 1, FileMode::kReading); }, code::kBadFileNumber},
      {"bad name", [&] { channels_.OpenFile("a?b", 1, FileMode::kReading); }, code::kBadFileName},
      {"channel 0", [&] { channels_.OpenFile("there.txt", 0, FileMode::kReading); },
       code::kBadFileNumber},
      {"channel 256", [&] { channels_.OpenFile("there.txt", 256, FileMode::kReading); },
       code::kBadFileNumber},
      {"folder read", [&] { channels_.OpenFile("folder", 1, FileMode::kReading); },
       code::kAccessDenied},
      {"folder write", [&] { channels_.OpenFile("FOLDER", 1, FileMode::kWriting); },
       code::kAccessDenied},
      {"read-only write", [&] { channels_.OpenFile("locked.txt", 1, FileMode::kWriting); },
       code::kAccessDenied},
      {"read-only append", [&] { channels_.OpenFile("locked.txt", 1, FileMode::kAppending); },
       code::kAccessDenied},
      {"read nothing", [&] { channels_.ReadLine(9); }, code::kBadFileNumber},
      {"write nothing", [&] { channels_.WriteLine(9, "x"); }, code::kBadFileNumber},
      {"at end nothing", [&] { channels_.AtEnd(9); }, code::kBadFileNumber},
      {"delete missing", [&] { channels_.DeleteFile("nothere.txt"); }, code::kFileNotFound},
      {"delete read-only", [&] { channels_.DeleteFile("locked.txt"); }, code::kAccessDenied},
      {"delete folder", [&] { channels_.DeleteFile("folder"); }, code::kAccessDenied},
      {"make existing", [&] { channels_.MakeDirectory("Folder"); }, code::kAccessDenied},
      {"make in missing", [&] { channels_.MakeDirectory("no\\sub"); }, code::kPathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf(c.body), c.code) << c.what;
    EXPECT_FALSE(channels_.IsOpen(1)) << c.what;
  }
  EXPECT_EQ(ReadFile("locked.txt"), "x\r\n");
}

TEST_F(ChannelsTest, ChannelModesAreChecked) {
  WriteFile("there.txt", "x\r\n");
  channels_.OpenFile("there.txt", 1, FileMode::kReading);
  channels_.OpenFile("out.txt", 2, FileMode::kWriting);
  EXPECT_EQ(CodeOf([&] { channels_.OpenFile("there.txt", 1, FileMode::kReading); }),
            code::kFileAlreadyOpen);
  EXPECT_EQ(CodeOf([&] { channels_.AtEnd(2); }), code::kBadFileMode);
  EXPECT_EQ(CodeOf([&] { channels_.ReadLine(2); }), code::kInputPastEnd);
  EXPECT_EQ(CodeOf([&] { channels_.WriteLine(1, "x"); }), code::kBadFileMode);
  // One file may be read on several channels, but never written while open elsewhere,
  // whichever way its name is spelled.
  EXPECT_EQ(CodeOf([&] { channels_.OpenFile("THERE.TXT", 3, FileMode::kReading); }), 0);
  EXPECT_EQ(CodeOf([&] { channels_.OpenFile("Out.Txt", 4, FileMode::kAppending); }),
            code::kFileAlreadyOpen);
  EXPECT_EQ(CodeOf([&] { channels_.OpenFile("There.txt", 4, FileMode::kWriting); }),
            code::kFileAlreadyOpen);
  EXPECT_EQ(CodeOf([&] { channels_.DeleteFile("OUT.TXT"); }), code::kFileAlreadyOpen);
  EXPECT_EQ(CodeOf([&] { channels_.CloseFile(9); }), 0);
  channels_.CloseAll();
  EXPECT_EQ(CodeOf([&] { channels_.DeleteFile("OUT.TXT"); }), 0);
  EXPECT_FALSE(testing::Exists("out.txt"));
}

// The missing-file message names the file last about to be opened for reading, whoever
// opened it; files opened for writing are never named.
TEST_F(ChannelsTest, OpeningForReadingNamesTheFileForTheTrap) {
  EXPECT_EQ(CodeOf([&] { channels_.OpenFile("Missing.Txt", 1, FileMode::kReading); }),
            code::kFileNotFound);
  EXPECT_EQ(trap_.current_file_name(), "Missing.Txt");
  channels_.OpenFile("out.txt", 2, FileMode::kWriting);
  channels_.OpenFile("more.txt", 3, FileMode::kAppending);
  EXPECT_EQ(trap_.current_file_name(), "Missing.Txt");
  EXPECT_EQ(CodeOf([&] { channels_.OpenFile("out.txt", 2, FileMode::kReading); }),
            code::kFileAlreadyOpen);
  EXPECT_EQ(trap_.current_file_name(), "out.txt");
}

// Opening for writing empties the name itself: a link there is replaced by a new file,
// whatever it leads to, and its target is never opened, emptied or taken for the open
// file. Appending still goes through a link to its target.
TEST_F(ChannelsTest, WritingReplacesALinkAndLeavesItsTarget) {
  WriteFile("listing.txt", "keep\r\n");
  WriteFile("readonly.txt", "keep\r\n");
  testing::MakeReadOnly("readonly.txt");
  fs::create_directory("folder");
  channels_.OpenFile("listing.txt", 1, FileMode::kReading);
  const struct {
    const char* name;
    const char* target;
  } cases[] = {{"to-open", "listing.txt"},
               {"to-readonly", "readonly.txt"},
               {"to-folder", "folder"},
               {"dangling", "nothing-here"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code made;
    fs::create_symlink(c.target, c.name, made);
    if (made) GTEST_SKIP() << "this host makes no links: " << made.message();
    EXPECT_EQ(CodeOf([&] { channels_.OpenFile(c.name, 2, FileMode::kWriting); }), 0);
    channels_.WriteLine(2, "new");
    channels_.CloseFile(2);
    EXPECT_FALSE(fs::is_symlink(c.name));
    EXPECT_EQ(ReadFile(c.name), "new\r\n");
  }
  EXPECT_EQ(ReadFile("listing.txt"), "keep\r\n");
  EXPECT_EQ(ReadFile("readonly.txt"), "keep\r\n");
  EXPECT_TRUE(fs::is_empty("folder"));
  EXPECT_FALSE(fs::exists("nothing-here"));

  WriteFile("log.txt", "old\r\n");
  fs::create_symlink("log.txt", "log-link");
  channels_.OpenFile("log-link", 2, FileMode::kAppending);
  channels_.WriteLine(2, "more");
  channels_.CloseFile(2);
  EXPECT_EQ(ReadFile("log.txt"), "old\r\nmore\r\n");
}

// A run log kept in another folder through a link, before the first run: appending
// follows the link and makes the file it names there, and the next run appends to it.
// A link into a folder that is not there fails as a path not found, naming no other file.
TEST_F(ChannelsTest, AppendingMakesTheFileALinkNamesWhereItIsNotYet) {
  fs::create_directory("logs");
  std::error_code made;
  fs::create_symlink("logs/run.log", "run-link", made);
  if (made) GTEST_SKIP() << "this host makes no links: " << made.message();
  for (const char* line : {"first", "second"}) {
    ASSERT_EQ(CodeOf([&] { channels_.OpenFile("RUN-LINK", 2, FileMode::kAppending); }), 0);
    channels_.WriteLine(2, line);
    channels_.CloseFile(2);
  }
  EXPECT_TRUE(fs::is_symlink("run-link"));
  EXPECT_EQ(ReadFile("logs/run.log"), "first\r\nsecond\r\n");

  fs::create_symlink("gone/run.log", "gone-link");
  EXPECT_EQ(CodeOf([&] { channels_.OpenFile("gone-link", 2, FileMode::kAppending); }),
            code::kPathNotFound);
  EXPECT_FALSE(channels_.IsOpen(2));
  EXPECT_TRUE(fs::is_symlink("gone-link"));
}

// A guarded file is written through no name: not its own, not a second name (a
// hard link), not a link that appending follows. A link at a name opened for writing is
// replaced as ever, and a link to any other file still leads there.
TEST_F(ChannelsTest, AGuardedFileIsWrittenThroughNoName) {
  WriteFile("listing.txt", "keep\r\n");
  WriteFile("elsewhere.txt", "old\r\n");
  std::error_code made;
  fs::create_symlink("listing.txt", "link", made);
  if (!made) fs::create_hard_link("listing.txt", "second-name", made);
  if (made) GTEST_SKIP() << "this host makes no links: " << made.message();
  fs::create_symlink("elsewhere.txt", "link-elsewhere");
  channels_.GuardFromWriting("LISTING.TXT");
  channels_.GuardFromWriting("nothing-here.txt");
  const struct {
    const char* name;
    FileMode mode;
    int error_code;
  } cases[] = {
      {"listing.txt", FileMode::kAppending, code::kFileAlreadyOpen},
      {"listing.txt", FileMode::kWriting, code::kFileAlreadyOpen},
      {"second-name", FileMode::kAppending, code::kFileAlreadyOpen},
      {"second-name", FileMode::kWriting, code::kFileAlreadyOpen},
      {"link", FileMode::kAppending, code::kFileAlreadyOpen},
      {"link-elsewhere", FileMode::kAppending, 0},
      {"link", FileMode::kWriting, 0},
      {"nothing-here.txt", FileMode::kWriting, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.mode == FileMode::kWriting ? " for writing" : ""));
    EXPECT_EQ(CodeOf([&] { channels_.OpenFile(c.name, 2, c.mode); }), c.error_code);
    EXPECT_EQ(channels_.IsOpen(2), c.error_code == 0);
    if (channels_.IsOpen(2)) channels_.WriteLine(2, "new");
    channels_.CloseFile(2);
    EXPECT_EQ(ReadFile("listing.txt"), "keep\r\n");
  }
  EXPECT_EQ(ReadFile("elsewhere.txt"), "old\r\nnew\r\n");
  EXPECT_EQ(ReadFile("link"), "new\r\n");
  // Reading it is what the run does.
  EXPECT_EQ(CodeOf([&] { channels_.OpenFile("second-name", 1, FileMode::kReading); }), 0);
}

TEST_F(ChannelsTest, AccessDeniedLeavesTheChannelEmpty) {
  WriteFile("locked.txt", "keep\r\n");
  testing::MakeReadOnly("locked.txt");
  channels_.OpenFile("locked.txt", 4, FileMode::kWriting);
  EXPECT_FALSE(channels_.IsOpen(4));
  EXPECT_EQ(CodeOf([&] { channels_.WriteLine(4, "x"); }), code::kBadFileNumber);
  EXPECT_EQ(ReadFile("locked.txt"), "keep\r\n");
}

TEST_F(ChannelsTest, NewFilesInAFolderWithoutWriteBitsAreRefused) {
  std::filesystem::create_directory("shut");
  WriteFile("shut/old.txt", "x");
  testing::MakeReadOnly("shut");
  if (!testing::IsReadOnly("shut")) GTEST_SKIP() << "this host keeps no read-only folder";
  EXPECT_EQ(CodeOf([&] { channels_.OpenFile("shut\\new.txt", 1, FileMode::kWriting); }),
            code::kAccessDenied);
  EXPECT_EQ(CodeOf([&] { channels_.MakeDirectory("shut\\sub"); }), code::kAccessDenied);
  EXPECT_EQ(CodeOf([&] { channels_.DeleteFile("shut\\old.txt"); }), code::kAccessDenied);
  EXPECT_FALSE(testing::Exists("shut/new.txt"));
}

TEST_F(ChannelsTest, AFullDiskRaises61AndClosesTheFile) {
  channels_.OpenFile("out.txt", 2, FileMode::kWriting);
  channels_.WriteLine(2, "first");
  faulty_.FailAt(faulty_.calls() + 1, HostError::kFull);
  EXPECT_EQ(CodeOf([&] { channels_.CloseFile(2); }), code::kDiskFull);
  EXPECT_FALSE(channels_.IsOpen(2));
}

TEST_F(ChannelsTest, ATransferThatFailsIsNeverPassedOver) {
  WriteFile("in.txt", "line\r\n");
  channels_.OpenFile("in.txt", 1, FileMode::kReading);
  faulty_.FailAt(faulty_.calls() + 1, HostError::kDenied);
  EXPECT_EQ(CodeOf([&] { channels_.AtEnd(1); }), code::kDeviceIoError);

  channels_.OpenFile("out.txt", 2, FileMode::kWriting);
  channels_.WriteLine(2, "x");
  faulty_.FailAt(faulty_.calls() + 1, HostError::kDenied);
  EXPECT_EQ(CodeOf([&] { channels_.CloseFile(2); }), code::kDeviceIoError);
}

// A folder that goes away between the look-up and the call that makes a new name in it is
// a missing directory (76): 53 would name a file that was never meant to exist yet.
TEST_F(ChannelsTest, AFolderThatVanishesWhileANameIsMadeIsAMissingDirectory) {
  fs::create_directory("sub");
  struct Making {
    const char* what;
    std::function<void(Channels&)> make;
  };
  const Making kMakings[] = {
      {"writing", [](Channels& c) { c.OpenFile("sub/new.txt", 2, FileMode::kWriting); }},
      {"appending", [](Channels& c) { c.OpenFile("sub/new.txt", 2, FileMode::kAppending); }},
      {"a folder", [](Channels& c) { c.MakeDirectory("sub/new"); }},
  };
  // Each attempt is a run of its own: what it made is removed behind its back after it.
  long calls = 0;
  auto attempt = [&](const Making& making) {
    BoardPaths paths(faulty_, [](char) { return std::optional<std::string>(); }, {});
    Channels channels(faulty_, paths, trap_);
    long first = faulty_.calls();
    int code = CodeOf([&] { making.make(channels); });
    calls = faulty_.calls() - first;
    CodeOf([&] { channels.CloseFile(2); });
    fs::remove_all("sub/new.txt");
    fs::remove_all("sub/new");
    return code;
  };
  for (const Making& making : kMakings) {
    attempt(making);
    for (long call = 0, clean_calls = calls; call < clean_calls; ++call) {
      faulty_.FailAt(faulty_.calls() + 1 + call, HostError::kMissing);
      EXPECT_NE(attempt(making), code::kFileNotFound) << making.what << ", call " << call + 1;
    }
  }
}

// A file kept open is had back by the next open for appending of the same file, by the
// path it was opened by without a host call, by another spelling after one look; what
// was written to it is all there once anything else opens it.
TEST_F(ChannelsTest, AFileKeptOpenIsHadBackByTheNextAppend) {
  WriteFile("log.txt", "old\r\n");
  auto calls_of = [&](const std::function<void()>& body) {
    long before = faulty_.calls();
    body();
    return std::vector<std::string>(faulty_.log().begin() + before, faulty_.log().end());
  };
  auto append = [&](const char* path, const char* line) {
    channels_.OpenFile(path, 5, FileMode::kAppending, IdleAfterClose::kYes);
    channels_.WriteLine(5, line);
    channels_.CloseFile(5);
  };
  append("log.txt", "one");
  EXPECT_FALSE(channels_.IsOpen(5));
  EXPECT_EQ(calls_of([&] { append("log.txt", "two"); }), std::vector<std::string>());
  // Another name of the file: it is told by the file it leads to.
  fs::create_hard_link("log.txt", "alias.txt");
  EXPECT_EQ(calls_of([&] { append("alias.txt", "three"); }),
            std::vector<std::string>({"Stat", "Stat"}));
  // On another channel, as on its own.
  EXPECT_EQ(calls_of([&] {
              channels_.OpenFile("log.txt", 6, FileMode::kAppending, IdleAfterClose::kYes);
              channels_.CloseFile(6);
            }),
            std::vector<std::string>());
  EXPECT_EQ(ReadFile("log.txt"), "old\r\n");
  // Opened for reading, the kept file is written out and closed first.
  channels_.OpenFile("log.txt", 1, FileMode::kReading);
  std::vector<std::string> lines;
  while (!channels_.AtEnd(1)) lines.push_back(channels_.ReadLine(1));
  channels_.CloseFile(1);
  EXPECT_EQ(lines, (std::vector<std::string>{"old", "one", "two", "three"}));
  EXPECT_EQ(calls_of([&] { append("log.txt", "four"); }).front(), "Stat");

  // Deleting it or closing every channel writes it out as well.
  channels_.DeleteFile("log.txt");
  EXPECT_FALSE(fs::exists("log.txt"));
  append("log.txt", "five");
  channels_.CloseAll();
  EXPECT_EQ(ReadFile("log.txt"), "five\r\n");
  EXPECT_TRUE(trap_.codes.empty());
}

// A file whose tail held an end mark is cut there when opened for appending; until the
// program has written a whole tail of its own, opening it again could cut once more, so
// it is opened again.
TEST_F(ChannelsTest, AFileCutAtAnEndMarkIsNotKeptUntilItsTailIsOurs) {
  const std::string kept = "x\x1A" + std::string(100, 'b');
  WriteFile("log.txt", kept + "\x1A" + std::string(100, 'd'));
  channels_.OpenFile("log.txt", 5, FileMode::kAppending, IdleAfterClose::kYes);
  channels_.WriteLine(5, "c");
  channels_.CloseFile(5);
  EXPECT_EQ(ReadFile("log.txt"), kept + "c\r\n");
  channels_.OpenFile("log.txt", 5, FileMode::kAppending, IdleAfterClose::kYes);
  channels_.CloseFile(5);
  EXPECT_EQ(ReadFile("log.txt"), "x");
}

// Spans of a file open for reading go to another channel as the lines they hold: plain
// ones that follow each other in one host copy, made after what was written before
// them; others read again and written as lines.
TEST_F(ChannelsTest, CopyLinesWritesTheLinesOfASpan) {
  const char bytes[] = "one\r\ntwo\r\nthree\r\nfo\0ur\rfive";
  WriteFile("in.txt", std::string(bytes, sizeof bytes - 1));
  channels_.OpenFile("in.txt", 2, FileMode::kReading);
  channels_.OpenFile("out.txt", 4, FileMode::kWriting);
  long before = faulty_.calls();
  channels_.WriteLine(4, "first");
  channels_.CopyLines(2, LineSpan{0, 5, true}, 4);
  channels_.CopyLines(2, LineSpan{5, 5, true}, 4);
  channels_.WriteLine(4, "between");
  channels_.CopyLines(2, LineSpan{10, 7, true}, 4);
  channels_.CopyLines(2, LineSpan{17, 10, false}, 4);
  channels_.CloseFile(4);
  EXPECT_EQ(ReadFile("out.txt"), "first\r\none\r\ntwo\r\nbetween\r\nthree\r\nfour\r\nfive\r\n");
  std::vector<std::string> calls(faulty_.log().begin() + before, faulty_.log().end());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "CopyRange"), 2)
      << ::testing::PrintToString(calls);
  // The listing's own reading goes on where it stood.
  EXPECT_EQ(channels_.ReadLine(2), "one");
  // A copy still to be made from a file is made before that file is closed.
  channels_.OpenFile("out.txt", 4, FileMode::kAppending, IdleAfterClose::kYes);
  channels_.CopyLines(2, LineSpan{0, 5, true}, 4);
  channels_.CloseFile(4);
  channels_.CloseFile(2);
  EXPECT_EQ(ReadFile("out.txt").substr(ReadFile("out.txt").size() - 5), "one\r\n");
}

// A listing copied as it is read, with a note after some of its lines: the spans its
// buffer still holds join the notes in the write buffer, so a listing goes out in a few
// large writes, in its order also where the buffer fills and is written out between.
TEST_F(ChannelsTest, SpansBetweenNotesAreWrittenWithTheNotesInFewWrites) {
  for (const size_t lines_in : {size_t{40}, size_t{9000}}) {
    SCOPED_TRACE(lines_in);
    std::string bytes;
    for (size_t i = 0; i < lines_in; ++i)
      bytes += "LINE" + std::to_string(i) + std::string(30, 'x') + "\r\n";
    WriteFile("in.txt", bytes);
    channels_.OpenFile("in.txt", 2, FileMode::kReading);
    channels_.OpenFile("out.txt", 4, FileMode::kWriting);
    const long before = faulty_.calls();
    ByteSource& source = channels_.Source(2, code::kBadFileMode);
    std::string expected, line;
    for (size_t i = 0; !source.AtEnd(); ++i) {
      const uint64_t at = source.Position();
      const bool plain = ReadLineFrom(source, line);
      channels_.CopyLines(2, LineSpan{at, source.Position() - at, plain}, 4);
      expected += line + "\r\n";
      if (i % 3 == 1) {
        channels_.WriteLine(4, " | note " + std::to_string(i));
        expected += " | note " + std::to_string(i) + "\r\n";
      }
    }
    channels_.CloseFile(4);
    std::vector<std::string> calls(faulty_.log().begin() + before, faulty_.log().end());
    channels_.CloseFile(2);
    EXPECT_EQ(ReadFile("out.txt"), expected);
    const auto writes = std::count(calls.begin(), calls.end(), "Write") +
                        std::count(calls.begin(), calls.end(), "CopyRange");
    // A few for each piece the listing is read in and for each few kilobytes written,
    // not two for every note.
    const auto reads = std::count(calls.begin(), calls.end(), "Read");
    EXPECT_LE(writes, 3 * (reads + 1 + static_cast<long>(expected.size() / 8192)))
        << ::testing::PrintToString(calls);
  }
}

// The line rules one byte at a time: NULs dropped; a line ends at a CR that does not
// follow an LF of the line, and an LF after that CR (NULs between) goes with it.
std::vector<std::string> LinesByteByByte(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    std::string line;
    bool after_lf = false;
    while (at < bytes.size()) {
      const char byte = bytes[at++];
      if (byte == '\0') continue;
      if (byte == '\r' && !after_lf) {
        size_t next = at;
        while (next < bytes.size() && bytes[next] == '\0') ++next;
        if (next < bytes.size() && bytes[next] == '\n') at = next + 1;
        break;
      }
      line.push_back(byte);
      after_lf = byte == '\n';
    }
    lines.push_back(line);
  }
  return lines;
}

// Each line read is the line the rules give, tells where its bytes stand, and says it
// is plain only when they are the line and CR LF; those bytes, read again as a span,
// give the same line, across the host reads as within them.
TEST_F(ChannelsTest, LinesTellTheirBytes) {
  std::mt19937 random(5);
  const char alphabet[] = {'a', 'b', ' ', '\r', '\n', '\0', '\r', '\n'};
  for (int round = 0; round < 20; ++round) {
    std::string bytes;
    const size_t size = 1 + random() % 40000;
    while (bytes.size() < size) {
      // Mostly plain lines, now and then a run of odd bytes.
      if (random() % 4 != 0) {
        bytes += std::string(random() % 90, 'x') + "\r\n";
      } else {
        for (auto i = random() % 6 + 1; i > 0; --i) bytes += alphabet[random() % sizeof alphabet];
      }
    }
    WriteFile("in.txt", bytes);
    channels_.OpenFile("in.txt", 2, FileMode::kReading);
    channels_.OpenFile("out.txt", 4, FileMode::kWriting);
    ByteSource& source = channels_.Source(2, code::kBadFileMode);
    std::string expected, line;
    std::vector<std::string> lines;
    uint64_t at = 0;
    while (!source.AtEnd()) {
      ASSERT_EQ(source.Position(), at);
      bool plain = ReadLineFrom(source, line);
      const uint64_t end = source.Position();
      if (plain) {
        ASSERT_EQ(bytes.substr(static_cast<size_t>(at), static_cast<size_t>(end - at)),
                  line + "\r\n")
            << "round " << round;
      }
      channels_.CopyLines(2, LineSpan{at, end - at, false}, 4);
      expected += line + "\r\n";
      lines.push_back(line);
      at = end;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(lines, LinesByteByByte(bytes)) << "round " << round;
    channels_.CloseFile(4);
    channels_.CloseFile(2);
    EXPECT_EQ(ReadFile("out.txt"), expected) << "round " << round;
  }
}

TEST_F(ChannelsTest, CloseAllAtEndClosesEveryChannelAndGivesTheFirstFailure) {
  channels_.OpenFile("a.txt", 2, FileMode::kWriting);
  channels_.OpenFile("b.txt", 3, FileMode::kWriting);
  channels_.WriteLine(2, "a");
  channels_.WriteLine(3, "b");
  faulty_.FailAt(faulty_.calls() + 1, HostError::kFull);
  EXPECT_EQ(channels_.CloseAllAtEnd(), code::kDiskFull);
  EXPECT_FALSE(channels_.IsOpen(2));
  EXPECT_FALSE(channels_.IsOpen(3));
  EXPECT_EQ(ReadFile("b.txt"), "b\r\n");
}

TEST_F(ChannelsTest, BigFilesMoveInLargePieces) {
  std::string line(100, 'x');
  std::string bytes;
  for (int i = 0; i < 2000; ++i) bytes += line + "\r\n";  // about 200 KB
  WriteFile("big.txt", bytes);
  long before = faulty_.calls();
  channels_.OpenFile("big.txt", 1, FileMode::kReading);
  channels_.OpenFile("copy.txt", 2, FileMode::kWriting);
  while (!channels_.AtEnd(1)) channels_.WriteLine(2, channels_.ReadLine(1));
  channels_.CloseAll();
  EXPECT_EQ(ReadFile("copy.txt"), bytes);
  EXPECT_LT(faulty_.calls() - before, 30);
}

}  // namespace
}  // namespace vestra
