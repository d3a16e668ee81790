#pragma once
// EmbeddedAssetTable: the front-end files stored in the executable, each
// Brotli-compressed, by asset key (the URL path with one leading "/").

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

namespace brimvale {

struct EmbeddedAssetEntry {
  std::string_view key;         // "/index.html"
  std::string_view compressed;  // Brotli stream
};

class EmbeddedAssetTable {
 public:
  EmbeddedAssetTable() = default;
  // entries must outlive the table (they are static data).
  explicit EmbeddedAssetTable(std::span<const EmbeddedAssetEntry> entries) {
    for (const EmbeddedAssetEntry& e : entries) index_.emplace(e.key, e.compressed);
  }

  std::optional<std::string_view> find(std::string_view key) const {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return it->second;
  }
  std::size_t size() const { return index_.size(); }

 private:
  std::unordered_map<std::string_view, std::string_view> index_;
};

}  // namespace brimvale
