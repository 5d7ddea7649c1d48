// A transaction of plain file steps is made whole or not at all: stopped at any host
// call, either nothing of it is done, or all of it, or its journal is in place and
// replaying the journal's steps gives the files an unbroken commit gives.

#include "nightly/commit/transaction.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/faulty_host_files.h"
#include "support/memory_host_files.h"

namespace vestra {
namespace {

using fuzzing::MemoryHostFiles;

const std::string kJournalPath = "/b/n/journal";

/// A listing with its copy staged beside it, a run log with its new lines staged, a
/// file to go and a mark to write.
void PutBoard(MemoryHostFiles& host) {
  host.AddFile("/b/dir1", "old listing\r\n");
  host.AddFile("/b/dir1.$vestra", "new listing\r\n");
  host.AddFile("/b/vestra.log", "one\r\nend marks");
  host.AddFile("/b/n/chunk.log", "two\r\n");
  host.AddFile("/b/n/open", "");
  host.AddFile("/b/n/progress/log", "at 1\n");
}

Transaction BoardTransaction(NightFiles& files) {
  return Transaction(
      files, "the install",
      {FileStep::RenameIfPresent("/b/dir1.$vestra", "/b/dir1"), FileStep::SyncFolder("/b"),
       FileStep::CutThenAppend("/b/vestra.log", 5, "/b/n/chunk.log"),
       FileStep::RemoveIfPresent("/b/n/open"), FileStep::SyncFolder("/b/n"),
       FileStep::WriteSmall("/b/n/progress/log", "at 9\n")});
}

std::map<std::string, std::string> Committed() {
  MemoryHostFiles host;
  PutBoard(host);
  NightFiles files(host);
  BoardTransaction(files).Commit({"/b"}, kJournalPath, "journal bytes");
  return host.Files();
}

TEST(Transaction, DoesEveryStepAndThenLetsTheJournalGo) {
  const std::map<std::string, std::string> files = Committed();
  EXPECT_EQ(files.at("/b/dir1"), "new listing\r\n");
  EXPECT_EQ(files.count("/b/dir1.$vestra"), 0u);
  EXPECT_EQ(files.at("/b/vestra.log"), "one\r\ntwo\r\n");
  EXPECT_EQ(files.count("/b/n/open"), 0u);
  EXPECT_EQ(files.at("/b/n/progress/log"), "at 9\n");
  EXPECT_EQ(files.count(kJournalPath), 0u);
}

TEST(Transaction, StoppedAnywhereChangesNothingOrIsFinishedByItsReplay) {
  const std::map<std::string, std::string> whole = Committed();
  int replayed = 0;
  for (long stop = 1;; ++stop) {
    SCOPED_TRACE("stopped at call " + std::to_string(stop));
    MemoryHostFiles host;
    PutBoard(host);
    const std::map<std::string, std::string> before = host.Files();
    FaultyHostFiles faulty(host);
    faulty.StopAt(stop);
    NightFiles stopped_files(faulty);
    try {
      BoardTransaction(stopped_files).Commit({"/b"}, kJournalPath, "journal bytes");
    } catch (const HostStopped&) {
    }
    if (!faulty.stopped()) break;
    std::map<std::string, std::string> files = host.Files();
    if (files.count(kJournalPath) == 0) {
      // Stopped before its journal was in place, or after it went.
      files.erase(kJournalPath + NightFiles::kBesideSuffix);
      EXPECT_TRUE(files == before || files == whole);
      continue;
    }
    ++replayed;
    NightFiles files_again(host);
    BoardTransaction(files_again).Replay(kJournalPath);
    EXPECT_EQ(host.Files(), whole);
  }
  EXPECT_GT(replayed, 5);
}

TEST(Transaction, ANameItMayNotWriteStopsItBeforeItsJournal) {
  MemoryHostFiles host;
  PutBoard(host);
  host.SetWritable("/b/n/progress", false);
  const std::map<std::string, std::string> before = host.Files();
  NightFiles files(host);
  try {
    BoardTransaction(files).Commit({"/b"}, kJournalPath, "journal bytes");
    ADD_FAILURE() << "committed past a folder it may not write";
  } catch (const NightStopped& stopped) {
    EXPECT_NE(stopped.message.find("cannot write /b/n/progress: "), std::string::npos)
        << stopped.message;
    EXPECT_NE(stopped.message.find("; nothing of the install was done"), std::string::npos)
        << stopped.message;
  }
  EXPECT_EQ(host.Files(), before);
}

}  // namespace
}  // namespace vestra
