// The native window over a test page instead of the front end:
//
//   shell_window_harness [page folder]   (default tests/fixtures/shell_page)
//
// Every file of the folder is served as the embedded files are, so a test
// page drives the shell's built-in commands, its menu bar, close request and
// page extensions exactly as the front end would. Exits with the window's
// exit status, 101 when the window cannot start.

#include <brotli/encode.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "assets/embedded_asset_table.h"
#include "shell/app_context.h"
#include "shell/gtk/gtk_transport.h"
#include "shell/shell_core.h"

namespace fs = std::filesystem;
using namespace brimvale;

namespace {

std::string compress(const std::string& in) {
  std::string out(BrotliEncoderMaxCompressedSize(in.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                        reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path(BRIMVALE_SOURCE_DIR) / "tests/fixtures/shell_page";
  // The table keeps views: the texts live until the process ends.
  std::list<std::string> texts;
  std::vector<EmbeddedAssetEntry> entries;
  for (const fs::directory_entry& file : fs::recursive_directory_iterator(folder)) {
    if (!file.is_regular_file()) continue;
    std::ifstream in(file.path(), std::ios::binary);
    const std::string& key = texts.emplace_back("/" + fs::relative(file.path(), folder).generic_string());
    const std::string& packed = texts.emplace_back(compress(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())));
    entries.push_back({key, packed});
  }

  ShellCore core(build_app_context(EmbeddedAssetTable(entries)));
  auto transport = make_gtk_transport();
  Transport* t = transport.get();
  core.set_quit_handler([t](int code) { t->quit(code); });
  try {
    return transport->run(core, [] {});
  } catch (const ShellStartError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 101;
  }
}
