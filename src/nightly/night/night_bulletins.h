#pragma once

#include <string>
#include <string_view>

#include "run/run_state.h"

namespace vestra {

/// VESTRA_NIGHTLY_BULLETINS: the folder (a board path) the night writes the bulletins and
/// the page into after a good night; empty when unset (or set empty), and then the night
/// writes none.
std::string BulletinsFolderSetting();

/// The night's last step, once a good night's listings are in place: vestra-bulletins
/// over the night's config file into folder, in this process. Says in the report what
/// it wrote, or what failed. Returns 0, or the code of the failure, which the night then
/// ends with. A folder that is empty writes nothing and returns 0.
int WriteNightBulletins(const Platform& platform, std::string_view config_path,
                        const std::string& folder, std::string& report);

}  // namespace vestra
