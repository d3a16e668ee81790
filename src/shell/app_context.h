#pragma once
// ApplicationContext: the application's compiled-in description, built once
// at start-up and read-only afterwards: configuration, package description,
// access list, window icon and the embedded front-end files.

#include <cstdint>
#include <string>
#include <vector>

#include "assets/embedded_asset_table.h"
#include "shell/access_list.h"
#include "shell/window_icon.h"

namespace brimvale {

struct WindowConfig {
  std::string label = "main";
  std::string title = "Brimvale";
  std::string url = "index.html";  // inside the embedded files
  int width = 1440;
  int height = 1080;
  int min_width = 1024;
  int min_height = 768;
};

struct AppConfig {
  std::string product_name = "Brimvale";
  std::string version = "0.1.0";
  std::string identifier = "com.tandrix.brimvale";  // also names the data folder
  WindowConfig window;
};

struct PackageInfo {
  std::string name = "Brimvale";
  std::string version = "0.1.0";
  std::string authors = "tandrix";
  std::string description = "AI-powered coffee roasting log and auto-roasting application";
  std::string package_name = "brimvale-vorel";
};

struct ApplicationContext {
  AppConfig config;
  PackageInfo package;
  AccessList access_list = AccessList::application_default();
  std::vector<std::uint8_t> window_icon_rgba = default_window_icon_rgba();  // kWindowIconSize square
  EmbeddedAssetTable assets;
};

// Builds the context from compiled-in constants around the asset table.
// Reads no file and no environment variable.
ApplicationContext build_app_context(EmbeddedAssetTable assets);

}  // namespace brimvale
