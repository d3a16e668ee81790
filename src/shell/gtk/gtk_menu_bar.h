#pragma once
// The page's application menu as the window's GTK menu bar. Main thread only.

#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "shell/app_menu.h"

namespace brimvale {

// What the bar's items do besides showing themselves.
struct MenuBarActions {
  std::function<void(const std::string& id)> activated;  // a page-defined item
  std::function<void(const char* webkit_editing_command)> edit;  // Cut, Copy, Paste, Select All
  std::function<void()> minimize;
  std::function<void()> close_window;  // asks the page like the close button
};

// Replaces the bar's contents with menu's submenus and items; accelerators
// of page-defined items ("CmdOrCtrl+Q") are registered in accelerators.
void fill_menu_bar(GtkMenuShell* bar, GtkAccelGroup* accelerators, const MenuEntry& menu,
                   const MenuBarActions& actions);

// "CmdOrCtrl+Shift+Q" as a GTK key and modifiers; false when unreadable.
bool parse_accelerator(const std::string& text, guint* key, GdkModifierType* modifiers);

}  // namespace brimvale
