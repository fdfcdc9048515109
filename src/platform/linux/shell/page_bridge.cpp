/*
 * Connects the pages in the web views to the application. A "veltro-invoke" message enters through
 * the signal handler set up in attach, and on_invoke checks access, then routes it to the event
 * listeners, the built-in shell operations or the command handler. Whatever the route, the outcome
 * returns through PendingCall::answer. Events travel the other way: emit sends them to listening
 * documents, and on_delivered drops those that have gone. views_ has no lock, so apart from
 * PendingCall::answer this code belongs on the main thread.
 */
#include "platform/linux/shell/page_bridge.h"

#include <simdjson.h>

#include <span>

#include "app/json_out.h"

namespace veltro::platform::gtk {

namespace {

namespace json = app::json;
namespace op = veltro::shell::shell_op;

// One pending page call: the message is answered once, on the main thread.
class PendingCall {
 public:
  // Takes a reference of its own, since the answer may come long after the signal handler has
  // returned the message to WebKit.
  PendingCall(GtkShell& shell, WebKitUserMessage* message)
      : shell_(shell), message_(WEBKIT_USER_MESSAGE(g_object_ref(message))) {}
  ~PendingCall() { g_object_unref(message_); }
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  // Any thread. Answers from the main thread; dropped once the loop has ended.
  static void answer(const std::shared_ptr<PendingCall>& call, Result<std::string> outcome) {
    // The closure shares ownership of the call, so the message stays valid until the reply is sent
    // or the refused job is destroyed.
    auto send = [call, outcome = std::move(outcome)] {
      bool ok = outcome.has_value();
      const std::string& text = ok ? *outcome : outcome.error();
      // The reply is a pair: true with the result's JSON text, or false with the error text.
      webkit_user_message_send_reply(call->message_,
                                     webkit_user_message_new("veltro-answer", g_variant_new("(bs)", ok, text.c_str())));
    };
    (void)call->shell_.run_on_main_thread(std::move(send));
  }

 private:
  GtkShell& shell_;
  WebKitUserMessage* message_;
};

std::string size_json(int width, int height) {
  return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
}

std::string position_json(int x, int y) { return "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}"; }

// Argument errors of the shell operations, in the command table's wording.
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string links_json(const std::vector<std::string>& links) {
  std::string out = "[";
  for (const auto& link : links) {
    // A length above 1 means something follows the opening bracket. Links a and b give ["a","b"],
    // and an empty list gives [].
    if (out.size() > 1) out += ',';
    out += json::quote(link);
  }
  return out + "]";
}

// target stays empty unless it was asked for, and payload holds JSON text ready to send on, not a
// decoded value.
struct EmitArgs {
  std::string target;
  std::string event;
  std::string payload;
};

// Reads the arguments of the emit operations, and of listen and unlisten, which use just the event
// name. Keys are checked in order, so with both missing the error names target. A missing payload
// is no error.
Result<EmitArgs> decode_emit(std::string_view command, std::string_view args_json, bool with_target) {
  // Strings read from the document point into the parser's buffers, so they are copied into args
  // before it goes out of scope.
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (auto error = parser.parse(simdjson::padded_string(args_json)).get(root)) {
    return fail(invalid_args("event", command, simdjson::error_message(error)));
  }
  EmitArgs args;
  static constexpr std::string_view keys[] = {"target", "event"};
  // Without a target the span starts at index 1, leaving "event" as the one required key.
  for (auto key : std::span(keys).subspan(with_target ? 0 : 1)) {
    std::string_view text;
    auto field = root[key];
    // An absent key gets its own wording. Other trouble, such as a root that is not an object or a
    // value that is not a string, falls through to simdjson's message below.
    if (field.error() == simdjson::NO_SUCH_FIELD) {
      return fail(invalid_args(key, command, "command " + std::string(command) + " missing required key " + std::string(key)));
    }
    if (auto error = field.get_string().get(text)) return fail(invalid_args(key, command, simdjson::error_message(error)));
    (key == "target" ? args.target : args.event) = std::string(text);
  }
  auto payload = root["payload"];
  // An absent payload becomes null. Otherwise it is written out again without whitespace: { "a": 1
  // } becomes {"a":1}.
  args.payload = payload.error() ? std::string(json::null) : simdjson::minify(payload.value_unsafe());
  return args;
}

// One event sent to one document. The document that answers "not delivered" has gone from its view:
// it gets nothing more.
struct Delivery {
  // Weak, so a send still in flight does not keep the listeners alive once their owner has dropped
  // them.
  std::weak_ptr<veltro::shell::EventListeners> listeners;
  std::string label;
  std::string token;
};

void on_delivered(GObject* view, GAsyncResult* result, gpointer data) {
  // Takes back the Delivery that emit allocated, which frees it on every path out of here.
  std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
  // Null when the send failed. delivered then stays FALSE, so a failed send counts the same as a
  // document that answered "not delivered".
  WebKitUserMessage* answer = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  gboolean delivered = FALSE;
  if (answer != nullptr) {
    GVariant* params = webkit_user_message_get_parameters(answer);
    // The type is checked first because g_variant_get requires a format that matches the value.
    if (params != nullptr && g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) {
      g_variant_get(params, "(b)", &delivered);
    }
    g_object_unref(answer);
  }
  auto listeners = delivery->listeners.lock();
  // The token goes with the label to single out the document that was addressed, not whichever one
  // the view holds now.
  if (!delivered && listeners) listeners->forget_document(delivery->label, delivery->token);
}

}  // namespace

// Registers the view under its label and connects two handlers, one for page messages and one for
// destruction. Each has its own Binding, freed by GLib together with the closure. The handlers
// hold the raw bridge pointer, so the bridge must outlive the view's signals.
void PageBridge::attach(WebKitWebView* view, GtkWindow* window, std::string label) {
  struct Binding {
    PageBridge* bridge;
    std::string label;
  };
  views_.insert_or_assign(label, View{view, window});
  g_signal_connect_data(
      view, "user-message-received", G_CALLBACK(+[](WebKitWebView*, WebKitUserMessage* message, Binding* binding) -> gboolean {
        // FALSE leaves the message to other handlers; TRUE claims it, and the reply may then
        // follow later.
        if (std::string_view(webkit_user_message_get_name(message)) != "veltro-invoke") return FALSE;
        auto& views = binding->bridge->views_;
        // Looked up by label for each message instead of being captured, because the destroy
        // handler erases the entry.
        auto found = views.find(binding->label);
        if (found == views.end()) return FALSE;
        binding->bridge->on_invoke(found->second, binding->label, message);
        return TRUE;
      }),
      new Binding{this, label}, +[](gpointer binding, GClosure*) { delete static_cast<Binding*>(binding); },
      GConnectFlags{});
  // This is the last use of label, so it can be moved; the first connection had to copy it.
  g_signal_connect_data(
      view, "destroy", G_CALLBACK(+[](GtkWidget*, Binding* binding) { binding->bridge->views_.erase(binding->label); }),
      new Binding{this, std::move(label)}, +[](gpointer binding, GClosure*) { delete static_cast<Binding*>(binding); },
      GConnectFlags{});
}

// Validates before it acts: the parameter type first, then access, and the command is looked at
// last. A rejected call is still answered, so the page is not left waiting.
void PageBridge::on_invoke(const View& caller, std::string_view label, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  auto call = std::make_shared<PendingCall>(shell_, message);
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssss)"))) {
    return PendingCall::answer(call, fail("malformed page call"));
  }
  const char* name = nullptr;
  const char* args = nullptr;
  const char* url = nullptr;
  const char* token = nullptr;
  // The & formats borrow the strings from params instead of copying them. The message owns params,
  // and call keeps the message alive throughout this function.
  g_variant_get(params, "(&s&s&s&s)", &name, &args, &url, &token);

  // The calling document's own URL decides, never the view's current URI (it races with navigation).
  if (auto allowed = context_.access.check(name, label, url); !allowed) {
    return PendingCall::answer(call, fail(allowed.error()));
  }
  std::string_view command = name;
  // Handled ahead of the shell: prefix because listening needs the caller's token and URL, which
  // run_shell_op is not given.
  if (command == op::event_listen || command == op::event_unlisten) {
    return PendingCall::answer(call, change_listening({std::string(label), token, url}, command, args));
  }
  if (command.starts_with("shell:")) return PendingCall::answer(call, run_shell_op(caller, command, args));
  // The handler may answer later and from another thread; the callback's copy of call keeps the
  // message until then. A false return means that it did not take the command, so the answer is
  // given here.
  bool taken = handler_(command, args, [call](Result<std::string> outcome) {
    PendingCall::answer(call, std::move(outcome));
  });
  if (!taken) PendingCall::answer(call, fail(veltro::shell::command_not_found(command)));
}

// Carries out one built-in operation at once and returns its result as JSON text. Operations with
// nothing to report return null, and a name that matches none of the tests ends as "command not
// found".
Result<std::string> PageBridge::run_shell_op(const View& caller, std::string_view name, std::string_view args_json) {
  GtkWindow* window = caller.window;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // GTK measures in logical pixels, while the page is given physical ones: an 800 by 600 window at
  // scale 2 is reported as 1600 by 1200.
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  if (name == op::app_name) return json::quote(context_.identity.product_name);
  if (name == op::app_version) return json::quote(context_.identity.version);
  if (name == op::app_identifier) return json::quote(context_.identity.bundle_id);
  if (name == op::event_emit || name == op::event_emit_to) {
    bool to_target = name == op::event_emit_to;
    auto args = decode_emit(name, args_json, to_target);
    if (!args) return fail(args.error());
    // The target is a view into args, which lives until emit has returned.
    emit(args->event, args->payload, to_target ? std::optional<std::string_view>(args->target) : std::nullopt);
    return std::string(json::null);
  }
  if (name == op::deep_link_get_current) {
    // null until open_links has first run; after that the latest list, even if it is empty.
    return current_links_ ? links_json(*current_links_) : std::string(json::null);
  }
  if (name == op::window_title) {
    const char* title = gtk_window_get_title(window);
    return json::quote(title != nullptr ? title : "");
  }
  if (name == op::window_inner_size) {
    // The inner size is the area given to the web view, while the outer size below is asked of the
    // window.
    GtkAllocation area;
    gtk_widget_get_allocation(GTK_WIDGET(caller.view), &area);
    return size_json(area.width * scale, area.height * scale);
  }
  if (name == op::window_outer_size) {
    gtk_window_get_size(window, &width, &height);
    return size_json(width * scale, height * scale);
  }
  if (name == op::window_inner_position || name == op::window_outer_position) {
    gtk_window_get_position(window, &x, &y);
    return position_json(x * scale, y * scale);
  }
  if (name == op::window_is_maximized) return json::boolean(gtk_window_is_maximized(window));
  if (name == op::window_is_minimized) {
    // A window that is not yet realized has no GdkWindow and is reported as not minimized.
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    return json::boolean(surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0);
  }
  if (name == op::window_is_focused) return json::boolean(gtk_window_is_active(window));
  if (name == op::window_is_visible) return json::boolean(gtk_widget_get_visible(GTK_WIDGET(window)));
  if (name == op::window_scale_factor) return json::number(static_cast<float>(scale));
  if (name == op::window_toggle_maximize) {
    gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
    return std::string(json::null);
  }
  if (name == op::webview_toggle_devtools) {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(caller.view);
    // The inspector's own web view serves as the test for whether it is open, which decides
    // between closing and showing.
    webkit_web_inspector_get_web_view(inspector) != nullptr ? webkit_web_inspector_close(inspector)
                                                             : webkit_web_inspector_show(inspector);
    return std::string(json::null);
  }
  return fail(veltro::shell::command_not_found(name));
}

// Decodes without a target, so the event name is all that is required. Listening records the whole
// document, URL included; to stop, its label and token are enough.
Result<std::string> PageBridge::change_listening(const veltro::shell::ListeningDocument& caller, std::string_view name,
                                                 std::string_view args_json) {
  auto args = decode_emit(name, args_json, false);
  if (!args) return fail(args.error());
  if (name == op::event_listen) {
    listeners_->listen(caller, args->event);
  } else {
    listeners_->unlisten(caller.label, caller.token, args->event);
  }
  return std::string(json::null);
}

// Sends the event to the documents that listeners_ selects for it, each in a separate message with
// its own token. Delivery is asynchronous: emit does not wait, and on_delivered handles the
// outcome.
void PageBridge::emit(std::string_view event, std::string_view payload_json, std::optional<std::string_view> target) {
  // Copied because a string_view need not end in a null character, which c_str() below guarantees.
  std::string event_text(event);
  std::string payload_text(payload_json);
  for (auto& document : listeners_->recipients(event, target)) {
    auto view = views_.find(document.label);
    // A listener can outlast its view's entry here; it is skipped and the rest still get the
    // event.
    if (view == views_.end()) continue;
    auto* message = webkit_user_message_new(
        "veltro-event", g_variant_new("(sss)", document.token.c_str(), event_text.c_str(), payload_text.c_str()));
    // The label and token can be moved now, since the lookup is done and g_variant_new has copied
    // the token. on_delivered takes ownership of the Delivery.
    webkit_web_view_send_message_to_page(view->second.view, message, nullptr, on_delivered,
                                         new Delivery{listeners_, std::move(document.label), std::move(document.token)});
  }
}

void PageBridge::open_links(std::vector<std::string> links) {
  // Built before the move below empties links.
  auto payload = links_json(links);
  // Stored before the event goes out, so a page that reacts by asking for the current links gets
  // this list.
  current_links_ = std::move(links);
  emit("deep-link://new-url", payload);
}

}  // namespace veltro::platform::gtk
