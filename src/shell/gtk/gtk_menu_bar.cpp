/*
 * Builds GTK menu widgets from a tree of menu entries. fill_menu_bar clears the bar and hands the
 * top entries to append, which calls itself for submenus and gives a clickable item its own
 * ItemAction. When the item is activated, by click or accelerator, on_activate reads that record
 * and calls the matching function in MenuBarActions. Items keep the address of the MenuBarActions
 * passed in, so it must outlive them.
 */
#include "shell/gtk/gtk_menu_bar.h"

#include <webkit2/webkit2.h>

#include <cctype>
#include <memory>
#include <sstream>

namespace brimvale {
namespace {

using Kind = MenuEntry::Kind;

// Owned by the item widget (freed with it): what activating it does.
struct ItemAction {
  const MenuBarActions* actions;
  Kind kind;
  std::string id;
};

void on_activate(GtkMenuItem*, gpointer data) {
  const auto* action = static_cast<const ItemAction*>(data);
  const MenuBarActions& a = *action->actions;
  switch (action->kind) {
    case Kind::Item: if (a.activated) a.activated(action->id); break;
    case Kind::Cut: if (a.edit) a.edit(WEBKIT_EDITING_COMMAND_CUT); break;
    case Kind::Copy: if (a.edit) a.edit(WEBKIT_EDITING_COMMAND_COPY); break;
    case Kind::Paste: if (a.edit) a.edit(WEBKIT_EDITING_COMMAND_PASTE); break;
    case Kind::SelectAll: if (a.edit) a.edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case Kind::Minimize: if (a.minimize) a.minimize(); break;
    case Kind::CloseWindow: if (a.close_window) a.close_window(); break;
    default: break;
  }
}

const char* system_label(Kind kind) {
  switch (kind) {
    case Kind::Cut: return "Cut";
    case Kind::Copy: return "Copy";
    case Kind::Paste: return "Paste";
    case Kind::SelectAll: return "Select All";
    case Kind::Minimize: return "Minimize";
    case Kind::CloseWindow: return "Close Window";
    default: return "";
  }
}

// The usual shortcut shown beside a system item; the web view handles the
// key itself, so it is not registered (that would take it from the page).
const char* system_shortcut(Kind kind) {
  switch (kind) {
    case Kind::Cut: return "<Primary>x";
    case Kind::Copy: return "<Primary>c";
    case Kind::Paste: return "<Primary>v";
    case Kind::SelectAll: return "<Primary>a";
    default: return nullptr;
  }
}

void append(GtkMenuShell* shell, GtkAccelGroup* accelerators, const MenuEntry& entry, const MenuBarActions& actions) {
  GtkWidget* item = nullptr;
  if (entry.kind == Kind::Separator) {
    item = gtk_separator_menu_item_new();
  } else if (entry.kind == Kind::Submenu) {
    item = gtk_menu_item_new_with_label(entry.text.c_str());
    GtkWidget* submenu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
    for (const MenuEntry& child : entry.items) append(GTK_MENU_SHELL(submenu), accelerators, child, actions);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
  } else {
    // A page-defined item shows its text even when that is empty; a system item prefers its own
    // text and takes the built-in label when it has none, so Copy with "" reads "Copy".
    const std::string label = entry.kind == Kind::Item || !entry.text.empty() ? entry.text : system_label(entry.kind);
    item = gtk_menu_item_new_with_label(label.c_str());
    auto* action = new ItemAction{&actions, entry.kind, entry.id};
    // The closure's destroy callback deletes the record when the widget goes, so replacing the
    // menu frees the old records too.
    g_signal_connect_data(item, "activate", G_CALLBACK(on_activate), action,
                          [](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }, GConnectFlags(0));
    guint key = 0;
    GdkModifierType modifiers{};
    // An Item with an unreadable accelerator falls to the next branch, where system_shortcut
    // returns null for it, so it is shown without a shortcut.
    if (entry.kind == Kind::Item && parse_accelerator(entry.accelerator, &key, &modifiers)) {
      gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
    } else if (const char* shortcut = system_shortcut(entry.kind)) {
      gtk_accelerator_parse(shortcut, &key, &modifiers);
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, modifiers);
    }
  }
  gtk_widget_set_sensitive(item, entry.enabled);
  gtk_menu_shell_append(shell, item);
}

}  // namespace

// Splits text at '+' and sorts the parts into modifier bits and one key: "CmdOrCtrl+Shift+Q" gives
// GDK_CONTROL_MASK | GDK_SHIFT_MASK and the key value of q. The outputs may be partly written when
// it returns false, so use them only on true.
bool parse_accelerator(const std::string& text, guint* key, GdkModifierType* modifiers) {
  if (text.empty()) return false;
  std::istringstream parts(text);
  std::string part;
  guint mods = 0;
  *key = 0;
  while (std::getline(parts, part, '+')) {
    std::string lower;
    for (char c : part) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "cmdorctrl" || lower == "commandorcontrol" || lower == "ctrl" || lower == "control") {
      mods |= GDK_CONTROL_MASK;
    } else if (lower == "cmd" || lower == "command" || lower == "super" || lower == "meta") {
      mods |= GDK_SUPER_MASK;
    } else if (lower == "shift") {
      mods |= GDK_SHIFT_MASK;
    } else if (lower == "alt" || lower == "option") {
      mods |= GDK_MOD1_MASK;
    } else if (*key == 0 && part.size() == 1) {
      *key = gdk_unicode_to_keyval(static_cast<guint32>(std::tolower(static_cast<unsigned char>(part[0]))));
    } else if (*key == 0) {
      *key = gdk_keyval_from_name(part.c_str());
      // GDK reports an unknown name as VoidSymbol; zero is this function's mark for no key yet.
      if (*key == GDK_KEY_VoidSymbol) *key = 0;
    } else {
      return false;  // two keys
    }
  }
  *modifiers = GdkModifierType(mods);
  // Modifiers alone, as in "Ctrl+Shift", are no accelerator.
  return *key != 0;
}

void fill_menu_bar(GtkMenuShell* bar, GtkAccelGroup* accelerators, const MenuEntry& menu,
                   const MenuBarActions& actions) {
  // The list is a fresh copy of the children, so destroying them does not disturb the walk;
  // g_list_free releases the list's cells alone.
  GList* old = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* it = old; it != nullptr; it = it->next) gtk_widget_destroy(GTK_WIDGET(it->data));
  g_list_free(old);
  for (const MenuEntry& entry : menu.items) append(bar, accelerators, entry, actions);
  // GTK 3 creates widgets hidden, so the new items need showing after a refill.
  gtk_widget_show_all(GTK_WIDGET(bar));
}

}  // namespace brimvale
