// Runs inside WebKit's web process. Installs window.__VELTRO__ in every frame and carries each call,
// with the calling document's own URL and token, to the application; answers settle the page's promise.
// Each document gets a fresh random token; an event addressed to a token is delivered only while that
// document is still its frame's current one.
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

namespace {

#include "page_interface.js.h"  // constexpr char page_interface_js[]

WebKitWebExtension* extension = nullptr;

// The current document of one frame: the page it belongs to and its event delivery function.
struct Document {
  std::uint64_t page_id;
  std::uint64_t frame_id;
  JSCValue* deliver;  // owned; released by forget()
};
std::map<std::string, Document, std::less<>> documents;  // by token
std::map<std::uint64_t, std::string> frame_documents;    // frame id -> token of its current document

void forget(std::map<std::string, Document, std::less<>>::iterator document) {
  frame_documents.erase(document->second.frame_id);
  g_object_unref(document->second.deliver);
  documents.erase(document);
}

void forget_frame(std::uint64_t frame_id) {
  auto found = frame_documents.find(frame_id);
  if (found != frame_documents.end()) forget(documents.find(found->second));
}

// What a document's native function carries: its page and its token, never a pointer to live state.
struct Caller {
  std::uint64_t page_id;
  std::string token;
};

struct PendingCall {
  JSCValue* resolve;
  JSCValue* reject;
  ~PendingCall() {
    g_object_unref(resolve);
    g_object_unref(reject);
  }
};

void settle(WebKitWebPage* page, GAsyncResult* result, PendingCall* call) noexcept {
  GError* error = nullptr;
  WebKitUserMessage* answer = webkit_web_page_send_message_to_view_finish(page, result, &error);
  if (answer == nullptr) {
    JSCValue* outcome = jsc_value_function_call(call->reject, G_TYPE_STRING, error->message, G_TYPE_NONE);
    g_clear_object(&outcome);
    g_error_free(error);
  } else {
    gboolean ok = FALSE;
    const char* text = "";
    GVariant* params = webkit_user_message_get_parameters(answer);
    if (params != nullptr && g_variant_is_of_type(params, G_VARIANT_TYPE("(bs)")))
      g_variant_get(params, "(b&s)", &ok, &text);
    if (ok) {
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
  std::string name(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  return name;
}

// Page calls: the native end of invoke(); the URL is the calling document's own (page_interface.js).
void native_invoke(JSCValue* command_value, const char* args, const char* url, JSCValue* resolve, JSCValue* reject,
                   Caller* caller) noexcept {
  std::string command = command_name(command_value);
  if (command.find('\0') != std::string::npos) {
    JSCValue* outcome =
        jsc_value_function_call(reject, G_TYPE_STRING, "Command name with a NUL not allowed by ACL", G_TYPE_NONE);
    g_clear_object(&outcome);
    return;
  }
  WebKitWebPage* page = webkit_web_extension_get_page(extension, caller->page_id);
  if (page == nullptr) {
    JSCValue* outcome = jsc_value_function_call(reject, G_TYPE_STRING, "page is gone", G_TYPE_NONE);
    g_clear_object(&outcome);
    return;
  }
  auto* message = webkit_user_message_new("veltro-invoke",
                                          g_variant_new("(ssss)", command.c_str(), args, url, caller->token.c_str()));
  auto* call = new PendingCall{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
  webkit_web_page_send_message_to_view(page, message, nullptr, reinterpret_cast<GAsyncReadyCallback>(settle), call);
}

// A new document in `frame`: the previous one's token is dead from here on.
void install(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) noexcept {
  if (world != webkit_script_world_get_default()) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  std::uint64_t page_id = webkit_web_page_get_id(page);
  std::uint64_t frame_id = webkit_frame_get_id(frame);
  char* token = g_uuid_string_random();
  JSCValue* native = jsc_value_new_function(
      context, nullptr, G_CALLBACK(native_invoke), new Caller{page_id, token},
      +[](gpointer caller) noexcept { delete static_cast<Caller*>(caller); }, G_TYPE_NONE, 5, JSC_TYPE_VALUE,
      G_TYPE_STRING, G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  JSCValue* factory =
      jsc_context_evaluate_with_source_uri(context, page_interface_js, -1, "veltro://page-interface", 1);
  JSCValue* deliver = jsc_value_function_call(factory, JSC_TYPE_VALUE, native, G_TYPE_NONE);
  bool known_frame = frame_documents.contains(frame_id);
  forget_frame(frame_id);
  if (jsc_value_is_function(deliver)) {
    documents.try_emplace(token, Document{page_id, frame_id, deliver});
    frame_documents.emplace(frame_id, token);
  } else {
    g_object_unref(deliver);
  }
  // A frame that goes away takes its document with it.
  if (!known_frame) {
    g_object_weak_ref(
        G_OBJECT(frame), +[](gpointer id, GObject*) noexcept { forget_frame(GPOINTER_TO_SIZE(id)); },
        GSIZE_TO_POINTER(frame_id));
  }
  g_free(token);
  g_object_unref(factory);
  g_object_unref(native);
  g_object_unref(context);
}

// ("veltro-event", (token, name, payload JSON)), answered (delivered): false tells the application that
// the document is gone, so it stops sending it events.
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) noexcept {
  if (std::string_view(webkit_user_message_get_name(message)) != "veltro-event") return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  bool delivered = false;
  if (params != nullptr && g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) {
    const char* token = nullptr;
    const char* event = nullptr;
    const char* payload = nullptr;
    g_variant_get(params, "(&s&s&s)", &token, &event, &payload);
    auto found = documents.find(std::string_view(token));
    if (found != documents.end() && found->second.page_id == webkit_web_page_get_id(page)) {
      JSCValue* result =
          jsc_value_function_call(found->second.deliver, G_TYPE_STRING, event, G_TYPE_STRING, payload, G_TYPE_NONE);
      g_clear_object(&result);
      delivered = true;
    }
  }
  webkit_user_message_send_reply(message, webkit_user_message_new("veltro-delivered", g_variant_new("(b)", delivered)));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) noexcept {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
  g_object_weak_ref(
      G_OBJECT(page),
      +[](gpointer page_id, GObject*) noexcept {
        for (auto document = documents.begin(); document != documents.end();) {
          auto next = std::next(document);
          if (document->second.page_id == GPOINTER_TO_SIZE(page_id)) forget(document);
          document = next;
        }
      },
      GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* web_extension) {
  extension = web_extension;
  g_signal_connect(web_extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(install), nullptr);
}
