#pragma once
// The messages between the application (page_bridge.cpp, gtk_shell.cpp) and its web-process extension
// (web_extension.cpp): WebKit user messages, each named, with parameters of one GVariant type.
#include <glib.h>

namespace veltro::linux_backend::bridge {

struct Message {
  const char* name;
  const char* type;  // of the parameters; also their format for g_variant_new
};

// Web process -> application: a page call (command, arguments JSON, the calling document's URL and
// token), answered with `answer`.
inline constexpr Message invoke{"veltro-invoke", "(ssss)"};
// The reply to `invoke`: whether it succeeded, then the answer's JSON or the failure's text.
inline constexpr Message answer{"veltro-answer", "(bs)"};
// Web process -> application: the document with this token has gone from its frame. No reply.
inline constexpr Message document_gone{"veltro-document-gone", "(s)"};
// Application -> web process: an event for one document (its token, the event's name, the payload
// JSON), answered with `delivered`.
inline constexpr Message event{"veltro-event", "(sss)"};
// The reply to `event`: false when the document is no longer its frame's current one.
inline constexpr Message delivered{"veltro-delivered", "(b)"};

// Whether `parameters` are of the message's type (a message from elsewhere may carry anything).
inline bool carries(GVariant* parameters, const Message& message) {
  return parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE(message.type));
}

}  // namespace veltro::linux_backend::bridge
