/*
 * Builds the audio services around one shared SoundServer and gathers that server's facts for
 * diagnostics. The caller gets the same shared pointer as the services do.
 */
#include "linux/audio/linux_audio.h"

#include "linux/audio/sound_server_services.h"

namespace veltro::linux_backend {

LinuxAudio open_sound_server() {
  auto server = std::make_shared<SoundServer>();
  return {make_input(server), make_screen_capture(server), make_device_activity(server), server};
}

// Makes separate queries one after another and gives up at the first that fails, so there are no
// partial facts. Monitors are listed among the sources.
Result<platform::SoundServerFacts> describe_sound_server(SoundServer& server) {
  auto info = server.server_info();
  if (!info) return fail(info.error());
  auto sources = server.sources();
  if (!sources) return fail(sources.error());
  auto sinks = server.sink_names();
  if (!sinks) return fail(sinks.error());
  platform::SoundServerFacts facts{info->name,        info->version,         {},
                                   std::move(*sinks), info->defaults.source, info->defaults.sink};
  for (const SourceSnapshot& source : *sources) facts.sources.push_back(source.name);
  return facts;
}

}  // namespace veltro::linux_backend
