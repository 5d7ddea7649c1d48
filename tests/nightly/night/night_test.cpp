// Whole nights on a board held in memory: what a night leaves in the listings, its
// queue and archive, and what it says, against VESTRA run by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <regex>

#include "host/system.h"
#include "nightly/backups/backups.h"
#include "nightly/night/night_work.h"
#include "nightly/night_fixture.h"
#include "nightly/plan/check.h"
#include "support/faulty_host_files.h"
#include "support/program_run.h"

namespace vestra {
namespace {

using testing::ByHand;
using testing::CrLf;
using testing::kLogPath;
using testing::NightBoard;
using testing::NightLog;

TEST(Night, PostsEveryRecordOnceChunkByChunkAsVestraByHand) {
  const std::string first = NightLog(1234, 1);
  const std::string second = NightLog(321, 2);
  NightBoard by_hand;
  std::vector<std::vector<std::string>> states = ByHand(by_hand, {first, second});
  ASSERT_EQ(states.size(), 5u);  // as it was, three chunks of the first log, one of the second

  NightBoard board;
  board.PutLog(first);
  ASSERT_EQ(board.Night(), 0) << board.report;
  EXPECT_EQ(board.Listings(), states[3]);
  EXPECT_NE(board.report.find("chunk 3 posted, records 1001 to 1234."), std::string::npos)
      << board.report;
  EXPECT_EQ(board.files.Files().count(kLogPath), 0u);
  std::map<std::string, std::string> archive = board.FilesUnder("/board/vestra.nightly/archive");
  ASSERT_EQ(archive.size(), 1u);
  EXPECT_EQ(archive.begin()->second, first);
  EXPECT_TRUE(board.FilesUnder("/board/vestra.nightly/queue").empty());

  board.PutLog(second);
  ASSERT_EQ(board.Night(), 0) << board.report;
  EXPECT_EQ(board.Listings(), states[4]);
  EXPECT_EQ(board.FilesUnder("/board/vestra.nightly/archive").size(), 2u);
  // The runs made VESTRA.LOG and VESTRA.ERR, as the runs by hand did.
  EXPECT_EQ(board.OwnFiles(), by_hand.OwnFiles());
  EXPECT_EQ(board.OwnFiles().size(), 2u);
}

TEST(Night, BacksUpTheListingsAsTheyWereBeforeTheNight) {
  NightBoard board;
  std::vector<std::string> before = board.Listings();
  board.files.AddFile("/board/VESTRA.ERR", "an old record\r\n");
  board.PutLog(NightLog(700, 3));
  ASSERT_EQ(board.Night(), 0) << board.report;
  std::map<std::string, std::string> backups = board.FilesUnder("/board/vestra.nightly/backups");
  const std::string folder = "19890708-213005-01/";
  // LISTINGS, INSTALLED, INSTALLS (a night of two chunks) and the three listings.
  EXPECT_EQ(backups.size(), 6u);
  EXPECT_EQ(backups[folder + "01-dir1"], before[0]);
  EXPECT_EQ(backups[folder + "02-DIR2"], before[1]);
  EXPECT_EQ(backups[folder + "03-dir3"], before[2]);
  // The listings by the config's own paths; the night's first log and what the run log
  // and the error file were before it.
  const std::string index = backups[folder + "LISTINGS"];
  EXPECT_EQ(index,
            "vestra-nightly backup 1\n"
            "log 31:19890708-213005-01-download.txt\nat 0\nchunks 0\nrecords 0\n"
            "sum 14695981039346656037\n"
            "error-file 15\nerror-file-tail 15:an old record\r\n\n"
            "rotated-last 0:\n"
            "listing 7:01-dir1\nboard 15:c:\\pcb\\gen\\dir1\n"
            "listing 7:02-DIR2\nboard 15:c:\\pcb\\gen\\dir2\n"
            "listing 7:03-dir3\nboard 11:upload\\dir3\n"
            "end\n");
  std::optional<BackupIndex> read = DecodeBackupIndex(index);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(EncodeBackupIndex(*read), index);
  EXPECT_EQ(read->start.run_log, std::nullopt);
  EXPECT_EQ(read->start.error_file, 15u);
  EXPECT_EQ(read->start.rotated_last, std::string());
  // A backup of an earlier version, which knew nothing of the moved run logs, is read.
  std::string earlier = index;
  earlier.erase(earlier.find("rotated-last 0:\n"), 16);
  ASSERT_TRUE(DecodeBackupIndex(earlier).has_value());
  EXPECT_EQ(DecodeBackupIndex(earlier)->start.rotated_last, std::nullopt);
  EXPECT_NE(board.report.find("Listings as they were before this night: "
                              "vestra.nightly/backups/19890708-213005-01\n"),
            std::string::npos)
      << board.report;
  // The listing keeps its name on disk: no second spelling appears beside it.
  EXPECT_EQ(board.files.Files().count("/board/c/pcb/gen/dir2"), 0u);
}

// What failed nights left is removed and counts for nothing: an unfinished backup, and
// a backup folder without its LISTINGS, as an earlier version could leave.
TEST(Night, KeepsTheBackupsOfTheLastNightsOnly) {
  NightBoard board;
  board.files.AddFile("/board/vestra.nightly/backups/19890707-213005-01/01-dir1", "");
  board.files.AddFile("/board/vestra.nightly/backups/19890707-213005-02.unfinished/01-dir1", "");
  for (int night = 0; night < 4; ++night) {
    board.PutLog(NightLog(10, night));
    ASSERT_EQ(board.Night(board.files, testing::kNightArgs, NightSettings{2}), 0) << board.report;
    bool first = night == 0;
    EXPECT_EQ(
        board.report.find("Unfinished backups of failed nights removed: 2.") != std::string::npos,
        first)
        << board.report;
  }
  std::set<std::string> folders;
  for (const auto& [name, bytes] : board.FilesUnder("/board/vestra.nightly/backups")) {
    folders.insert(name.substr(0, name.find('/')));
  }
  EXPECT_EQ(folders, (std::set<std::string>{"19890708-213005-03", "19890708-213005-04"}));
  EXPECT_NE(board.report.find("Backups pruned: 1."), std::string::npos) << board.report;
  EXPECT_EQ(board.FilesUnder("/board/vestra.nightly/archive").size(), 4u);
}

// VESTRA.ERR of an earlier run ends with an end mark, which appending cuts off first.
TEST(Night, ReportsTheConflictsAndTheFilesNotFoundThatItsRunsAdded) {
  NightBoard board;
  board.files.AddFile("/board/VESTRA.ERR",
                      CrLf({"Not found Error occurred on 07-07-1989 at 20:00:00",
                            "  OLD not found in dirs, you may not have  ",
                            "  distributed files from your upload dir yet"}) +
                          "\x1A");
  board.PutLog(CrLf({"(U),ANN,1,2,A100.ZIP,3,4,5", "(D),BEN,1,2,NOWHERE.ZIP,3,4,5",
                     "(D),CAL,1,2,A101.ZIP,3,4,5", "(D),DAN,1,2,NOWHERE.ZIP,3,4,5",
                     "(U),EVE,1,2,FRESH.ZIP,3,4,5"}));
  ASSERT_EQ(board.Night(), 0) << board.report;
  EXPECT_NE(board.report.find("Added to VESTRA.ERR: 1 conflict, 2 files not found:\n"
                              "  NOWHERE (2 downloads), FRESH (uploaded, 0 downloads).\n"),
            std::string::npos)
      << board.report;
}

// A file no listing holds is one file not found, however many chunks' runs name it.
TEST(Night, CountsAFileNotFoundInEveryChunkOnce) {
  NightBoard board;
  std::vector<std::string> records;
  for (int r = 0; r < 600; ++r) {
    records.push_back(r % 2 ? "(D),ANN,1,2,A100.ZIP,3,4,5" : "(D),BEN,1,2,NOWHERE.ZIP,3,4,5");
  }
  board.PutLog(CrLf(records));
  ASSERT_EQ(board.Night(), 0) << board.report;
  EXPECT_NE(board.report.find("chunks posted: 2"), std::string::npos) << board.report;
  EXPECT_NE(board.report.find("Added to VESTRA.ERR: 0 conflicts, 1 file not found:\n"
                              "  NOWHERE (300 downloads).\n"),
            std::string::npos)
      << board.report;
}

// The files not found are named, those of the most downloads first, ten at most; a
// night that adds nothing to VESTRA.ERR does not name it.
TEST(Night, NamesTheTenFilesNotFoundOfTheMostDownloads) {
  NightBoard board;
  std::vector<std::string> records;
  for (int file = 0; file < 12; ++file) {
    for (int download = 0; download <= file; ++download) {
      records.push_back("(D),BEN,1,2,GONE" + std::to_string(10 + file) + ".ZIP,3,4,5");
    }
  }
  board.PutLog(CrLf(records));
  ASSERT_EQ(board.Night(), 0) << board.report;
  EXPECT_NE(board.report.find("Added to VESTRA.ERR: 0 conflicts, 12 files not found:\n"
                              "  GONE21 (12 downloads), GONE20 (11 downloads), GONE19 (10 "
                              "downloads), GONE18 (9 downloads), GONE17 (8 downloads), GONE16 (7 "
                              "downloads), GONE15 (6 downloads), GONE14 (5 downloads), GONE13 (4 "
                              "downloads), GONE12 (3 downloads), and 2 more.\n"),
            std::string::npos)
      << board.report;
  board.PutLog(NightLog(5, 2));
  ASSERT_EQ(board.Night(), 0) << board.report;
  EXPECT_EQ(board.report.find("VESTRA.ERR"), std::string::npos) << board.report;
}

// A night of more files not found than it tells apart keeps its memory: it names the
// most downloaded of those it told apart and says that VESTRA.ERR holds the others.
TEST(Night, TellsApartABoundedNumberOfFilesNotFound) {
  NightBoard board;
  std::vector<std::string> records;
  const int files = static_cast<int>(night_work::kMostNotFoundNamed) + 100;
  for (int file = 0; file < files; ++file) {
    records.push_back("(D),BEN,1,2,GONE" + std::to_string(10000 + file) + ".ZIP,3,4,5");
  }
  records.push_back("(D),CAL,1,2,GONE10042.ZIP,3,4,5");
  board.PutLog(CrLf(records));
  ASSERT_EQ(board.Night(), 0) << board.report;
  // The report wraps at 79 columns; read it as one line.
  std::string report = std::regex_replace(board.report, std::regex("\n +"), " ");
  EXPECT_NE(report.find("files not found: GONE10042 (2 downloads), GONE10000 (1 download), "
                        "GONE10001 (1 download)"),
            std::string::npos)
      << board.report;
  EXPECT_NE(report.find("GONE10008 (1 download), and at least 1990 more. These are the most "
                        "downloaded of the first 2000 files not found; 100 more not-found "
                        "records name other files, each in VESTRA.ERR.\n"),
            std::string::npos)
      << board.report;
}

// The night log is written last: the report that stdout gets ends with the status that
// the night ends with.
TEST(Night, ANightLogThatCannotBeKeptEndsTheReportWithItsOwnStatus) {
  NightBoard counted;
  counted.PutLog(NightLog(10, 1));
  FaultyHostFiles counting(counted.files);
  ASSERT_EQ(counted.Night(counting), 0) << counted.report;
  // The night log's open is the night's last.
  const std::vector<std::string>& calls = counting.log();
  const auto last_open = std::find(calls.rbegin(), calls.rend(), "Open");
  ASSERT_NE(last_open, calls.rend());
  const int night_log_open = static_cast<int>(calls.rend() - last_open);

  NightBoard board;
  board.PutLog(NightLog(10, 1));
  FaultyHostFiles faulty(board.files);
  faulty.FailAt(night_log_open, HostError::kFull);
  EXPECT_EQ(board.Night(faulty), code::kDiskFull) << board.report;
  EXPECT_EQ(board.report.find("status 0"), std::string::npos) << board.report;
  const std::string ending =
      "The night log was not kept: cannot open vestra.nightly/night.log: disk full.\n"
      "Night ended with status 61.\n";
  ASSERT_GE(board.report.size(), ending.size());
  EXPECT_EQ(board.report.substr(board.report.size() - ending.size()), ending);
  EXPECT_EQ(board.files.Files().count("/board/vestra.nightly/night.log"), 0u);
}

TEST(Night, WithoutANewLogPostsWhatTheQueueHoldsAndEndsWell) {
  NightBoard board;
  std::vector<std::string> before = board.Listings();
  EXPECT_EQ(board.Night(), 0) << board.report;
  EXPECT_EQ(board.Listings(), before);
  EXPECT_NE(board.report.find("No new transaction log at C:\\PCB\\MAIN\\DOWNLOAD.TXT."),
            std::string::npos)
      << board.report;
}

TEST(Night, DoesNotPostALogTwice) {
  NightBoard board;
  const std::string log = NightLog(40, 5);
  board.PutLog(log);
  ASSERT_EQ(board.Night(), 0) << board.report;
  std::vector<std::string> after = board.Listings();
  board.PutLog(log);
  EXPECT_EQ(board.Night(), 0) << board.report;
  EXPECT_EQ(board.Listings(), after);
  EXPECT_NE(board.report.find("not posted again"), std::string::npos) << board.report;
  std::map<std::string, std::string> refused = board.FilesUnder("/board/vestra.nightly/refused");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused.begin()->second, log);
}

// A listing missing, or one whose lines end with a LF alone: the night's first look
// finds it, and the night changes nothing, not even the log's place; once it is mended,
// the next night posts every record.
TEST(Night, AListingThatCannotBePostedStopsTheNightBeforeItChangesAnything) {
  struct Broken {
    const char* what;
    /// The listing's bytes as the sysop left them; nullopt: none.
    std::function<std::optional<std::string>(std::string)> left;
    int status;
    std::string said;
  };
  const Broken cases[] = {
      {"missing", [](std::string) { return std::nullopt; }, code::kFileNotFound,
       "problem: the listing upload\\dir3 is not found (no file upload/dir3): a night ends with "
       "53.\nThis night changed nothing and ends with 53"},
      {"with LF line ends",
       [](std::string bytes) -> std::optional<std::string> {
         std::erase(bytes, '\r');
         return bytes;
       },
       night_status::kLfListing,
       "problem: the listing upload\\dir3 (upload/dir3): its lines end with a LF alone, not with "
       "CR LF as the board writes them (a Linux editor writes a file so): VESTRA reads it as one "
       "line and finds none of its entries, so a night changes nothing and ends with 85; convert "
       "its line ends to CR LF.\nThis night changed nothing and ends with 85"},
  };
  const std::string log = NightLog(1100, 7);
  NightBoard by_hand;
  std::vector<std::vector<std::string>> states = ByHand(by_hand, {log});
  for (const Broken& broken : cases) {
    SCOPED_TRACE(broken.what);
    NightBoard board;
    board.PutLog(log);
    const std::string dir3 = board.files.Files().at("/board/upload/dir3");
    board.files.Remove("/board/upload/dir3");
    if (std::optional<std::string> left = broken.left(dir3)) {
      board.files.AddFile("/board/upload/dir3", *left);
    }
    const std::map<std::string, std::string> before = board.files.Files();
    EXPECT_EQ(board.Night(), broken.status) << board.report;
    EXPECT_NE(board.report.find(broken.said), std::string::npos) << board.report;
    std::map<std::string, std::string> after = board.files.Files();
    after.erase("/board/vestra.nightly/night.log");
    EXPECT_EQ(after, before);

    board.files.AddFile("/board/upload/dir3", dir3);
    ASSERT_EQ(board.Night(), 0) << board.report;
    EXPECT_EQ(board.Listings(), states.back());
  }
}

// A right taken away after the night's first look, while its chunk runs: the install
// stops before its journal commits anything, so no listing is half put in place, and a
// night with the right back posts the chunk once.
TEST(Night, ARightTakenAwayDuringTheChunkStopsTheInstallBeforeItBegins) {
  struct TakenAtStaging : ForwardingHostFiles {
    TakenAtStaging(fuzzing::MemoryHostFiles& board, std::string taken)
        : ForwardingHostFiles(board), files(board), path(std::move(taken)) {}
    HostError OpenWithPermissions(const std::string& at, HostOpenMode mode, uint32_t permissions,
                                  int* handle) override {
      if (at.ends_with(night_work::kStagedSuffix)) files.SetWritable(path, false);
      return ForwardingHostFiles::OpenWithPermissions(at, mode, permissions, handle);
    }
    fuzzing::MemoryHostFiles& files;
    std::string path;
  };
  for (const std::string taken : {"VESTRA.LOG", "vestra.nightly/progress"}) {
    SCOPED_TRACE(taken);
    NightBoard board;
    board.files.AddFile("/board/VESTRA.LOG", "");
    board.files.MakeDirectory("/board/vestra.nightly");
    board.files.MakeDirectory("/board/vestra.nightly/progress");
    const std::string log = NightLog(30, 1);
    board.PutLog(log);
    NightBoard by_hand;
    std::vector<std::vector<std::string>> states = ByHand(by_hand, {log});
    const std::vector<std::string> listings = board.Listings();
    TakenAtStaging host(board.files, "/board/" + taken);
    EXPECT_EQ(board.Night(host), code::kAccessDenied) << board.report;
    EXPECT_NE(board.report.find("cannot write " + taken +
                                ": access denied; nothing of the install of chunk 1 of "),
              std::string::npos)
        << board.report;
    EXPECT_EQ(board.Listings(), listings);
    EXPECT_FALSE(board.files.Files().contains("/board/vestra.nightly/journal"));

    board.files.SetWritable("/board/" + taken, true);
    ASSERT_EQ(board.Night(), 0) << board.report;
    EXPECT_EQ(board.Listings(), states.back());
  }
}

TEST(Night, BadInputGetsVestrasOwnMessagesAndLosesNoLog) {
  struct Case {
    const char* name;
    std::string log;
    int status;
    const char* shown;
  };
  const Case cases[] = {
      {"record cut short at the end", CrLf({"(D),ANN,1,2,A101.ZIP,3,4,5", "(D),BEN,1"}), 62,
       "Unrecoverable error-- 62"},
      {"blank line after the records", CrLf({"(D),ANN,1,2,A101.ZIP,3,4,5", ""}), 62,
       "Unrecoverable error-- 62"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NightBoard board;
    std::vector<std::string> before = board.Listings();
    board.PutLog(c.log);
    EXPECT_EQ(board.Night(), c.status) << board.report;
    EXPECT_NE(board.report.find(c.shown), std::string::npos) << board.report;
    EXPECT_EQ(board.Listings(), before);
    std::map<std::string, std::string> queue = board.FilesUnder("/board/vestra.nightly/queue");
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.begin()->second, c.log);
  }
}

TEST(Night, AMissingConfigStopsTheNightWithTheLogInPlace) {
  NightBoard board;
  board.PutLog(NightLog(5, 1));
  EXPECT_EQ(board.Night(board.files, {"c:\\pcb\\nothere.cfg", "c:\\pcb\\main\\download.txt"}), 53);
  EXPECT_NE(board.report.find("problem: the config file C:\\PCB\\NOTHERE.CFG is not found"),
            std::string::npos)
      << board.report;
  EXPECT_TRUE(board.FilesUnder("/board/vestra.nightly/queue").empty());
  EXPECT_EQ(board.files.Files().count(testing::kLogPath), 1u);
}

TEST(Night, RefusesAListingInItsOwnFolder) {
  NightBoard board;
  board.files.AddFile("/board/vestra.nightly/archive/dir4", testing::NightListing("A", 3));
  board.files.AddFile("/board/c/pcb/own.cfg", CrLf({"vestra.nightly\\archive\\dir4"}));
  board.PutLog(NightLog(5, 1));
  EXPECT_EQ(board.Night(board.files, {"c:\\pcb\\own.cfg", "c:\\pcb\\main\\download.txt"}),
            code::kAccessDenied);
  EXPECT_NE(board.report.find("stands in the night's own folder vestra.nightly/archive"),
            std::string::npos)
      << board.report;
  EXPECT_EQ(board.files.Files().at("/board/vestra.nightly/archive/dir4"),
            testing::NightListing("A", 3));
}

/// The board's files, one of whose files fails its third open for reading with an I/O
/// error: the night's first look opens it once, VESTRA's look at its entries once, and
/// VESTRA's posting then meets the failure.
class ThirdOpenFails : public FaultyHostFiles {
 public:
  ThirdOpenFails(HostFiles& inner, std::string path)
      : FaultyHostFiles(inner), path_(std::move(path)) {}
  HostError Open(const std::string& path, HostOpenMode mode, int* handle) override {
    if (path == path_ && mode == HostOpenMode::kRead && ++opens_ == 3) return HostError::kOther;
    return FaultyHostFiles::Open(path, mode, handle);
  }

 private:
  std::string path_;
  int opens_ = 0;
};

// A run of VESTRA that fails inside the night: the report names the file, besides
// VESTRA's screen and its code, and nothing of the chunk is put in place.
TEST(Night, AFailedRunOfVestraNamesTheFileItFailedAt) {
  NightBoard board;
  board.PutLog(NightLog(5, 1));
  const std::vector<std::string> before = board.Listings();
  ThirdOpenFails host(board.files, "upload/dir3");
  EXPECT_EQ(board.Night(host), code::kDeviceIoError) << board.report;
  EXPECT_NE(board.report.find("VESTRA ended chunk 1 of 19890708-213005-01-download.txt with "
                              "error code 57 at upload/dir3 ("),
            std::string::npos)
      << board.report;
  EXPECT_EQ(board.Listings(), before);
}

// Too few words, or a word led by "-" where a path stands (a mistyped option would
// otherwise make the config file the log): the usage, with every form, and nothing
// touched. The check takes its words as the night does.
TEST(Night, AWrongCommandLineShowsTheUsageAndChangesNothing) {
  const std::vector<std::vector<std::string>> lines = {
      {"c:\\pcb\\vestra.cfg"},
      {"--chekc", "c:\\pcb\\vestra.cfg", "c:\\pcb\\main\\download.txt"},
      {"c:\\pcb\\vestra.cfg", "-download.txt"},
      {"--restore", "--dry-rn"},
      {"--preview", "c:\\pcb\\vestra.cfg"},
      {"--preview", "--full", "c:\\pcb\\vestra.cfg", "-download.txt"},
      {"--restore", "19890708-213005-01", "extra"},
  };
  const std::string usage =
      "usage: vestra-nightly CONFIG-FILE TRANSACTION-LOG [/U] [/NL]\n"
      "       vestra-nightly --check CONFIG-FILE TRANSACTION-LOG [/U] [/NL]\n"
      "       vestra-nightly --preview CONFIG-FILE TRANSACTION-LOG [/U] [/NL] [--full]\n"
      "       vestra-nightly --restore [BACKUP] [--dry-run]\n"
      "       vestra-nightly --help | --version\n";
  for (const std::vector<std::string>& line : lines) {
    SCOPED_TRACE(line.front() + (line.size() > 1 ? " " + line[1] : ""));
    NightBoard board;
    board.PutLog(NightLog(5, 1));
    auto before = board.files.Files();
    EXPECT_EQ(board.Night(board.files, line), night_status::kUsage);
    EXPECT_EQ(board.report, usage);
    EXPECT_EQ(board.files.Files(), before);
    if (line.front() == "--restore") continue;
    std::string report;
    EXPECT_EQ(RunCheck(line, board.PlatformOn(board.files), {}, report), night_status::kUsage);
    EXPECT_EQ(report, usage);
  }
}

// The config file or a listing named as the log, by any spelling: never taken, and the
// check says so first.
TEST(Night, TheConfigFileOrAListingIsNeverTakenAsTheLog) {
  for (const char* log : {"C:\\PCB\\VESTRA.CFG", "c:\\pcb\\gen\\dir1"}) {
    SCOPED_TRACE(log);
    NightBoard board;
    board.PutLog(NightLog(5, 1));
    std::string report;
    const std::vector<std::string> args = {"c:\\pcb\\vestra.cfg", log};
    EXPECT_EQ(RunCheck(args, board.PlatformOn(board.files), {}, report), night_status::kFound);
    EXPECT_NE(report.find("itself: the night never takes it as its log"), std::string::npos)
        << report;
    EXPECT_NE(report.find("A night now would stop with 55 before it changes anything."),
              std::string::npos)
        << report;
    auto before = board.files.Files();
    EXPECT_EQ(board.Night(board.files, args), code::kFileAlreadyOpen) << board.report;
    EXPECT_NE(board.report.find("itself: the night never takes it as its log"), std::string::npos)
        << board.report;
    for (const auto& [path, bytes] : before) {
      if (path.find("/vestra.nightly/") == std::string::npos) {
        EXPECT_EQ(board.files.Files()[path], bytes) << path;
      }
    }
  }
}

// A night started while another holds the working folder's lock changes nothing. Real
// files: the lock is the host's.
TEST(Night, ANightWhileTheFolderIsLockedChangesNothing) {
  testing::ScratchDir scratch;
  testing::WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1"}));
  testing::WriteFile("c/pcb/gen/dir1", testing::NightListing("A", 5));
  testing::WriteFile("c/pcb/main/download.txt", NightLog(5, 1));
  std::unique_ptr<HostFiles> holder = SystemHostFiles();
  int lock = -1;
  ASSERT_EQ(holder->LockFolder(".", &lock), HostError::kNone);

  testing::TestPlatform platform({{'C', (scratch.path() / "c").string()}});
  std::string report;
  EXPECT_EQ(RunNight(testing::kNightArgs, platform.platform(), {}, report), night_status::kLocked);
  EXPECT_NE(report.find("Another night or a VESTRA run is working in this folder"),
            std::string::npos);
  EXPECT_FALSE(testing::Exists("vestra.nightly"));
  EXPECT_TRUE(testing::Exists("c/pcb/main/download.txt"));
  holder->Close(lock);

  EXPECT_EQ(RunNight(testing::kNightArgs, platform.platform(), {}, report), 0) << report;
  EXPECT_FALSE(testing::Exists("c/pcb/main/download.txt"));
}

/// The host of a night that, once the night has taken the log, runs VESTRA by hand in
/// the same folder, as a sysop might.
class HandRunDuringTheNight : public FaultyHostFiles {
 public:
  explicit HandRunDuringTheNight(HostFiles& host) : FaultyHostFiles(host) {}
  HostError Rename(const std::string& from, const std::string& to) override {
    HostError error = FaultyHostFiles::Rename(from, to);
    if (hand_run.status == -1) {
      hand_run = testing::RunProgram(VESTRA_BINARY, ".", testing::kNightArgs, {"VESTRA_DRIVE_C=c"});
    }
    return error;
  }
  testing::ProgramOutcome hand_run;
};

TEST(Night, AVestraRunByHandDuringTheNightIsRefused) {
  testing::ScratchDir scratch;
  testing::WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1"}));
  testing::WriteFile("c/pcb/gen/dir1", testing::NightListing("A", 5));
  testing::WriteFile("c/pcb/main/download.txt", NightLog(5, 1));
  std::unique_ptr<HostFiles> host = SystemHostFiles();
  HandRunDuringTheNight files(*host);
  std::string report;
  int status = testing::RealNight(files, scratch.path(), report);
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(files.hand_run.status, code::kPermissionDenied) << files.hand_run.screen;
  EXPECT_TRUE(testing::ShowsUnrecoverableError(files.hand_run.screen, code::kPermissionDenied));
}

}  // namespace
}  // namespace vestra

namespace vestra {
namespace {

/// Fails the first open of the config file with a device error, as a disk that fails one
/// read and then reads again would.
class ConfigReadFailsOnce : public FaultyHostFiles {
 public:
  explicit ConfigReadFailsOnce(HostFiles& inner) : FaultyHostFiles(inner) {}
  HostError Open(const std::string& path, HostOpenMode mode, int* handle) override {
    if (!failed_ && path.ends_with("vestra.cfg")) {
      failed_ = true;
      *handle = -1;
      return HostError::kOther;
    }
    return FaultyHostFiles::Open(path, mode, handle);
  }

 private:
  bool failed_ = false;
};

// Without the config the night cannot know which folders to lock, and the runs after it
// may read the config well: a night that went on would write with no folder guarded.
TEST(Night, AConfigThatCannotBeReadForTheLocksEndsTheNightBeforeAnythingIsChanged) {
  NightBoard board;
  board.PutLog(NightLog(10, 1));
  const std::map<std::string, std::string> before = board.files.Files();
  ConfigReadFailsOnce host(board.files);
  EXPECT_EQ(board.Night(host), code::kDeviceIoError) << board.report;
  EXPECT_NE(board.report.find("Cannot read the config file C:\\PCB\\VESTRA.CFG to lock the "
                              "folders of its listings (error code 57); this night changed "
                              "nothing."),
            std::string::npos)
      << board.report;
  EXPECT_EQ(board.files.Files(), before);
}

}  // namespace
}  // namespace vestra
