// A listing kept from other users stays so through the night: its staged copy has its
// mode and owner before a byte of it reaches the disk, and its backup its mode (less the
// umask). Real files: modes are the host's.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "host/system.h"
#include "nightly/night_fixture.h"
#include "support/faulty_host_files.h"

namespace vestra {
namespace {

using testing::CrLf;
using testing::NightLog;

/// The mode each file made for writing had when it was synced, by path.
class ModesAtSync : public FaultyHostFiles {
 public:
  explicit ModesAtSync(HostFiles& host) : FaultyHostFiles(host) {}
  HostError Open(const std::string& path, HostOpenMode mode, int* handle) override {
    HostError error = FaultyHostFiles::Open(path, mode, handle);
    if (error == HostError::kNone) paths_[*handle] = path;
    return error;
  }
  HostError OpenWithPermissions(const std::string& path, HostOpenMode mode, uint32_t permissions,
                                int* handle) override {
    HostError error = FaultyHostFiles::OpenWithPermissions(path, mode, permissions, handle);
    if (error == HostError::kNone) paths_[*handle] = path;
    return error;
  }
  HostError SyncFile(int handle) override {
    struct stat st;
    if (fstat(handle, &st) == 0) synced[paths_[handle]] = st.st_mode & 0777;
    return FaultyHostFiles::SyncFile(handle);
  }
  std::map<std::string, mode_t> synced;

 private:
  std::map<int, std::string> paths_;
};

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(NightModes, StagedCopiesAndBackupsAreNoMoreReadableThanTheirListing) {
  testing::ScratchDir scratch;
  testing::WriteFile("c/pcb/vestra.cfg", CrLf({"c:\\pcb\\gen\\dir1", "c:\\pcb\\gen\\dir2"}));
  testing::WriteFile("c/pcb/gen/dir1", testing::NightListing("A", 5));
  testing::WriteFile("c/pcb/gen/dir2", testing::NightListing("B", 5));
  testing::WriteFile("c/pcb/main/download.txt", NightLog(5, 1));
  chmod("c/pcb/gen/dir1", 0640);
  chmod("c/pcb/gen/dir2", 0604);
  mode_t old_umask = umask(027);
  std::unique_ptr<HostFiles> host = SystemHostFiles();
  ModesAtSync files(*host);
  std::string report;
  int status = testing::RealNight(files, scratch.path(), report);
  umask(old_umask);
  ASSERT_EQ(status, 0) << report;

  const std::string gen = (scratch.path() / "c/pcb/gen/").string();
  EXPECT_EQ(files.synced[gen + "dir1.$vestra"], 0640u);
  EXPECT_EQ(files.synced[gen + "dir2.$vestra"], 0604u);
  EXPECT_EQ(ModeOf("c/pcb/gen/dir1"), 0640u);
  EXPECT_EQ(ModeOf("c/pcb/gen/dir2"), 0604u);
  const std::string backup = "vestra.nightly/backups/19890708-213005-01/";
  EXPECT_EQ(ModeOf(backup + "01-dir1"), 0640u);
  EXPECT_EQ(ModeOf(backup + "02-dir2"), 0600u);  // the umask takes the others' read bit
}

}  // namespace
}  // namespace vestra
