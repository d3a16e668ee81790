/*
 * Shows GTK file choosers and message boxes for dialog calls and answers once the user responds.
 * make_gtk_dialog_handler packs each call into a heap DialogCall and queues it, so show_dialog
 * builds the widgets on the main loop's thread. The "response" callback then destroys the dialog
 * and answers. Ownership of the DialogCall travels along: a raw pointer while GLib holds it, a
 * unique_ptr inside each function.
 */
#include "shell/gtk/gtk_dialogs.h"

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "ipc/json_writer.h"

namespace brimvale {
namespace {

struct DialogCall {
  std::string command;
  // A copy, because the caller's arguments may be gone when the idle callback runs.
  nlohmann::json args;
  std::function<void(CallOutcome)> answer;
  // Not owned; the window must still exist when the dialog is created.
  GtkWindow* parent = nullptr;
};

// The fallback covers a missing or non-string member; an empty string that was given is kept.
std::string text_member(const nlohmann::json& object, const char* key, std::string fallback = {}) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Only a JSON true counts; 1 or "true" gives false.
bool flag_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

void add_filters(GtkFileChooser* chooser, const nlohmann::json& options) {
  // Reading a const json with [] requires the key to exist, hence the contains test before it.
  if (!options.is_object() || !options.contains("filters") || !options["filters"].is_array()) return;
  for (const nlohmann::json& spec : options["filters"]) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_member(spec, "name", "Files").c_str());
    if (spec.is_object() && spec.contains("extensions") && spec["extensions"].is_array()) {
      for (const nlohmann::json& extension : spec["extensions"]) {
        // Extensions come without the dot: "png" becomes the pattern "*.png".
        if (extension.is_string()) gtk_file_filter_add_pattern(filter, ("*." + extension.get<std::string>()).c_str());
      }
    }
    // The chooser takes over the new filter, so it is not released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void on_file_response(GtkDialog* dialog, int response, gpointer data) {
  std::unique_ptr<DialogCall> call(static_cast<DialogCall*>(data));
  JsonWriter out;
  // Cancel and closing the window both land here and answer null.
  if (response != GTK_RESPONSE_ACCEPT) {
    out.null();
  } else if (gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog))) {
    // With multiple selection the answer is an array even for one file; otherwise it is a plain
    // string.
    out.begin_array();
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* it = names; it != nullptr; it = it->next) out.value(static_cast<const char*>(it->data));
    // Both the list and the names in it belong to the caller.
    g_slist_free_full(names, g_free);
    out.end_array();
  } else {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (name != nullptr) out.value(name);
    else out.null();
    g_free(name);
  }
  // The chooser is destroyed only after its file names have been read.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  call->answer(CallOutcome::value(out.take()));
}

void show_file_chooser(std::unique_ptr<DialogCall> call) {
  // Options may sit under "options" or directly in the arguments. The reference points into
  // call->args, so call must not be handed over before the last use of options.
  const nlohmann::json& options = call->args.is_object() && call->args.contains("options") ? call->args["options"]
                                                                                            : call->args;
  const bool save = call->command == "save";
  const bool directory = flag_member(options, "directory");
  // "save" wins over "directory", and further down it also ignores "multiple".
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = text_member(options, "title", save ? "Save" : "Open");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), call->parent, action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!save && flag_member(options, "multiple")) gtk_file_chooser_set_select_multiple(chooser, TRUE);
  add_filters(chooser, options);
  const std::string default_path = text_member(options, "defaultPath");
  if (!default_path.empty()) {
    // An existing folder is simply opened. Otherwise a save to "/home/u/a.txt" opens "/home/u"
    // with "a.txt" typed in, since the file need not exist yet, while an open selects the file
    // itself.
    if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    } else if (save) {
      gchar* folder = g_path_get_dirname(default_path.c_str());
      gchar* name = g_path_get_basename(default_path.c_str());
      gtk_file_chooser_set_current_folder(chooser, folder);
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(folder);
      g_free(name);
    } else {
      gtk_file_chooser_set_filename(chooser, default_path.c_str());
    }
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // From here the callback owns the call and frees it.
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), call.release());
  gtk_widget_show(dialog);
}

void on_message_response(GtkDialog* dialog, int response, gpointer data) {
  std::unique_ptr<DialogCall> call(static_cast<DialogCall*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // A plain message has nothing to decide, so the button pressed does not matter.
  if (call->command == "message") return call->answer(CallOutcome::value("null"));
  // "confirm" accepts with OK and "ask" with YES; any other response, including a closed window,
  // is false.
  const bool yes = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
  call->answer(CallOutcome::value(yes ? "true" : "false"));
}

void show_message(std::unique_ptr<DialogCall> call) {
  const std::string kind = text_member(call->args, "kind");
  // A warning or error kind beats the command; any other kind, such as "info" on "ask", leaves the
  // choice to the command and shows a question.
  const GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                              : kind == "error" ? GTK_MESSAGE_ERROR
                              : call->command == "message" ? GTK_MESSAGE_INFO
                                                           : GTK_MESSAGE_QUESTION;
  // The text goes through "%s" so that a percent sign in it is not read as a format. The box
  // starts without buttons because their labels can come from the arguments.
  GtkWidget* dialog = gtk_message_dialog_new(call->parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, GTK_BUTTONS_NONE, "%s", text_member(call->args, "message").c_str());
  const std::string title = text_member(call->args, "title");
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  GtkDialog* box = GTK_DIALOG(dialog);
  GtkWidget* accept = nullptr;
  if (call->command == "message") {
    accept = gtk_dialog_add_button(box, text_member(call->args, "okLabel", "_OK").c_str(), GTK_RESPONSE_OK);
  } else if (call->command == "ask") {
    gtk_dialog_add_button(box, text_member(call->args, "cancelLabel", "_No").c_str(), GTK_RESPONSE_NO);
    accept = gtk_dialog_add_button(box, text_member(call->args, "okLabel", "_Yes").c_str(), GTK_RESPONSE_YES);
  } else {
    // "confirm" is the one command left here, as show_dialog lets no other through.
    gtk_dialog_add_button(box, text_member(call->args, "cancelLabel", "_Cancel").c_str(), GTK_RESPONSE_CANCEL);
    accept = gtk_dialog_add_button(box, text_member(call->args, "okLabel", "_OK").c_str(), GTK_RESPONSE_OK);
  }
  // Enter accepts and Escape declines, as in the system's own message boxes.
  gtk_widget_grab_focus(accept);
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), call.release());
  gtk_widget_show(dialog);
}

gboolean show_dialog(gpointer data) {
  std::unique_ptr<DialogCall> call(static_cast<DialogCall*>(data));
  if (call->command == "open" || call->command == "save") {
    show_file_chooser(std::move(call));
  } else if (call->command == "message" || call->command == "confirm" || call->command == "ask") {
    show_message(std::move(call));
  } else {
    // An unknown command is answered too, so the caller is not left waiting.
    call->answer(CallOutcome::error_text("Command plugin:dialog|" + call->command + " not found"));
  }
  // Runs once: the call has been handed on or freed, and a second run would use a stale pointer.
  return G_SOURCE_REMOVE;
}

}  // namespace

DialogHandler make_gtk_dialog_handler(GtkWindow* parent) {
  return [parent](std::string command, const nlohmann::json& args, std::function<void(CallOutcome)> answer) {
    // g_idle_add may be called from any thread, so the handler itself touches no widget.
    g_idle_add(show_dialog, new DialogCall{std::move(command), args, std::move(answer), parent});
  };
}

}  // namespace brimvale
