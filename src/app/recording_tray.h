#pragma once
// The application's own tray item while a recording runs, so that the recording stays in reach with the
// window hidden or the page gone: the recording's state and the time recorded, and a menu with "Show
// Veltro", "Pause" or "Resume" and "Stop and save", which call the recording commands' rows as the
// page does. It comes with the recording's start and goes with its end, whoever ends it.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_table.h"
#include "audio/recorder.h"
#include "platform/shell.h"
#include "platform/tray.h"

namespace veltro::app {

// The time recorded so far: the running time since the start, pauses not counted.
class RecordedTime {
 public:
  using Clock = std::chrono::steady_clock;

  void start(Clock::time_point now);
  void pause(Clock::time_point now);   // while paused: no change
  void resume(Clock::time_point now);  // while running: no change
  std::chrono::seconds elapsed(Clock::time_point now) const;

 private:
  Clock::duration before_{};  // recorded up to the last pause
  std::optional<Clock::time_point> running_since_;
};

// "0:05", "12:34", "1:02:03": minutes and seconds, hours once there are any.
std::string elapsed_text(std::chrono::seconds elapsed);

// The ids of the item's menu.
namespace recording_tray_ids {
inline constexpr std::string_view show = "show";
inline constexpr std::string_view pause = "pause";
inline constexpr std::string_view resume = "resume";
inline constexpr std::string_view stop = "stop";
}  // namespace recording_tray_ids

// What the item shows for a recording, paused or not, with `elapsed` recorded.
platform::TrayItemState recording_tray_state(bool paused, std::chrono::seconds elapsed);

class RecordingTray {
 public:
  struct Options {
    std::function<RecordedTime::Clock::time_point()> now = RecordedTime::Clock::now;  // what the time is read from
  };

  // Main thread. Follows the recorder from now on. `show_window` presents the main window; every
  // argument outlives this object.
  RecordingTray(platform::Shell& shell, platform::Tray& tray, CommandTable& commands, const audio::Recorder& recorder,
                std::function<void()> show_window, Options options);
  RecordingTray(platform::Shell& shell, platform::Tray& tray, CommandTable& commands, const audio::Recorder& recorder,
                std::function<void()> show_window)
      : RecordingTray(shell, tray, commands, recorder, std::move(show_window), Options{}) {}
  // Main thread. Stops following the recorder; the item goes.
  ~RecordingTray();

  RecordingTray(const RecordingTray&) = delete;
  RecordingTray& operator=(const RecordingTray&) = delete;

 private:
  class Item;
  const audio::Recorder& recorder_;
  std::shared_ptr<Item> item_;
};

}  // namespace veltro::app
