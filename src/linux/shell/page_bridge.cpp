/*
 * Receives user messages from the web process and routes them by name to the command handler or to
 * the shell's record of documents. A call is checked for its shape, then for access, and only then
 * reaches the handler. Refusals and results take the same way back, through PendingCall, which
 * replies on the main thread.
 */
#include "linux/shell/page_bridge.h"

#include <memory>

#include "base/c_boundary.h"
#include "linux/glib_ptr.h"
#include "linux/shell/bridge_protocol.h"

namespace veltro::linux_backend {

namespace {

// One pending page call: the message is answered once, on the main thread.
class PendingCall {
 public:
  // Holds its own reference to the message, since the reply may be sent long after the signal
  // handler has returned.
  PendingCall(GtkShell& shell, WebKitUserMessage* message)
      : shell_(shell), message_(WEBKIT_USER_MESSAGE(g_object_ref(message))) {}

  // Any thread. Answers from the main thread; dropped once the loop has ended.
  static void answer(const std::shared_ptr<PendingCall>& call, Result<std::string> outcome) {
    // The closure owns both the call and the outcome, so the message and the text stay alive until
    // the main thread runs it.
    auto send = [call, outcome = std::move(outcome)] {
      bool ok = outcome.has_value();
      const std::string& text = ok ? *outcome : outcome.error();
      webkit_user_message_send_reply(
          call->message_.get(),
          webkit_user_message_new(bridge::answer.name, g_variant_new(bridge::answer.type, ok, text.c_str())));
    };
    (void)call->shell_.run_on_main_thread(std::move(send));
  }

 private:
  GtkShell& shell_;
  g_ptr<WebKitUserMessage> message_;
};

}  // namespace

void PageBridge::attach(WebKitWebView* view, std::string label) {
  struct Binding {
    PageBridge* bridge;
    std::string label;
  };
  // The binding carries the label the window was attached with, so a page cannot name its own. It
  // keeps a plain pointer to the bridge, which must outlive the connection.
  connect_owned(
      view, "user-message-received",
      +[](WebKitWebView*, WebKitUserMessage* message, Binding* binding) noexcept -> gboolean {
        return at_c_boundary(FALSE, [&]() -> gboolean {
          std::string_view name = webkit_user_message_get_name(message);
          if (name == bridge::invoke.name) {
            binding->bridge->on_invoke(binding->label, message);
            return TRUE;
          }
          if (name == bridge::document_gone.name) {
            binding->bridge->on_document_gone(binding->label, message);
            return TRUE;
          }
          return FALSE;
        });
      },
      std::make_unique<Binding>(this, std::move(label)));
}

void PageBridge::on_document_gone(const std::string& label, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  // The type is checked before unpacking, because g_variant_get requires a format that matches the
  // value.
  if (!bridge::carries(params, bridge::document_gone)) return;
  const char* token = nullptr;
  g_variant_get(params, "(&s)", &token);
  shell_.forget_document(label, token);
}

void PageBridge::on_invoke(const std::string& label, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  // Created before the checks, so that a malformed or refused call gets an answer as well.
  auto call = std::make_shared<PendingCall>(shell_, message);
  if (!bridge::carries(params, bridge::invoke)) {
    return PendingCall::answer(call, fail("malformed page call"));
  }
  const char* name = nullptr;
  const char* args = nullptr;
  const char* url = nullptr;
  const char* token = nullptr;
  // The "&s" strings are borrowed from the message's parameters and are not freed here; they last
  // as long as the message does.
  g_variant_get(params, "(&s&s&s&s)", &name, &args, &url, &token);

  // The calling document's own URL decides, never the view's current URI (it races with navigation).
  if (auto allowed = context_.access.check(name, label, url); !allowed) {
    return PendingCall::answer(call, fail(allowed.error()));
  }
  // The callback holds the call, so a handler may finish after this method has returned.
  handler_(name, args, platform::CallingDocument{label, token, url},
           [call](Result<std::string> outcome) { PendingCall::answer(call, std::move(outcome)); });
}

}  // namespace veltro::linux_backend
