// The recording commands, the device list and the capability answer.
#include "app/command_table.h"
#include "audio/recorder.h"
#include "base/json_out.h"
#include "platform/audio_input.h"
#include "recordings/recording_file.h"
#include "recordings/recovery.h"

namespace veltro::app {

namespace {

// A single device whose name cannot be read fails the whole command, because the reply is sent
// once and carries the complete list. The index answered is the position in the list fetched for
// this call, not the device identifier. No devices gives "[]".
void list_input_devices(CommandContext& context, CommandArgs, Reply reply) {
  auto devices = context.audio_input.input_devices();
  if (!devices) return reply(fail(devices.error()));
  std::string out = "[";
  for (std::size_t index = 0; index < devices->size(); ++index) {
    auto name = context.audio_input.device_name((*devices)[index]);
    if (!name) return reply(fail(name.error()));
    if (index) out += ',';
    out += json::object({{"index", index}, {"name", json::text(*name)}});
  }
  reply(out + "]");
}

// Answers a fixed literal that is sent as it stands, so an edit must keep it valid JSON.
void capture_capabilities(CommandContext&, CommandArgs, Reply reply) {
  reply(std::string(R"({"system_audio_supported":true,"platform":"macos"})"));
}

void input_levels(CommandContext& context, CommandArgs, Reply reply) {
  auto levels = context.recorder.levels();
  if (!levels) return reply(fail(levels.error()));
  reply(json::object({{"mic", levels->mic}, {"meeting", levels->meeting}}));
}

// Both arguments are required and decoded before the recorder is touched, so a missing or mistyped
// one is refused without starting anything.
void start_recording(CommandContext& context, CommandArgs args, Reply reply) {
  auto index = args.u64("micDeviceIndex");
  if (!index) return reply(fail(index.error()));
  auto include_system_audio = args.boolean("includeSystemAudio");
  if (!include_system_audio) return reply(fail(include_system_audio.error()));
  reply(null_answer(context.recorder.start(*index, *include_system_audio)));
}

void pause_recording(CommandContext& context, CommandArgs, Reply reply) {
  reply(null_answer(context.recorder.pause()));
}

void resume_recording(CommandContext& context, CommandArgs, Reply reply) {
  reply(null_answer(context.recorder.resume()));
}

void set_mic_muted(CommandContext& context, CommandArgs args, Reply reply) {
  auto muted = args.boolean("muted");
  if (!muted) return reply(fail(muted.error()));
  reply(null_answer(context.recorder.set_mic_muted(*muted)));
}

// The recorder is stopped before the file is written, so a write failure is reported when the
// recording has already ended. The answer is made from the written file's path and size.
void stop_recording(CommandContext& context, CommandArgs, Reply reply) {
  auto wav = context.recorder.stop();
  if (!wav) return reply(fail(wav.error()));
  auto file = recordings::write_recording_file(**wav);
  if (!file) return reply(fail(file.error()));
  reply(json::recording_file(file->path, file->size));
}

// Has no failure branch: each file returned is listed in the same form that stop_recording answers
// with.
void recovered_recordings(CommandContext&, CommandArgs, Reply reply) {
  reply(json::array_of(recordings::recovered_recordings(), [](const recordings::RecordingFile& file) {
    return json::recording_file(file.path, file.size);
  }));
}

// Handlers are reached by these exact names. No row sets needs_window or script, so a caller
// without a window is served and page_namespaces() leaves these rows out.
constexpr Command rows[] = {
    {"audio_list_input_devices", permission_id::live_recording, list_input_devices},
    {"audio_capture_capabilities", permission_id::live_recording, capture_capabilities},
    {"audio_input_levels", permission_id::live_recording, input_levels},
    {"audio_start_recording", permission_id::live_recording, start_recording},
    {"audio_pause_recording", permission_id::live_recording, pause_recording},
    {"audio_resume_recording", permission_id::live_recording, resume_recording},
    {"audio_set_mic_muted", permission_id::live_recording, set_mic_muted},
    {"audio_stop_recording", permission_id::live_recording, stop_recording},
    {"audio_recovered_recordings", permission_id::live_recording, recovered_recordings},
};

}  // namespace

// The span views an array with static storage, so it stays valid for the whole run.
std::span<const Command> audio_commands() { return rows; }

}  // namespace veltro::app
