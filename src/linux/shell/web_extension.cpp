// Runs inside WebKit's web process. Installs window.__VELTRO__ in every frame and carries each call,
// with the calling document's own URL and token, to the application; answers settle the page's promise.
// Each document gets a fresh random token; an event addressed to a token is delivered only while that
// document is still its frame's current one.
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/c_boundary.h"
#include "embedded/page_interface_js.h"
#include "linux/glib_ptr.h"
#include "linux/shell/bridge_protocol.h"
#include "shell/frame_documents.h"

namespace {

using veltro::at_c_boundary;
namespace bridge = veltro::linux_backend::bridge;
using veltro::linux_backend::connect_unowned;
using veltro::linux_backend::delete_owned;
using veltro::linux_backend::g_ptr;

WebKitWebExtension* extension = nullptr;
// The namespaces the page script builds from the command rows, as the application sent them.
std::string page_namespaces = "{}";

// Each frame's current document and its event delivery function.
veltro::shell::FrameDocuments<g_ptr<JSCValue>> documents;

// What a document's native function carries: its page and its token, never a pointer to live state.
struct Caller {
  std::uint64_t page_id;
  std::string token;
};

struct PendingCall {
  g_ptr<JSCValue> resolve;
  g_ptr<JSCValue> reject;
};

// Calls a page function with one string; what it returns is not used.
void call_with_text(JSCValue* function, const char* text) {
  g_ptr<JSCValue> ignored{jsc_value_function_call(function, G_TYPE_STRING, text, G_TYPE_NONE)};
}

void settle(WebKitWebPage* page, GAsyncResult* result, PendingCall* pending) noexcept {
  at_c_boundary([&] {
    std::unique_ptr<PendingCall> call(pending);
    GError* failure = nullptr;
    g_ptr<WebKitUserMessage> answer{webkit_web_page_send_message_to_view_finish(page, result, &failure)};
    g_ptr<GError> error{failure};
    if (!answer) return call_with_text(call->reject.get(), error->message);
    gboolean ok = FALSE;
    const char* text = "";
    GVariant* params = webkit_user_message_get_parameters(answer.get());
    if (bridge::carries(params, bridge::answer)) g_variant_get(params, "(b&s)", &ok, &text);
    if (!ok) return call_with_text(call->reject.get(), text);
    g_ptr<JSCValue> value{jsc_value_new_from_json(jsc_value_get_context(call->resolve.get()), text)};
    if (!value) return call_with_text(call->reject.get(), "malformed answer");
    g_ptr<JSCValue> ignored{jsc_value_function_call(call->resolve.get(), JSC_TYPE_VALUE, value.get(), G_TYPE_NONE)};
  });
}

// The command name as the page wrote it, whole: a NUL inside would cut it short as a C string.
std::string command_name(JSCValue* value) {
  g_ptr<GBytes> bytes{jsc_value_to_string_as_bytes(value)};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data != nullptr ? data : "", size);
}

// Page calls: the native end of invoke(); the URL is the calling document's own (page_interface.js).
void native_invoke(JSCValue* command_value, const char* args, const char* url, JSCValue* resolve, JSCValue* reject,
                   Caller* caller) noexcept {
  at_c_boundary([&] {
    std::string command = command_name(command_value);
    if (command.find('\0') != std::string::npos)
      return call_with_text(reject, "Command name with a NUL not allowed by ACL");
    WebKitWebPage* page = webkit_web_extension_get_page(extension, caller->page_id);
    if (page == nullptr) return call_with_text(reject, "page is gone");
    auto* message = webkit_user_message_new(
        bridge::invoke.name, g_variant_new(bridge::invoke.type, command.c_str(), args, url, caller->token.c_str()));
    auto* call = new PendingCall{g_ptr<JSCValue>{JSC_VALUE(g_object_ref(resolve))},
                                 g_ptr<JSCValue>{JSC_VALUE(g_object_ref(reject))}};
    webkit_web_page_send_message_to_view(page, message, nullptr, reinterpret_cast<GAsyncReadyCallback>(settle), call);
  });
}

// Tells the application that the frame's current document is going, so that what it owns goes with it.
// Its view knows its window; a page that is itself gone has closed with its window.
void report_gone(std::uint64_t frame_id) {
  auto gone = documents.current(frame_id);
  if (!gone) return;
  WebKitWebPage* page = webkit_web_extension_get_page(extension, gone->page_id);
  if (page == nullptr) return;
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(bridge::document_gone.name,
                              g_variant_new(bridge::document_gone.type, gone->token.c_str())),
      nullptr, nullptr, nullptr);
}

// A new document in `frame`: the previous one's token is dead from here on.
void install(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) noexcept {
  at_c_boundary([&] {
    if (world != webkit_script_world_get_default()) return;
    g_ptr<JSCContext> context{webkit_frame_get_js_context_for_script_world(frame, world)};
    std::uint64_t page_id = webkit_web_page_get_id(page);
    std::uint64_t frame_id = webkit_frame_get_id(frame);
    g_ptr<gchar> token{g_uuid_string_random()};
    g_ptr<JSCValue> native{jsc_value_new_function(context.get(), nullptr, G_CALLBACK(native_invoke),
                                                  std::make_unique<Caller>(page_id, token.get()).release(),
                                                  &delete_owned<Caller>, G_TYPE_NONE, 5, JSC_TYPE_VALUE, G_TYPE_STRING,
                                                  G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE)};
    g_ptr<JSCValue> factory{jsc_context_evaluate_with_source_uri(
        context.get(), reinterpret_cast<const char*>(veltro::embedded::page_interface_js),
        static_cast<gssize>(sizeof veltro::embedded::page_interface_js), "veltro://page-interface", 1)};
    g_ptr<JSCValue> deliver{jsc_value_function_call(factory.get(), JSC_TYPE_VALUE, native.get(), G_TYPE_STRING,
                                                    page_namespaces.c_str(), G_TYPE_NONE)};
    std::optional<g_ptr<JSCValue>> kept;
    if (jsc_value_is_function(deliver.get())) kept = std::move(deliver);
    report_gone(frame_id);
    // A frame that goes away takes its document with it.
    if (documents.navigated(page_id, frame_id, token.get(), std::move(kept))) {
      g_object_weak_ref(
          G_OBJECT(frame),
          +[](gpointer id, GObject*) noexcept {
            at_c_boundary([id] {
              report_gone(GPOINTER_TO_SIZE(id));
              documents.frame_gone(GPOINTER_TO_SIZE(id));
            });
          },
          GSIZE_TO_POINTER(frame_id));
    }
  });
}

// An event for a document, answered with whether it reached it: "no" tells the application that the
// document is gone, so it stops sending it events.
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) noexcept {
  return at_c_boundary(FALSE, [&]() -> gboolean {
    if (std::string_view(webkit_user_message_get_name(message)) != bridge::event.name) return FALSE;
    GVariant* params = webkit_user_message_get_parameters(message);
    bool delivered = false;
    if (bridge::carries(params, bridge::event)) {
      const char* token = nullptr;
      const char* event = nullptr;
      const char* payload = nullptr;
      g_variant_get(params, "(&s&s&s)", &token, &event, &payload);
      if (g_ptr<JSCValue>* deliver = documents.find(token, webkit_web_page_get_id(page))) {
        g_ptr<JSCValue> ignored{
            jsc_value_function_call(deliver->get(), G_TYPE_STRING, event, G_TYPE_STRING, payload, G_TYPE_NONE)};
        delivered = true;
      }
    }
    webkit_user_message_send_reply(
        message, webkit_user_message_new(bridge::delivered.name, g_variant_new(bridge::delivered.type, delivered)));
    return TRUE;
  });
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) noexcept {
  at_c_boundary([page] {
    connect_unowned(page, "user-message-received", on_page_message);
    g_object_weak_ref(
        G_OBJECT(page),
        +[](gpointer page_id, GObject*) noexcept {
          at_c_boundary([page_id] { documents.page_gone(GPOINTER_TO_SIZE(page_id)); });
        },
        GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
  });
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* web_extension,
                                                                               const GVariant* user_data) noexcept {
  at_c_boundary([web_extension, user_data] {
    extension = web_extension;
    auto* data = const_cast<GVariant*>(user_data);
    if (data != nullptr && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING))
      page_namespaces = g_variant_get_string(data, nullptr);
    connect_unowned(web_extension, "page-created", on_page_created);
    connect_unowned(webkit_script_world_get_default(), "window-object-cleared", install);
  });
}
