/*
 * Runs the platform shell on the GLib main loop. Jobs from other threads wait in jobs_, and an
 * idle source added for each takes one from the front, so they run in posting order. A job posted
 * from the main thread runs in place, ahead of those queued. lock_ guards the queue, the ended
 * flag and the window map.
 */
#include "platform/linux/shell/gtk_shell.h"

#include <algorithm>

#include "platform/process.h"

namespace veltro::platform::gtk {

namespace {

constexpr std::string_view loop_ended = "event loop has ended";

// hardware_concurrency may return 0 when the count is unknown; the floor then gives 2 workers.
std::size_t runtime_workers() { return std::max(2u, std::thread::hardware_concurrency()); }

}  // namespace

Status ShellWindow::on_main(void (*action)(GtkWindow*)) {
  // The captured self keeps this object alive until the job runs. The widget may be destroyed in
  // the meantime, so it is tested inside the job, not here.
  return shell_.run_on_main_thread([self = shared_from_this(), action] {
    if (self->widget_ != nullptr) action(self->widget_);
  });
}

Status ShellWindow::show() {
  return on_main([](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
}

Status ShellWindow::unminimize() { return on_main(gtk_window_deiconify); }

Status ShellWindow::set_focus() { return on_main(gtk_window_present); }

// Blocking work has its own four threads, so it cannot occupy the workers that serve tasks.
GtkShell::GtkShell() : main_thread_(std::this_thread::get_id()), runtime_(runtime_workers()), blocking_(4) {}

Status GtkShell::run_on_main_thread(Job job) {
  if (on_main_thread()) {
    job();
    return {};
  }
  {
    std::lock_guard guard(lock_);
    if (ended_) return fail(std::string(loop_ended));
    jobs_.push_back(std::move(job));
  }
  // One dispatch per job, always from the loop: g_main_context_invoke would run the job right here
  // whenever the loop does not hold the context at this instant.
  g_idle_add_full(G_PRIORITY_DEFAULT, &GtkShell::run_one_job, this, nullptr);
  return {};
}

gboolean GtkShell::run_one_job(gpointer self) noexcept {
  auto& shell = *static_cast<GtkShell*>(self);
  Job job;
  {
    std::lock_guard guard(shell.lock_);
    // An idle source can still fire after end_loop has emptied the queue.
    if (shell.jobs_.empty()) return G_SOURCE_REMOVE;
    job = std::move(shell.jobs_.front());
    shell.jobs_.pop_front();
  }
  // Run with lock_ released: a job may call window(), which takes the same non-recursive mutex.
  job();
  return G_SOURCE_REMOVE;
}

void GtkShell::end_loop() {
  // Declared outside the locked block so the jobs are destroyed after the unlock; destroying their
  // captures can run code that needs lock_.
  std::deque<Job> unrun;
  {
    std::lock_guard guard(lock_);
    ended_ = true;
    unrun.swap(jobs_);
  }
}

void GtkShell::spawn_task(Job task) { runtime_.submit(std::move(task)); }

void GtkShell::spawn_blocking(Job work) { blocking_.submit(std::move(work)); }

std::shared_ptr<Window> GtkShell::window(std::string_view label) {
  std::lock_guard guard(lock_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::shared_ptr<ShellWindow> GtkShell::add_window(std::string label, GtkWindow* widget) {
  auto window = std::make_shared<ShellWindow>(*this, widget);
  {
    std::lock_guard guard(lock_);
    windows_[label] = window;
  }
  struct Entry {
    GtkShell* shell;
    std::string label;
  };
  g_signal_connect_data(
      widget, "destroy", G_CALLBACK(+[](GtkWidget*, Entry* entry) {
        std::lock_guard guard(entry->shell->lock_);
        auto found = entry->shell->windows_.find(entry->label);
        if (found == entry->shell->windows_.end()) return;
        // Others may still hold the ShellWindow after it leaves the map. With the widget cleared,
        // their later calls do nothing.
        found->second->forget_widget();
        entry->shell->windows_.erase(found);
      }),
      new Entry{this, std::move(label)}, +[](gpointer entry, GClosure*) { delete static_cast<Entry*>(entry); },
      GConnectFlags{});
  return window;
}

Result<std::filesystem::path> GtkShell::executable_path() { return current_executable_path(); }

}  // namespace veltro::platform::gtk
