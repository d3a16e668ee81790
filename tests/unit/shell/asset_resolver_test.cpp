/*
 * Checks how a request path is turned into an embedded asset and its MIME type. The fixture
 * compresses a few small files with Brotli, lists them in a table and asks resolve_asset for many
 * paths, including ones that exist only through a fallback. The path decoding that comes before
 * the lookup has its own test at the end.
 */
#include "shell/asset_resolver.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace brimvale {
namespace {

std::string compress(const std::string& in) {
  std::string out(BrotliEncoderMaxCompressedSize(in.size()) + 16, '\0');
  // size goes in as the room available and comes back as the bytes written, so the resize below
  // cuts off the unused rest.
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                        reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// A small front end: the page, a script, a folder page, a damaged entry and
// a name that is not ASCII.
class AssetResolverTest : public ::testing::Test {
 protected:
  AssetResolverTest() {
    add("/index.html", "INDEX");
    add("/assets/index-abc.js", "SCRIPT");
    add("/favicon.svg", "FAVICON");
    add("/about.html", "ABOUT");
    add("/docs/index.html", "DOCS");
    add("/caf\xC3\xA9.txt", "CAFE");
    add("/\xEF\xBF\xBD.txt", "REPLACEMENT");
    // These two bypass add and are stored without compression, so decoding them fails. The second
    // also has a folder page, added below, for the next fallback to find.
    stored_.emplace_back("/broken.css", "definitely not brotli");
    stored_.emplace_back("/broken.html", "not brotli either");
    add("/broken/index.html", "BROKEN-FOLDER");
    // The entries are made only when stored_ is complete, because a growing vector moves its
    // strings and would invalidate anything that refers to them.
    for (const auto& [key, bytes] : stored_) entries_.push_back({key, bytes});
    table_ = EmbeddedAssetTable(entries_);
  }

  void add(const std::string& key, const std::string& content) { stored_.emplace_back(key, compress(content)); }

  // Members are destroyed in reverse order, so the table and the entries go before the strings
  // they were built from.
  std::vector<std::pair<std::string, std::string>> stored_;
  std::vector<EmbeddedAssetEntry> entries_;
  EmbeddedAssetTable table_;
};

TEST_F(AssetResolverTest, LookupWithFallbacks) {
  // The order is the exact key, then the name with ".html", then with "/index.html", and last the
  // main page. "/broken" passes over its damaged .html entry and ends at the folder page, while
  // "/broken.css" falls through to the main page. The type belongs to the asset found and not to
  // the path asked for, so that last case is text/html.
  struct Case {
    const char* path;
    const char* content;
    const char* mime;
  } cases[] = {
      {"/", "INDEX", "text/html"},
      {"", "INDEX", "text/html"},
      {"/index.html", "INDEX", "text/html"},
      {"/index.html/", "INDEX", "text/html"},
      {"/assets/index-abc.js", "SCRIPT", "text/javascript"},
      {"/favicon.svg", "FAVICON", "image/svg+xml"},
      {"/%66avicon.svg", "FAVICON", "image/svg+xml"},  // first letter as a percent-escape
      {"/%66AVICON.svg", "INDEX", "text/html"},         // keys match exactly
      {"/about", "ABOUT", "text/html"},                 // name + ".html"
      {"/docs", "DOCS", "text/html"},                   // name + "/index.html"
      {"/docs/", "DOCS", "text/html"},
      {"/settings", "INDEX", "text/html"},              // any other path: the page
      {"/assets", "INDEX", "text/html"},                // a folder name
      {"/assets/", "INDEX", "text/html"},
      {"/caf%C3%A9.txt", "CAFE", "text/plain"},
      {"/%FF.txt", "REPLACEMENT", "text/plain"},        // invalid UTF-8 becomes U+FFFD
      {"/favicon.svg?v=2", "FAVICON", "image/svg+xml"}, // query dropped
      {"/favicon.svg#x", "FAVICON", "image/svg+xml"},
      {"/%zz", "INDEX", "text/html"},                   // a bad escape stays as it is
      {"/../index.html", "INDEX", "text/html"},         // keys are not paths: no traversal
      {"/broken.css", "INDEX", "text/html"},            // damaged entry counts as missing
      {"/broken", "BROKEN-FOLDER", "text/html"},        // damaged .html: next fallback
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto asset = resolve_asset(table_, c.path);
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->bytes, c.content);
    EXPECT_EQ(asset->mime_type, c.mime);
  }
}

TEST_F(AssetResolverTest, NothingFoundWithoutAnIndexPage) {
  std::vector<EmbeddedAssetEntry> entries;
  // Leaves out only the main page. An unknown path then has no last fallback and gives no asset,
  // while exact keys still work.
  for (const auto& e : entries_)
    if (e.key != "/index.html") entries.push_back(e);
  const EmbeddedAssetTable table(entries);
  EXPECT_FALSE(resolve_asset(table, "/settings").has_value());
  EXPECT_TRUE(resolve_asset(table, "/favicon.svg").has_value());
}

TEST(DecodeRequestPath, Steps) {
  // One trailing slash is removed, so "/a//" keeps the other. Incomplete escapes stay as written,
  // and an escaped slash becomes a real one. In "%C3%28" the first byte opens a two-byte sequence
  // that "(" cannot continue, so it alone is replaced by U+FFFD.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/a/b/", "/a/b"}, {"/a//", "/a/"}, {"/%41%42", "/AB"}, {"/%4", "/%4"}, {"/%", "/%"},
      {"/a%2Fb", "/a/b"}, {"/%C3%28", "/\xEF\xBF\xBD("}, {"/x?y=%41", "/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_request_path(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace brimvale
