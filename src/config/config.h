// The program's fixed description: identity, the configured window, plug-in
// settings and the maker's addresses. Built once at start and never changed.
#pragma once

#include <string>
#include <vector>

namespace vx::config {

struct WindowConfig {
  std::string label = "main";
  std::string title = "Velumix";
  std::string url = "index.html";
  int width = 1280;
  int height = 720;
  int min_width = 800;
  int min_height = 560;
  bool maximized = true;
  bool dark_theme = true;
  bool resizable = true;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of the two-line minisign public-key file
};

struct AppConfig {
  std::string product_name = "Velumix";
  std::string version = "1.4.5";
  std::string identifier = "com.quillam.desktop";
  std::string package_name = "quillam";
  std::string description;
  std::string link_scheme = "velumix";
  std::vector<WindowConfig> windows;
  UpdaterConfig updater;
  std::string guide_url;
  std::string stats_url;
  std::string terms_url;
  std::string implementation_uid;
};

// The configuration compiled into the program.
AppConfig build_app_config();

}  // namespace vx::config
