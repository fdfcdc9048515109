/*
 * Puts a question between a request to quit and the destruction of the main window while a
 * recording runs. Both ways in, request() and the window's delete-event, share one dialog, and its
 * response handler destroys the window or leaves it open. main_ and dialog_ are cleared as their
 * widgets go, so null means there is nothing to act on.
 */
#include "linux/shell/quit_guard.h"

#include "base/c_boundary.h"
#include "linux/glib_ptr.h"

namespace veltro::linux_backend {

void QuitGuard::watch(GtkWindow* main) {
  main_ = main;
  signals_.push_back(connect(main_, "delete-event", on_delete, this));
  signals_.push_back(connect(main_, "destroy", on_destroy, this));
}

void QuitGuard::request() {
  if (main_ == nullptr) return;
  if (recording()) return ask();
  // Destroying the widget does not emit delete-event, so on_delete does not ask a second time.
  gtk_widget_destroy(GTK_WIDGET(main_));
}

void QuitGuard::ask() {
  // A second request brings the open dialog forward instead of stacking another.
  if (dialog_ != nullptr) return gtk_window_present(GTK_WINDOW(dialog_));
  dialog_ =
      gtk_message_dialog_new(main_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "A recording is running");
  gtk_window_set_title(GTK_WINDOW(dialog_), "Quit Veltro?");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog_),
      "If you quit, the recording stops here and is kept: it becomes a recording file the next time Veltro starts.");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog_), "_Quit", GTK_RESPONSE_ACCEPT, "_Keep Recording", GTK_RESPONSE_CANCEL,
                         nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_CANCEL);
  connect_unowned(dialog_, "response", on_response, this);
  gtk_widget_show_all(dialog_);
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog_), GTK_RESPONSE_CANCEL));
}

// Closing the window by the window manager asks too; the window stays unless the answer is quit.
gboolean QuitGuard::on_delete(GtkWidget*, GdkEvent*, QuitGuard* self) noexcept {
  // TRUE stops GTK from destroying the window; FALSE lets the close go on.
  return at_c_boundary(FALSE, [self]() -> gboolean {
    if (!self->recording()) return FALSE;
    self->ask();
    return TRUE;
  });
}

void QuitGuard::on_response(GtkDialog* dialog, gint response, QuitGuard* self) noexcept {
  at_c_boundary([&] {
    self->dialog_ = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // Any other response, such as closing the dialog with Escape, keeps the window and the
    // recording.
    if (response == GTK_RESPONSE_ACCEPT && self->main_ != nullptr) gtk_widget_destroy(GTK_WIDGET(self->main_));
  });
}

void QuitGuard::on_destroy(GtkWidget*, QuitGuard* self) noexcept {
  at_c_boundary([self] {
    // After this, request() does nothing, because main_ is null.
    self->signals_.clear();
    self->main_ = nullptr;
    // The dialog goes with its parent.
    self->dialog_ = nullptr;
  });
}

}  // namespace veltro::linux_backend
