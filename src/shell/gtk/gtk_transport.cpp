/*
 * Runs the shell's window: run() builds a WebKit view and a menu bar, connects them to the core,
 * loads the front end and blocks in the GTK main loop until the window is destroyed or quit() is
 * called. Page files come from the core through serve_asset. Messages from the page and from the
 * extension scripts enter through pass_to_core, and their replies return through one of two
 * MainLoopQueues to deliver(). Core events share the queue of the page's replies. Theme and menu
 * changes reach GTK through idle callbacks.
 */
#include "shell/gtk/gtk_transport.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app_context.h"
#include "shell/app_menu.h"
#include "shell/gtk/gtk_dialogs.h"
#include "shell/gtk/gtk_menu_bar.h"
#include "shell/gtk/main_loop_queue.h"
#include "shell/gtk/page_extensions.h"
#include "shell/shell_core.h"

namespace brimvale {
namespace {

// The embedded files live under this scheme and host; the page's own
// references are absolute paths, so they resolve against it.
constexpr const char* scheme = "brimvale";
constexpr const char* origin = "brimvale://localhost/";
// The page's bridge posts calls to this handler and defines the receiver.
constexpr const char* message_handler = "brimvale";
constexpr const char* deliver_script = "if (window.__brimvaleReceive) window.__brimvaleReceive(m);";

void on_destroy(GtkWidget*, gpointer) {
  // The window can be destroyed while no main loop runs, and gtk_main_quit needs a running one.
  if (gtk_main_level() > 0) gtk_main_quit();
}

bool is_own_page(const char* uri) { return uri != nullptr && g_str_has_prefix(uri, origin); }

// The bridge can run SQL, write files and drive the roaster: only the
// embedded front end may hold it, so the view never leaves brimvale://
// (external links go to the desktop's handler through the opener command).
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (is_own_page(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))) return FALSE;
  // Ignoring the decision cancels the navigation; TRUE tells WebKit it has been dealt with, where
  // FALSE leaves the choice to its default handling.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean quit_main_loop(gpointer) {
  if (gtk_main_level() > 0) gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// Every GTK and WebKit object is touched on the main thread only; other
// threads reach the page through deliveries_ and quit().
class GtkTransport final : public Transport {
 public:
  int run(ShellCore& core, std::function<void()> setup_hook) override {
    // gtk_init would end the process without a display; the checking form lets this become an
    // exception the caller can report.
    if (!gtk_init_check(nullptr, nullptr)) {
      const char* display = g_getenv("DISPLAY");
      throw ShellStartError(std::string("cannot open the display ") + (display ? display : "(none)") +
                            " for the native window");
    }
    // Set before the signals below are connected, as their handlers use core_ without a null test.
    core_ = &core;
    const WindowConfig& config = core.context().config.window;

    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, scheme, &GtkTransport::serve_asset, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure, so the page gets the storage and APIs of a trusted origin;
    // CORS-enabled, so the module script (loaded with crossorigin) may run.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The handler is connected before the name is registered, so no message can arrive unheard.
    // The signal's detail must spell the same name as message_handler.
    g_signal_connect(content, "script-message-received::brimvale", G_CALLBACK(&GtkTransport::on_message), this);
    webkit_user_content_manager_register_script_message_handler(content, message_handler);
    g_signal_connect(content, (std::string("script-message-received::") + kExtensionMessageHandler).c_str(),
                     G_CALLBACK(&GtkTransport::on_extension_message), this);
    webkit_user_content_manager_register_script_message_handler(content, kExtensionMessageHandler);
    for (const char* const* script = page_extension_scripts(); *script != nullptr; ++script) {
      WebKitUserScript* user_script =
          webkit_user_script_new(*script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, user_script);
      webkit_user_script_unref(user_script);
    }

    // Both properties can be given only at construction, hence g_object_new. The view takes its
    // own references, so ours are dropped right after.
    GtkWidget* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                     "user-content-manager", content, nullptr));
    g_object_unref(content);
    g_object_unref(context);
    view_ = WEBKIT_WEB_VIEW(view_widget);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkTransport::on_load_changed), this);
    // The page's console diagnostics ("[tag] ...") go to standard output.
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view_), TRUE);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, config.title.c_str());
    gtk_window_set_default_size(window_, config.width, config.height);
    GdkGeometry minimum{};
    minimum.min_width = config.min_width;
    minimum.min_height = config.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &minimum, GDK_HINT_MIN_SIZE);
    // The menu bar stays empty (and takes no room) until the page installs its menu.
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    menu_bar_ = GTK_MENU_SHELL(gtk_menu_bar_new());
    accelerators_ = gtk_accel_group_new();
    gtk_window_add_accel_group(window_, accelerators_);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(menu_bar_), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), view_widget, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), column);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), nullptr);
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkTransport::on_delete), this);
    menu_actions_.activated = [this](const std::string& id) { core_->menu_activated(id); };
    menu_actions_.edit = [this](const char* command) { webkit_web_view_execute_editing_command(view_, command); };
    menu_actions_.minimize = [this] { gtk_window_iconify(window_); };
    // A true answer means the page holds the close. Otherwise destroying the window emits
    // "destroy", and on_destroy ends the main loop; "delete-event" is not raised this way, so the
    // core is asked once.
    menu_actions_.close_window = [this] {
      if (!core_->request_close()) gtk_widget_destroy(GTK_WIDGET(window_));
    };

    // Two queues keep the answers apart: the extension scripts number their calls from 1 on their
    // own, so a reply must reach the receiver that knows its id.
    deliveries_ = std::make_shared<MainLoopQueue>([this](std::string text) { deliver(deliver_script, text); });
    extension_replies_ = std::make_shared<MainLoopQueue>(
        [this](std::string text) { deliver(kExtensionDeliverScript, text); });
    // Captures the queue instead of this, so a late event lands in a closed queue and is
    // discarded.
    core.set_event_listener([queue = deliveries_](std::string envelope) { queue->push(std::move(envelope)); });
    core.set_dialog_handler(make_gtk_dialog_handler(window_));
    // The idle callback owns the heap string and frees it after use. Any theme but "light" selects
    // the dark variant.
    core.set_theme_handler([](std::string theme) {
      auto* owned = new std::string(std::move(theme));
      g_idle_add(
          [](gpointer data) -> gboolean {
            std::unique_ptr<std::string> theme(static_cast<std::string*>(data));
            g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", *theme != "light",
                         nullptr);
            return G_SOURCE_REMOVE;
          },
          owned);
    });
    // The menu is carried to the main loop together with this. The built items keep the address of
    // menu_actions_, which is a member and so stays put while the transport exists.
    core.set_menu_handler([this](MenuEntry menu) {
      auto* owned = new std::pair<GtkTransport*, MenuEntry>(this, std::move(menu));
      g_idle_add(
          [](gpointer data) -> gboolean {
            std::unique_ptr<std::pair<GtkTransport*, MenuEntry>> call(static_cast<std::pair<GtkTransport*, MenuEntry>*>(data));
            GtkTransport* self = call->first;
            fill_menu_bar(self->menu_bar_, self->accelerators_, call->second, self->menu_actions_);
            return G_SOURCE_REMOVE;
          },
          owned);
    });

    gtk_widget_show_all(GTK_WIDGET(window_));
    webkit_web_view_load_uri(view_, (std::string(origin) + config.url).c_str());
    setup_hook();
    // Skips the loop when setup_hook already asked to quit. A quit() arriving after this test
    // still works, because its idle callback waits until gtk_main runs it.
    if (!quit_requested_.load()) gtk_main();

    // Replies to calls still in flight have no page left to go to.
    deliveries_->close();
    extension_replies_->close();
    core.set_event_listener({});
    core.set_menu_handler({});
    return exit_code_.load();
  }

  // May be called from any thread. The code is stored before the flag, so run() sees the code once
  // it sees the flag; a later call replaces the code. When the user closes the window instead, the
  // code stays 0.
  void quit(int exit_code) override {
    exit_code_.store(exit_code);
    quit_requested_.store(true);
    g_idle_add(quit_main_loop, nullptr);
  }

 private:
  static void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkTransport*>(data);
    std::optional<Asset> asset = self->core_->resolve_asset(webkit_uri_scheme_request_get_path(request));
    if (!asset) {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s",
                                  webkit_uri_scheme_request_get_uri(request));
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    const gsize size = asset->bytes.size();
    auto* owned = new std::string(std::move(asset->bytes));
    // GBytes wraps the string's memory without copying and deletes the string when the last
    // reference is gone. The stream and response hold references, so the unrefs at the end give up
    // ours while WebKit may still be reading.
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); },
                                               owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<GtkTransport*>(data);
    self->pass_to_core(result, self->deliveries_);
  }

  static void on_extension_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<GtkTransport*>(data);
    self->pass_to_core(result, self->extension_replies_);
  }

  void pass_to_core(WebKitJavascriptResult* result, const std::shared_ptr<MainLoopQueue>& replies) {
    // A second gate beside on_decide_policy: a message is dropped when the view's address is null
    // or lies outside origin.
    if (!is_own_page(webkit_web_view_get_uri(view_))) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;  // the bridge posts JSON text only
    gchar* text = jsc_value_to_string(value);
    std::string message(text);
    g_free(text);
    // The reply may come later and from another thread; its callback holds the queue, not the
    // transport.
    core_->handle_message(std::move(message), [queue = replies](std::string reply) { queue->push(std::move(reply)); });
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Committed means the new document has replaced the old one, so a reload reports again.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkTransport*>(data)->core_->page_loaded();
  }

  // The window manager's close (the title bar's button): the page may hold it.
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    // TRUE stops GTK's default handler and the window stays; FALSE lets it destroy the window,
    // which leads to on_destroy.
    return static_cast<GtkTransport*>(data)->core_->request_close() ? TRUE : FALSE;
  }

  // Main thread: one reply or event envelope into the page, as a string
  // argument (no JSON is spliced into script text).
  void deliver(const char* script, const std::string& text) {
    // Quotes or line breaks in text need no escaping, since it travels as the value of m; GVariant
    // requires it to be valid UTF-8.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "m", "s", text.c_str());
    webkit_web_view_call_async_javascript_function(view_, script, -1, g_variant_dict_end(&arguments), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
  }

  ShellCore* core_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkMenuShell* menu_bar_ = nullptr;
  GtkAccelGroup* accelerators_ = nullptr;
  MenuBarActions menu_actions_;
  std::shared_ptr<MainLoopQueue> deliveries_;
  std::shared_ptr<MainLoopQueue> extension_replies_;
  std::atomic<bool> quit_requested_{false};
  std::atomic<int> exit_code_{0};
};

}  // namespace

std::unique_ptr<Transport> make_gtk_transport() { return std::make_unique<GtkTransport>(); }

}  // namespace brimvale
