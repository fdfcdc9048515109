#pragma once
// The UI-process end of the page bridge: calls arrive from the web-process extension as
// ("veltro-invoke", (command, args JSON, calling document URL, document token)); each is checked against
// the access table, then served by a shell operation or the command handler, and answered (ok, value |
// error). Events go as ("veltro-event", (token, name, payload JSON)) to each document listening to them.
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/shell/gtk_shell.h"
#include "shell/context.h"
#include "shell/desktop_app.h"
#include "shell/event_listeners.h"

namespace veltro::platform::gtk {

class PageBridge {
 public:
  PageBridge(GtkShell& shell, const veltro::shell::ShellContext& context, veltro::shell::CommandHandler& handler)
      : shell_(shell),
        context_(context),
        handler_(handler),
        listeners_(std::make_shared<veltro::shell::EventListeners>(context.access)) {}

  // Main thread. Serves the pages of `view`, which belongs to the window with this label.
  void attach(WebKitWebView* view, GtkWindow* window, std::string label);

  // Main thread. Delivers an event to the documents listening to it, in every window or only in `target`.
  void emit(std::string_view event, std::string_view payload_json, std::optional<std::string_view> target = {});

  // Main thread. Links the application was opened with; the latest set is the current one.
  void open_links(std::vector<std::string> links);

 private:
  struct View {
    WebKitWebView* view;
    GtkWindow* window;
  };
  void on_invoke(const View& caller, std::string_view label, WebKitUserMessage* message);
  Result<std::string> run_shell_op(const View& caller, std::string_view name, std::string_view args_json);
  Result<std::string> change_listening(const veltro::shell::ListeningDocument& caller, std::string_view name,
                                       std::string_view args_json);

  GtkShell& shell_;
  const veltro::shell::ShellContext& context_;
  veltro::shell::CommandHandler& handler_;
  std::map<std::string, View, std::less<>> views_;
  // Shared with the pending deliveries, which may answer after the bridge is gone.
  std::shared_ptr<veltro::shell::EventListeners> listeners_;
  std::optional<std::vector<std::string>> current_links_;
};

}  // namespace veltro::platform::gtk
