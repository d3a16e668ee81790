#pragma once
// The shell's dialog commands (plugin:dialog|open, save, message, confirm,
// ask) as GTK dialogs over the main window. Calls arrive on pool threads;
// each dialog is shown from the GLib main loop and answers when closed.
//
// Answers: open → the chosen path (a list of paths with options.multiple),
// save → the path, both null when cancelled; confirm/ask → true or false;
// message → null.

#include <gtk/gtk.h>

#include "shell/shell_core.h"

namespace brimvale {

DialogHandler make_gtk_dialog_handler(GtkWindow* parent);

}  // namespace brimvale
