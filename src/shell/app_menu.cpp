/*
 * Turns the JSON of menu calls into MenuEntry trees and keeps them under numeric ids. create()
 * picks the top kind, then EntryReader walks the options recursively while the mutex is held, and
 * the tree is stored only when all of it could be read. Later calls can put a stored entry into a
 * new tree by its id, and menu() hands out a stored Menu. Both work with copies, so a tree does
 * not change once it is stored.
 */
#include "shell/app_menu.h"

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

namespace brimvale {
namespace {

using Kind = MenuEntry::Kind;

std::optional<Kind> predefined_kind(const std::string& name) {
  static const std::pair<const char*, Kind> names[] = {
      {"Separator", Kind::Separator}, {"Cut", Kind::Cut},           {"Copy", Kind::Copy},
      {"Paste", Kind::Paste},         {"SelectAll", Kind::SelectAll}, {"Minimize", Kind::Minimize},
      {"CloseWindow", Kind::CloseWindow},
  };
  for (const auto& [text, kind] : names)
    if (name == text) return kind;
  return std::nullopt;
}

std::string text_of(const nlohmann::json& options, const char* key) {
  // A value of another type is treated like a missing one and gives an empty string.
  auto it = options.find(key);
  return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Builds entries from options objects and [rid, kind] references, under the
// resources' lock.
class EntryReader {
 public:
  // Keeps references to the owner's map and counter, so a reader may be used only while the
  // owner's lock is held.
  EntryReader(const std::map<std::uint32_t, MenuEntry>& made, std::uint64_t& next_generated_id)
      : made_(made), next_generated_id_(next_generated_id) {}

  std::optional<MenuEntry> read(const nlohmann::json& spec, std::optional<Kind> kind, int depth) {
    // The top entry has depth 0, so depth 16 is still read and 17 is refused, which bounds the
    // recursion over nested options.
    if (depth > kMaxDepth) return fail("menu nested too deeply");
    if (spec.is_array()) return reference(spec);
    if (!spec.is_object()) return fail("a menu entry must be an object or [rid, kind]");
    // Only the top entry comes with a kind; children are judged by their keys, and "item" wins
    // over "items".
    if (!kind) kind = spec.contains("item") ? Kind::Separator : spec.contains("items") ? Kind::Submenu : Kind::Item;

    MenuEntry entry;
    entry.kind = *kind;
    if (spec.contains("item")) {
      const nlohmann::json& item = spec["item"];
      const auto predefined = item.is_string() ? predefined_kind(item.get<std::string>()) : std::nullopt;
      if (!predefined) return fail("unsupported predefined menu item " + item.dump());
      // The item name overrides a kind passed in, which is how the placeholder Separator from
      // create() becomes, say, Copy.
      entry.kind = *predefined;
    }
    entry.id = text_of(spec, "id");
    // The counter belongs to MenuResources, so numbering continues across calls. Numbers used by a
    // read that fails later are not given back.
    if (entry.id.empty()) entry.id = "menu-entry-" + std::to_string(next_generated_id_++);
    entry.text = text_of(spec, "text");
    entry.accelerator = text_of(spec, "accelerator");
    if (auto it = spec.find("enabled"); it != spec.end() && it->is_boolean()) entry.enabled = it->get<bool>();
    if (entry.kind == Kind::Menu || entry.kind == Kind::Submenu) {
      auto items = spec.find("items");
      if (items != spec.end() && !items->is_array()) return fail("menu items must be a list");
      if (items != spec.end()) {
        for (const nlohmann::json& child : *items) {
          std::optional<MenuEntry> read_child = read(child, std::nullopt, depth + 1);
          // The nested call has already set error, so its text is passed up unchanged.
          if (!read_child) return std::nullopt;
          // Only a reference can get here with a Menu, because an options object inside items is
          // never given that kind.
          if (read_child->kind == Kind::Menu) return fail("a menu cannot hold another menu");
          entry.items.push_back(std::move(*read_child));
        }
      }
    }
    return entry;
  }

  std::string error;

 private:
  static constexpr int kMaxDepth = 16;

  std::optional<MenuEntry> fail(std::string text) {
    error = std::move(text);
    return std::nullopt;
  }

  std::optional<MenuEntry> reference(const nlohmann::json& spec) {
    // Only the first element is used; the kind comes from the stored entry, whatever the second
    // element says.
    if (spec.empty() || !spec[0].is_number_unsigned()) return fail("a menu reference must be [rid, kind]");
    auto it = made_.find(spec[0].get<std::uint32_t>());
    if (it == made_.end()) return fail("no menu resource " + spec[0].dump());
    return it->second;
  }

  const std::map<std::uint32_t, MenuEntry>& made_;
  std::uint64_t& next_generated_id_;
};

}  // namespace

std::variant<std::uint32_t, std::string> MenuResources::create(const nlohmann::json& args) {
  if (!args.is_object()) return std::string("missing menu kind");
  const std::string kind_name = text_of(args, "kind");
  std::optional<Kind> kind;
  if (kind_name == "Menu") kind = Kind::Menu;
  else if (kind_name == "Submenu") kind = Kind::Submenu;
  else if (kind_name == "MenuItem") kind = Kind::Item;
  else if (kind_name == "Predefined") kind = Kind::Separator;  // the item name decides
  else return "unsupported menu kind " + (args.contains("kind") ? args["kind"].dump() : std::string("(none)"));

  const nlohmann::json options = args.contains("options") ? args["options"] : nlohmann::json::object();
  // Without this check the placeholder kind would survive and the call would quietly make a
  // separator.
  if (*kind == Kind::Separator && !options.contains("item")) return std::string("a predefined item needs item");

  std::lock_guard lock(mutex_);
  EntryReader reader(made_, next_generated_id_);
  std::optional<MenuEntry> entry = reader.read(options, kind, 0);
  if (!entry) return reader.error;
  // The id is taken only after a successful read, so failed calls leave no gaps.
  const std::uint32_t rid = next_rid_++;
  made_.emplace(rid, std::move(*entry));
  return rid;
}

std::variant<MenuEntry, std::string> MenuResources::menu(const nlohmann::json& args) const {
  auto rid = args.is_object() ? args.find("rid") : args.end();
  if (!args.is_object() || rid == args.end() || !rid->is_number_unsigned()) return std::string("missing menu rid");
  std::lock_guard lock(mutex_);
  auto it = made_.find(rid->get<std::uint32_t>());
  // The id of a Submenu or a single item fails with the same text as an unknown one.
  if (it == made_.end() || it->second.kind != Kind::Menu) return "no menu with rid " + rid->dump();
  // The copy is made before the lock is released, so the caller can use it without locking.
  return it->second;
}

}  // namespace brimvale
