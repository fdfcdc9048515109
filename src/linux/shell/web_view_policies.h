#pragma once
// The application's answers to a web view's permission requests and its context menu, and spell
// checking in the user's languages.
#include <webkit2/webkit2.h>

#include "shell/access_control.h"

namespace veltro::linux_backend {

class WebViewPolicies {
 public:
  // `access` outlives every view attached; `developer_tools` keeps "Inspect Element".
  WebViewPolicies(const veltro::shell::AccessControl& access, bool developer_tools)
      : access_(access), developer_tools_(developer_tools) {}

  // Main thread. Answers the view's permission requests and trims its context menu, for its lifetime.
  void attach(WebKitWebView* view);

 private:
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                        WebViewPolicies* self) noexcept;
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                  WebViewPolicies* self) noexcept;

  const veltro::shell::AccessControl& access_;
  bool developer_tools_;
};

// Main thread. Spell checking with the dictionaries installed for the user's languages, once the main
// loop is idle; one log line names them. `context` lives as long as the process.
void enable_spell_checking(WebKitWebContext* context);

}  // namespace veltro::linux_backend
