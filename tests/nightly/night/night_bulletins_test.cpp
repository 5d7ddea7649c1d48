// The night's last step: the bulletins and the page, after a good night's listings are in.

#include "nightly/night/night_bulletins.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "bulletins/bulletins.h"
#include "nightly/night_fixture.h"

namespace vestra {
namespace {

using testing::NightBoard;
using testing::NightLog;

/// VESTRA_NIGHTLY_BULLETINS for the life of the test, as nightly.conf sets it.
class BulletinsSetting {
 public:
  explicit BulletinsSetting(const std::string& folder) { Set(folder.c_str()); }
  ~BulletinsSetting() { Set(nullptr); }
  BulletinsSetting(const BulletinsSetting&) = delete;
  BulletinsSetting& operator=(const BulletinsSetting&) = delete;

 private:
  static void Set(const char* value) {
#ifdef _WIN32
    _putenv_s("VESTRA_NIGHTLY_BULLETINS", value == nullptr ? "" : value);
#else
    if (value == nullptr) {
      unsetenv("VESTRA_NIGHTLY_BULLETINS");
    } else {
      setenv("VESTRA_NIGHTLY_BULLETINS", value, 1);
    }
#endif
  }
};

TEST(NightBulletins, AreWrittenAfterAGoodNightFromTheListingsInPlace) {
  NightBoard board;
  board.PutLog(NightLog(300, 1));
  BulletinsSetting setting("c:\\www");
  ASSERT_EQ(board.Night(), 0) << board.report;
  EXPECT_NE(board.report.find("Bulletins written to c:\\www: 60 entries of 3 listings.\n"),
            std::string::npos)
      << board.report;
  const std::map<std::string, std::string> written = board.FilesUnder("/board/c/www");
  for (const std::string& name : kBulletinFiles) EXPECT_EQ(written.count(name), 1u) << name;
  EXPECT_NE(written.at("files.html").find("<td class=\"name\">A100.ZIP</td>"), std::string::npos);
  EXPECT_NE(written.at("TOPFILES.TXT").find(".ZIP"), std::string::npos);
  // The report, with the step's line, is in the night log too.
  EXPECT_NE(board.files.Files().at("/board/vestra.nightly/night.log").find("Bulletins written"),
            std::string::npos);
}

TEST(NightBulletins, AreNotWrittenWithoutTheSetting) {
  NightBoard board;
  board.PutLog(NightLog(30, 1));
  ASSERT_EQ(board.Night(), 0) << board.report;
  EXPECT_EQ(board.report.find("Bulletins"), std::string::npos);
}

TEST(NightBulletins, AFailureEndsTheNightWithItsCodeAfterTheListingsAreIn) {
  NightBoard by_hand;
  by_hand.PutLog(NightLog(30, 1));
  ASSERT_EQ(by_hand.Night(), 0) << by_hand.report;

  NightBoard board;
  board.PutLog(NightLog(30, 1));
  BulletinsSetting setting("c:\\no\\such\\folder");
  const int status = board.Night();
  EXPECT_EQ(status, code::kPathNotFound) << board.report;
  EXPECT_NE(board.report.find("Bulletins not written to c:\\no\\such\\folder (error code 76)"),
            std::string::npos)
      << board.report;
  EXPECT_NE(board.report.find("Night ended with status 76."), std::string::npos) << board.report;
  // The night's work stands: the listings are posted and in place.
  EXPECT_EQ(board.Listings(), by_hand.Listings());
}

TEST(NightBulletins, ComeFromTheSetting) {
  BulletinsSetting setting("c:\\pcb\\gen\\bltns");
  EXPECT_EQ(BulletinsFolderSetting(), "c:\\pcb\\gen\\bltns");
}

TEST(NightBulletins, AnEmptyFolderWritesNothing) {
  NightBoard board;
  std::string report;
  EXPECT_EQ(WriteNightBulletins(board.PlatformOn(board.files), "c:\\pcb\\vestra.cfg", "", report),
            0);
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace vestra
