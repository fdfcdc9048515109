/*
 * Checks permission, asks for it and delivers reminders through the user-notification service,
 * whose results arrive in completion handlers. The blocking functions at the end pass a job to
 * ask_on_main; the job starts the service call and the caller waits until a handler answers
 * through the ReplySlot. Showing a reminder chains up to three such steps: read the status, ask if
 * it is not granted, then add the request. Handlers hold the service by reference, so it has to
 * outlive pending calls.
 */
#include "notifications/bundled.h"

#include <optional>
#include <utility>

#include "base/log.h"
#include "notifications/schedule.h"

namespace veltro::notifications::bundled {

namespace {

// Any thread (the service's, in practice). Adds the reminder, logs the outcome and answers through the
// slot.
void add_reminder(platform::UserNotifications& center, ReplySlot<void> slot, std::string title, std::string body) {
  // Copied into the request below and then moved into the handler, which needs it for the log
  // line.
  std::string identifier = reminder_identifier(std::chrono::system_clock::now());
  platform::NotificationRequest request{identifier, std::move(title), std::move(body)};
  center.add_request(std::move(request), [slot = std::move(slot),
                                          identifier = std::move(identifier)](std::optional<std::string> error) {
    // The log line reads the error text before answer moves it away; swapping the two lines would
    // log a moved-from string.
    log_line(error ? "macOS notification error: " + *error : "macOS notification delivered: " + identifier);
    answer(slot, std::move(error));
  });
}

// Service thread. Delivers once permission is known to be granted, otherwise asks first.
void deliver_after_permission(platform::UserNotifications& center, ReplySlot<void> slot, std::string title,
                              std::string body) {
  // The slot and both texts travel in the handler because this function returns before the status
  // is known.
  center.get_settings(
      [&center, slot = std::move(slot), title = std::move(title), body = std::move(body)](std::int64_t status) {
        // The handler is not mutable, so its captures are const and get copied here. Copies of the
        // slot share one state, so the waiting caller still gets a single answer.
        if (authorization_granted(status)) return add_reminder(center, slot, title, body);
        center.request_authorization(authorization_options,
                                     [&center, slot, title, body](bool granted, std::optional<std::string> error) {
                                       // A plain refusal carries no error, so it is given a text;
                                       // otherwise the caller could not tell it from a delivered
                                       // reminder. An error from the service keeps its own text.
                                       if (!error && !granted) error = "notification permission denied";
                                       if (error) return answer(slot, std::move(error));
                                       add_reminder(center, slot, title, body);
                                     });
      });
}

}  // namespace

std::string reminder_identifier(std::chrono::system_clock::time_point now) {
  return "call-recording-reminder-" + std::to_string(epoch_millis(now));
}

void request_authorization(platform::UserNotifications& center, ReplySlot<bool> slot) {
  center.request_authorization(authorization_options,
                               [slot = std::move(slot)](bool granted, std::optional<std::string> error) {
                                 // An error wins over the flag: with an error text present the
                                 // caller gets a failure, whatever granted says.
                                 answer(slot, std::move(error), granted);
                               });
}

void permission_granted(platform::UserNotifications& center, ReplySlot<bool> slot) {
  // The explicit <bool> lets the plain bool convert to Result<bool>; template deduction would not
  // find that conversion.
  center.get_settings(
      [slot = std::move(slot)](std::int64_t status) { reply_once<bool>(slot, authorization_granted(status)); });
}

void startup_permission_check(platform::UserNotifications& center) {
  // No slot here: nobody waits, and the outcome ends in the log. A status that is already granted
  // returns before a request is made.
  center.get_settings([&center](std::int64_t status) {
    if (authorization_granted(status)) return log_line("macOS notification permission: granted");
    center.request_authorization(authorization_options, [](bool granted, std::optional<std::string> error) {
      if (error) return log_line("macOS notification permission error: " + *error);
      log_line(granted ? "macOS notification permission: granted" : "macOS notification permission: denied");
    });
  });
}

Result<bool> request_permission(platform::Shell& shell, platform::UserNotifications& center) {
  return ask_on_main<bool>(shell, [&center](ReplySlot<bool> slot) { request_authorization(center, std::move(slot)); });
}

Result<bool> permission_granted(platform::Shell& shell, platform::UserNotifications& center) {
  return ask_on_main<bool>(shell, [&center](ReplySlot<bool> slot) { permission_granted(center, std::move(slot)); });
}

Status show_notification(platform::Shell& shell, platform::UserNotifications& center, std::string title,
                         std::string body) {
  // Mutable, so that the texts can be moved on instead of copied; the job runs once.
  return ask_on_main<void>(shell,
                           [&center, title = std::move(title), body = std::move(body)](ReplySlot<void> slot) mutable {
                             deliver_after_permission(center, std::move(slot), std::move(title), std::move(body));
                           });
}

}  // namespace veltro::notifications::bundled
