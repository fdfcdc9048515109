#pragma once
// Every download of the web context (attachments, <a download>, blob: and data: addresses, the context
// menu's items) goes to the user's download folder under a safe name of its own, is written as
// "NAME.part" and takes its name when complete, without replacing a file. Each ends with one log line
// and a desktop notification: "Downloaded NAME", which opens the folder when clicked, or the reason it failed.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace veltro::linux_backend {

// Main thread. Takes the downloads of `context` for as long as the process runs; notifies through
// `app`, which gets the action the notifications' default action names.
void handle_downloads(WebKitWebContext* context, GApplication* app);

}  // namespace veltro::linux_backend
