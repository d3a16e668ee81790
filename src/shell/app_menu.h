#pragma once
// The application menu the page builds through plugin:menu|new and installs
// with plugin:menu|set_as_app_menu, as a plain tree the window turns into its
// menu bar.
//
// plugin:menu|new {kind, options} answers the resource id rid. kind is "Menu",
// "Submenu", "MenuItem" or "Predefined"; options:
//   Menu        {id?, items: [entry...]}
//   Submenu     {id?, text, enabled?, items: [entry...]}
//   MenuItem    {id?, text, enabled?, accelerator?}   e.g. "CmdOrCtrl+Q"
//   Predefined  {item: "Separator" | "Cut" | "Copy" | "Paste" | "SelectAll"
//                      | "Minimize" | "CloseWindow", text?}
// An entry inside items is such an options object (a Submenu when it has
// items, a Predefined when it has item, else a MenuItem) or [rid, kind] of
// an earlier plugin:menu|new. plugin:menu|set_as_app_menu {rid} installs a
// Menu. Choosing an item emits "menu:item-click" with the item's id as
// payload.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace brimvale {

struct MenuEntry {
  enum class Kind { Menu, Submenu, Item, Separator, Cut, Copy, Paste, SelectAll, Minimize, CloseWindow };
  Kind kind = Kind::Item;
  std::string id;
  std::string text;
  std::string accelerator;  // as given ("CmdOrCtrl+Q"); empty for none
  bool enabled = true;
  std::vector<MenuEntry> items;  // Menu and Submenu only
};

// Menus and items made by plugin:menu|new, by resource id, for the life of
// the process (the page builds one menu per load).
class MenuResources {
 public:
  // The new resource's id, or the text of what is wrong with the call.
  std::variant<std::uint32_t, std::string> create(const nlohmann::json& args);
  // The menu of rid, or the failure text when rid names no Menu.
  std::variant<MenuEntry, std::string> menu(const nlohmann::json& args) const;

 private:
  mutable std::mutex mutex_;  // guards everything below
  std::map<std::uint32_t, MenuEntry> made_;
  std::uint32_t next_rid_ = 1;
  std::uint64_t next_generated_id_ = 1;
};

}  // namespace brimvale
