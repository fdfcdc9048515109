// The call-detection command: a snapshot that never fails and never asks the audio host thread.
#include "app/call_detection.h"
#include "app/command_table.h"
#include "audio/recorder.h"
#include "base/json_out.h"

namespace veltro::app {
namespace {

void call_detection_snapshot(CommandContext& context, CommandArgs, Reply reply) {
  const CallDetectionSnapshot snapshot =
      take_call_detection_snapshot(context.device_activity, context.recorder.is_recording());
  reply(json::object({{"mic_in_use", snapshot.mic_in_use}, {"is_recording", snapshot.is_recording}}));
}

constexpr Command rows[] = {
    {"call_detection_snapshot", permission_id::call_detection, call_detection_snapshot},
};

}  // namespace

std::span<const Command> call_detection_commands() { return rows; }

}  // namespace veltro::app
