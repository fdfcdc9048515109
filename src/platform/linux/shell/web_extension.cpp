// Runs inside WebKit's web process. Installs window.__VELTRO__ in every frame and carries each call,
// with the calling document's own URL, to the application; answers settle the page's promise.
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

#include "page_interface.js.h"  // constexpr char page_interface_js[]

WebKitWebExtension* extension = nullptr;
// Per page: the main frame's event delivery function, replaced on each new document.
std::map<std::uint64_t, JSCValue*> deliveries;

// The arguments of native_invoke are lent for that call, while the answer comes later, so a
// reference to both functions is kept here until settle deletes the struct.
struct PendingCall {
  JSCValue* resolve;
  JSCValue* reject;
  ~PendingCall() {
    g_object_unref(resolve);
    g_object_unref(reject);
  }
};

// Completes the send made in native_invoke and owns call. A failed send rejects with the error's
// message; otherwise the flag in the answer picks resolve or reject.
void settle(WebKitWebPage* page, GAsyncResult* result, PendingCall* call) {
  GError* error = nullptr;
  WebKitUserMessage* answer = webkit_web_page_send_message_to_view_finish(page, result, &error);
  if (answer == nullptr) {
    JSCValue* outcome = jsc_value_function_call(call->reject, G_TYPE_STRING, error->message, G_TYPE_NONE);
    g_clear_object(&outcome);
    g_error_free(error);
  } else {
    gboolean ok = FALSE;
    // These defaults stand when the answer does not have the form (bs), so such an answer rejects
    // with an empty text.
    const char* text = "";
    GVariant* params = webkit_user_message_get_parameters(answer);
    // &s lends a pointer into params, which belongs to answer, so answer may be released only
    // after text has been used.
    if (params != nullptr && g_variant_is_of_type(params, G_VARIANT_TYPE("(bs)"))) g_variant_get(params, "(b&s)", &ok, &text);
    if (ok) {
      // The text of a good answer is JSON: {"n":1} resolves as an object. When parsing gives no
      // value the call is rejected, so the promise does not stay pending.
      JSCValue* value = jsc_value_new_from_json(jsc_value_get_context(call->resolve), text);
      JSCValue* outcome = value != nullptr
                              ? jsc_value_function_call(call->resolve, JSC_TYPE_VALUE, value, G_TYPE_NONE)
                              : jsc_value_function_call(call->reject, G_TYPE_STRING, "malformed answer", G_TYPE_NONE);
      g_clear_object(&outcome);
      g_clear_object(&value);
    } else {
      JSCValue* outcome = jsc_value_function_call(call->reject, G_TYPE_STRING, text, G_TYPE_NONE);
      g_clear_object(&outcome);
    }
    g_object_unref(answer);
  }
  delete call;
}

// The command name as the page wrote it, whole: a NUL inside would cut it short as a C string.
std::string command_name(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // The explicit size keeps inner NULs for the caller's test. GLib may return null data for zero
  // bytes, hence the empty literal.
  std::string name(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  return name;
}

// Page calls: the native end of invoke(). The URL is read from the calling frame's own document.
void native_invoke(JSCValue* command_value, const char* args, JSCValue* resolve, JSCValue* reject,
                   gpointer page_id) noexcept {
  std::string command = command_name(command_value);
  // A GVariant string ends at its first NUL, so "a\0b" would reach the application as "a" and be
  // judged under that other name.
  if (command.find('\0') != std::string::npos) {
    JSCValue* outcome = jsc_value_function_call(reject, G_TYPE_STRING, "Command name with a NUL not allowed by ACL",
                                                G_TYPE_NONE);
    g_clear_object(&outcome);
    return;
  }
  // The function carries the page's id and not a pointer, so a page that no longer exists shows up
  // as null and the call is rejected below.
  WebKitWebPage* page = webkit_web_extension_get_page(extension, GPOINTER_TO_SIZE(page_id));
  JSCContext* context = jsc_value_get_context(resolve);
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* location = jsc_value_object_get_property(global, "location");
  JSCValue* href = jsc_value_object_get_property(location, "href");
  char* url = jsc_value_to_string(href);
  if (page == nullptr) {
    JSCValue* outcome = jsc_value_function_call(reject, G_TYPE_STRING, "page is gone", G_TYPE_NONE);
    g_clear_object(&outcome);
  } else {
    // g_variant_new copies the strings, so url can be freed below while the send is still pending.
    // The variant and the message start as floating references, which their receivers take over.
    auto* message = webkit_user_message_new("veltro-invoke", g_variant_new("(sss)", command.c_str(), args, url));
    auto* call = new PendingCall{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
    webkit_web_page_send_message_to_view(page, message, nullptr,
                                         reinterpret_cast<GAsyncReadyCallback>(settle), call);
  }
  g_free(url);
  g_object_unref(href);
  g_object_unref(location);
  g_object_unref(global);
}

// Runs when a frame gets a fresh window object. The script's factory takes native_invoke as a
// function and returns a delivery function. The main frame's is kept for on_page_message; a child
// frame's is released, so it can call but is sent no events from here.
void install(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (world != webkit_script_world_get_default()) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  std::uint64_t page_id = webkit_web_page_get_id(page);
  JSCValue* native = jsc_value_new_function(context, nullptr, G_CALLBACK(native_invoke), GSIZE_TO_POINTER(page_id),
                                            nullptr, G_TYPE_NONE, 4, JSC_TYPE_VALUE, G_TYPE_STRING, JSC_TYPE_VALUE,
                                            JSC_TYPE_VALUE);
  JSCValue* factory = jsc_context_evaluate_with_source_uri(context, page_interface_js, -1, "veltro://page-interface", 1);
  JSCValue* deliver = jsc_value_function_call(factory, JSC_TYPE_VALUE, native, G_TYPE_NONE);
  if (webkit_frame_is_main_frame(frame) && jsc_value_is_function(deliver)) {
    auto [entry, fresh] = deliveries.try_emplace(page_id, deliver);
    // try_emplace leaves an existing entry untouched, so the previous document's function is
    // released and replaced by hand.
    if (!fresh) {
      g_object_unref(entry->second);
      entry->second = deliver;
    }
  } else {
    g_object_unref(deliver);
  }
  g_object_unref(factory);
  g_object_unref(native);
  g_object_unref(context);
}

// FALSE leaves messages of other names to other handlers. An event counts as handled even when it
// is dropped, for want of a delivery function or of the form (ss).
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::string_view(webkit_user_message_get_name(message)) != "veltro-event") return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  auto found = deliveries.find(webkit_web_page_get_id(page));
  if (found == deliveries.end() || params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ss)"))) {
    return TRUE;
  }
  const char* event = nullptr;
  const char* payload = nullptr;
  g_variant_get(params, "(&s&s)", &event, &payload);
  JSCValue* result = jsc_value_function_call(found->second, G_TYPE_STRING, event, G_TYPE_STRING, payload, G_TYPE_NONE);
  g_clear_object(&result);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
  // Drops the stored function when the page is destroyed. The id is passed along because the page
  // can no longer be queried by then.
  g_object_weak_ref(
      G_OBJECT(page),
      +[](gpointer page_id, GObject*) {
        auto found = deliveries.find(GPOINTER_TO_SIZE(page_id));
        if (found == deliveries.end()) return;
        g_object_unref(found->second);
        deliveries.erase(found);
      },
      GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
}

}  // namespace

// WebKit looks this entry point up by name, hence the C linkage.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* web_extension) {
  extension = web_extension;
  g_signal_connect(web_extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(install), nullptr);
}
