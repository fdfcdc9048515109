/*
 * Steers each WebKit download through three signals that share one Download record. Deciding the
 * destination picks a free name and points WebKit at the partial file; failure marks the record
 * and removes that file; finishing renames it into place unless the record is marked. Both endings
 * log and notify, and a success notification carries the file's path to an application action that
 * opens its folder.
 */
#include "linux/shell/downloads.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "base/c_boundary.h"
#include "base/log.h"
#include "base/os_error.h"
#include "base/result.h"
#include "base/user_dirs.h"
#include "linux/glib_ptr.h"
#include "linux/shell/launcher.h"
#include "shell/policy/download_names.h"

namespace veltro::linux_backend {

namespace {

namespace fs = std::filesystem;
using veltro::shell::partial_suffix;

// The application action a finished download's notification activates, with the file's path.
constexpr const char* show_action = "show-download";

// `name` stays empty until the destination is decided, and may change once more when the finished
// file is moved. `app` is borrowed and must outlive the download.
struct Download {
  GApplication* app;
  fs::path folder;
  std::string name;  // the finished file's name in `folder`
  bool failed = false;
};

// The desktop's download folder (XDG user dirs), else ~/Downloads; without a HOME of its own, the
// account's.
fs::path download_folder() {
  if (auto folder = user_folder(UserFolder::download)) return *folder;
  return fs::path(g_get_home_dir()) / "Downloads";
}

// Counts the partial file too, so that two downloads of the same name running at once do not write
// to one file. A path that cannot be examined counts as free.
bool taken(const fs::path& folder, std::string_view name) {
  std::error_code ignored;
  return fs::exists(folder / name, ignored) ||
         fs::exists(folder / (std::string(name) + std::string(partial_suffix)), ignored);
}

// Each call uses a new id, download-1, download-2 and so on, because a notification sent under an
// id already in use replaces the earlier one. Without `file` the notification gets no action of
// its own.
void notify(GApplication* app, const std::string& title, const std::string& body, const fs::path* file) {
  static unsigned next_id = 0;
  g_ptr<GNotification> notification{g_notification_new(title.c_str())};
  g_notification_set_body(notification.get(), body.c_str());
  if (file != nullptr) {
    std::string action = std::string("app.") + show_action;
    g_notification_set_default_action_and_target(notification.get(), action.c_str(), "s", file->c_str());
  }
  std::string id = "download-" + std::to_string(++next_id);
  g_application_send_notification(app, id.c_str(), notification.get());
}

// The name the file takes when complete: its own, or the next free one if another file took it meanwhile.
Result<fs::path> move_into_place(Download& download) {
  // Fixed before the loop: `download.name` may change below, while the data stays under the name
  // it was written to.
  auto partial = download.folder / (download.name + std::string(partial_suffix));
  for (;;) {
    auto target = download.folder / download.name;
    // The kernel checks and renames in one step, so a file that appears at the last moment is not
    // replaced. EEXIST leads to another name and another try; other errors end the attempt with
    // the partial file still in place.
    if (renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno != EEXIST) return fail(os_error_text(errno));
    download.name = veltro::shell::unique_download_name(
        download.name, [&](std::string_view name) { return taken(download.folder, name); });
  }
}

gboolean on_decide_destination(WebKitDownload* web_download, const char* suggested, Download* download) noexcept {
  return at_c_boundary(FALSE, [&]() -> gboolean {
    // A folder that cannot be created is not reported here.
    std::error_code ignored;
    fs::create_directories(download->folder, ignored);
    download->name =
        veltro::shell::unique_download_name(veltro::shell::safe_download_name(suggested != nullptr ? suggested : ""),
                                            [&](std::string_view name) { return taken(download->folder, name); });
    auto partial = download->folder / (download->name + std::string(partial_suffix));
    // WebKit is given the destination as a URI, and the conversion needs an absolute path;
    // otherwise it yields null.
    g_ptr<gchar> uri{g_filename_to_uri(partial.c_str(), nullptr, nullptr)};
    if (!uri) return FALSE;
    webkit_download_set_allow_overwrite(web_download, FALSE);
    webkit_download_set_destination(web_download, uri.get());
    return TRUE;
  });
}

void on_failed(WebKitDownload*, GError* error, Download* download) noexcept {
  at_c_boundary([&] {
    // WebKit emits "finished" after "failed" as well. The flag keeps on_finished from moving the
    // file or notifying a second time.
    download->failed = true;
    std::string name = download->name.empty() ? "download" : download->name;
    veltro::log_line("download failed: " + name + ": " + error->message);
    notify(download->app, "Download failed", name + ": " + error->message, nullptr);
    std::error_code ignored;
    // An empty name means the download failed before a destination was chosen, so there is no
    // partial file to remove.
    if (!download->name.empty()) fs::remove(download->folder / (download->name + std::string(partial_suffix)), ignored);
  });
}

void on_finished(WebKitDownload*, Download* download) noexcept {
  at_c_boundary([&] {
    if (download->failed) return;
    auto moved = move_into_place(*download);
    if (!moved) {
      veltro::log_line("download failed: " + download->name + ": " + moved.error());
      notify(download->app, "Download failed", download->name + ": " + moved.error(), nullptr);
      return;
    }
    veltro::log_line("downloaded " + moved->string());
    // Read after the move, so the title shows the name the file really got.
    notify(download->app, "Downloaded " + download->name, download->folder.string(), &*moved);
  });
}

void on_download_started(WebKitWebContext*, WebKitDownload* web_download, GApplication* app) noexcept {
  at_c_boundary([&] {
    // One record for the download's handlers, gone with the last of them.
    auto download = std::make_shared<Download>(Download{.app = app, .folder = download_folder(), .name = {}});
    // Each connection holds a share of the record; the last one takes over the local share.
    connect_owned(web_download, "decide-destination", on_decide_destination, download);
    connect_owned(web_download, "failed", on_failed, download);
    connect_owned(web_download, "finished", on_finished, std::move(download));
  });
}

// The notification's default action: the folder that holds the file.
void on_show(GSimpleAction*, GVariant* path, gpointer) noexcept {
  at_c_boundary([&] {
    g_ptr<GFile> folder{
        g_file_get_parent(g_ptr<GFile>{g_file_new_for_path(g_variant_get_string(path, nullptr))}.get())};
    // The root folder has no parent, so a path of "/" opens nothing.
    if (!folder) return;
    g_ptr<gchar> uri{g_file_get_uri(folder.get())};
    open_with_default_application(uri.get(), "could not open the download folder");
  });
}

}  // namespace

void handle_downloads(WebKitWebContext* context, GApplication* app) {
  // The action is registered under its bare name, while notify() refers to it with the "app."
  // prefix that GApplication's actions carry. Its string parameter type has to match the "s"
  // target given there. The action map keeps its own reference, so the local one may go.
  g_ptr<GSimpleAction> show{g_simple_action_new(show_action, G_VARIANT_TYPE_STRING)};
  connect_unowned(show.get(), "activate", on_show);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(show.get()));
  connect_unowned(context, "download-started", on_download_started, app);
}

}  // namespace veltro::linux_backend
