/*
 * Builds the program's configuration by laying the build settings' macros over the defaults in the
 * structs, with one default window, and returns it by value.
 */
#include "config.h"

#include "build_settings.h"

namespace vx::config {

AppConfig build_app_config() {
  AppConfig c;
  c.version = VELUMIX_VERSION_TEXT;
  c.description = "Velumix \u2014 DICOM viewer for reference viewing";
  c.windows.push_back(WindowConfig{});
  c.updater.endpoints = {VELUMIX_UPDATE_ENDPOINT};
  c.updater.pubkey = VELUMIX_UPDATE_PUBKEY;
  c.guide_url = VELUMIX_GUIDE_URL;
  c.stats_url = VELUMIX_STATS_URL;
  c.terms_url = VELUMIX_TERMS_URL;
  c.implementation_uid = VELUMIX_IMPLEMENTATION_UID;
  return c;
}

}  // namespace vx::config
