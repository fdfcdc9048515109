/*
 * Shows a reminder through the legacy library and blocks until the outcome is known. The work runs
 * as a main-thread job, and a channel carries its Status back to the caller.
 */
#include "notifications/unbundled.h"

#include <optional>
#include <utility>

#include "base/channel.h"
#include "base/log.h"

namespace veltro::notifications::unbundled {

Status show_notification(Notifications& notifications, std::string title, std::string body) {
  auto [sender, receiver] = make_channel<Status>();
  // The job owns the sender, so a job destroyed unrun closes the channel and ends the wait below
  // with the "interrupted" failure.
  Status queued = notifications.shell.run_on_main_thread([&legacy = notifications.legacy, sender = std::move(sender),
                                                          title = std::move(title), body = std::move(body)]() mutable {
    (void)legacy.set_application_identity(legacy.unbundled_attribution());  // only the first call counts
    Status shown = legacy.show(title, body);
    if (shown)
      log_line("dev notification sent (attributed to Terminal): " + title);
    else
      log_line("dev notification error: " + shown.error());
    // Sent after logging, because the move gives up the error text.
    sender.send(std::move(shown));  // a caller that is gone drops it
  });
  if (!queued) return fail(queued.error());
  if (std::optional<Status> answer = receiver.recv()) return std::move(*answer);
  return fail("notification delivery interrupted");
}

}  // namespace veltro::notifications::unbundled
