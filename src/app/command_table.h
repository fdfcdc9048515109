#pragma once
// The page commands: exact names, argument decoding, and one answer per call.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/command_args.h"
#include "audio/recorder.h"
#include "base/result.h"
#include "notifications/notifications.h"
#include "platform/audio_input.h"
#include "platform/device_activity.h"
#include "platform/shell.h"

namespace veltro::app {

// JSON text of the value, or the error text the page's call fails with.
using Answer = Result<std::string>;
using Reply = std::move_only_function<void(Answer)>;

// What the commands borrow; everything outlives the table.
struct CommandContext {
  platform::Shell& shell;
  audio::AppRecorder& recorder;
  platform::AudioInput& audio_input;
  notifications::Notifications& notifications;
  platform::DeviceActivity& device_activity;
};

struct Command {
  std::string_view name;
  // Main thread. Answers through `reply` exactly once: before returning (sync) or from a task (async).
  void (*run)(CommandContext& context, CommandArgs args, Reply reply);
};

// Each area contributes its rows.
std::span<const Command> audio_commands();
std::span<const Command> call_detection_commands();
std::span<const Command> notification_commands();
std::span<const Command> upload_commands();

class CommandTable {
 public:
  explicit CommandTable(CommandContext context);

  // Main thread. False, without answering, for a name outside the table (matched byte for byte).
  bool handle(std::string_view name, std::string_view args_json, Reply reply);

 private:
  CommandContext context_;
};

}  // namespace veltro::app
