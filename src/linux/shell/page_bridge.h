#pragma once
// The UI-process end of the page bridge (its messages: bridge_protocol.h): each call from the web-process
// extension is checked against the access table, handed to the command handler with the calling
// document, and answered; a document that left its frame is forgotten. Events go the other way through
// the shell (GtkShell::emit).
#include <webkit2/webkit2.h>

#include <string>

#include "linux/shell/gtk_shell.h"
#include "shell/context.h"
#include "shell/desktop_app.h"

namespace veltro::linux_backend {

class PageBridge {
 public:
  PageBridge(GtkShell& shell, const veltro::shell::ShellContext& context, veltro::shell::CommandHandler& handler)
      : shell_(shell), context_(context), handler_(handler) {}

  // Main thread. Serves the pages of `view`, which belongs to the window with this label.
  void attach(WebKitWebView* view, std::string label);

 private:
  void on_invoke(const std::string& label, WebKitUserMessage* message);
  void on_document_gone(const std::string& label, WebKitUserMessage* message);

  GtkShell& shell_;
  const veltro::shell::ShellContext& context_;
  veltro::shell::CommandHandler& handler_;
};

}  // namespace veltro::linux_backend
