#include "nightly/command/night_settings.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vestra {

namespace {

/// VESTRA_NIGHTLY_ROTATE_KB: a whole number from 1; 1024 when unset or not such a number.
long RotateKbSetting() {
  const char* value = std::getenv("VESTRA_NIGHTLY_ROTATE_KB");
  if (value == nullptr) return NightSettings{}.rotate_kb;
  char* end = nullptr;
  long kb = std::strtol(value, &end, 10);
  if (end == value || *end != '\0' || kb < 1 || kb > 1L << 30) return NightSettings{}.rotate_kb;
  return kb;
}

}  // namespace

NightSettings EnvironmentSettings() {
  NightSettings settings;
  std::error_code no_temp;
  std::filesystem::path temp = std::filesystem::temp_directory_path(no_temp);
  if (!no_temp && !temp.empty()) settings.scratch_folder = temp.string();
  settings.rotate_kb = RotateKbSetting();
  if (const char* wait = std::getenv("VESTRA_NIGHTLY_WAIT")) {
    char* end = nullptr;
    long seconds = std::strtol(wait, &end, 10);
    if (end != wait && *end == '\0' && seconds >= 0 && seconds <= 86400) {
      settings.listing_wait = std::chrono::seconds(seconds);
    }
  }
  const char* keep = std::getenv("VESTRA_NIGHTLY_KEEP");
  if (keep != nullptr) {
    char* end = nullptr;
    long nights = std::strtol(keep, &end, 10);
    if (end != keep && *end == '\0' && nights >= 1 && nights <= 100000) {
      settings.keep_nights = static_cast<int>(nights);
    }
  }
  return settings;
}

}  // namespace vestra
