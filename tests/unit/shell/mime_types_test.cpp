/*
 * Checks that mime_type_for picks a MIME type from the file name extension and falls back to
 * application/octet-stream.
 */
#include "shell/mime_types.h"

#include <gtest/gtest.h>

namespace brimvale {
namespace {

TEST(MimeTypes, ByExtension) {
  // The extension is compared without regard to case, as "/icon.PNG" shows. In "/folder.d/file"
  // the dot belongs to the folder, so the file has no extension and gets the fallback type.
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-RfrO8VHm.js", "text/javascript"},
      {"/assets/path-BM387lU3.mjs", "text/javascript"},
      {"/assets/index-dSXgBDA1.css", "text/css"},
      {"/favicon.svg", "image/svg+xml"},
      {"/fonts/Geist-Bold.woff2", "font/woff2"},
      {"/assets/trigger-notification-IsaVly2E.mp3", "audio/mpeg"},
      {"/icon.PNG", "image/png"},
      {"/data.json", "application/json"},
      {"/README", "application/octet-stream"},
      {"/folder.d/file", "application/octet-stream"},
      {"/archive.xyz", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(mime_type_for(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace brimvale
