#include "app/recording_tray.h"

#include <algorithm>
#include <utility>

#include "base/log.h"
#include "shell/tray_icons.h"

namespace veltro::app {

namespace {

// How often the time shown moves on.
constexpr std::chrono::seconds tick_interval{1};

platform::TrayIcon icon(std::string_view name) {
  const auto pixels = shell::bundled_icon(name);
  return {pixels->width, pixels->height, shell::argb32_big_endian(pixels->rgba)};
}

platform::MenuItem choice(std::string_view id, std::string text) {
  return {.id = std::string(id), .text = std::move(text)};
}

}  // namespace

void RecordedTime::start(Clock::time_point now) {
  before_ = {};
  running_since_ = now;
}

void RecordedTime::pause(Clock::time_point now) {
  if (!running_since_) return;
  before_ += now - *running_since_;
  running_since_.reset();
}

void RecordedTime::resume(Clock::time_point now) {
  if (!running_since_) running_since_ = now;
}

std::chrono::seconds RecordedTime::elapsed(Clock::time_point now) const {
  const Clock::duration running = running_since_ ? now - *running_since_ : Clock::duration{};
  return std::chrono::floor<std::chrono::seconds>(before_ + running);
}

std::string elapsed_text(std::chrono::seconds elapsed) {
  const auto total = std::max<long long>(elapsed.count(), 0);
  const auto hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
  auto two_digits = [](long long value) {
    std::string text(value < 10 ? 1 : 0, '0');
    return text.append(std::to_string(value));
  };
  if (hours > 0) return std::to_string(hours) + ":" + two_digits(minutes) + ":" + two_digits(seconds);
  return std::to_string(minutes) + ":" + two_digits(seconds);
}

platform::TrayItemState recording_tray_state(bool paused, std::chrono::seconds elapsed) {
  platform::TrayItemState state;
  state.icon = icon(paused ? "veltro-paused" : "veltro-recording");
  state.title = paused ? "Veltro: recording paused" : "Veltro: recording";
  state.tooltip = elapsed_text(elapsed) + " recorded";
  state.menu.items = {
      choice(recording_tray_ids::show, "Show Veltro"),
      {.separator = true},
      paused ? choice(recording_tray_ids::resume, "Resume") : choice(recording_tray_ids::pause, "Pause"),
      choice(recording_tray_ids::stop, "Stop and save"),
  };
  return state;
}

// The item and the recording's time, on the main thread. Shared with the jobs that the recorder's news
// and the ticks become, which find it gone once the RecordingTray is.
class RecordingTray::Item : public std::enable_shared_from_this<Item> {
 public:
  Item(platform::Shell& shell, platform::Tray& tray, CommandTable& commands, std::function<void()> show_window,
       Options options)
      : shell_(shell),
        tray_(tray),
        commands_(commands),
        show_window_(std::move(show_window)),
        options_(std::move(options)) {}

  void follow(audio::SessionChange change) {
    const auto now = options_.now();
    switch (change) {
      case audio::SessionChange::started:
        time_.start(now);
        paused_ = false;
        // Without a tray host the item waits unseen, for a host that may come, and the tray logs that once.
        tray_item_ = tray_.add(state(), {[this] { show_window_(); }, [this](std::string_view id) { choose(id); }});
        wait_for_tick();
        return;
      case audio::SessionChange::paused: time_.pause(now); break;
      case audio::SessionChange::resumed: time_.resume(now); break;
      case audio::SessionChange::stopped:
        stop_ticking();
        tray_item_.reset();
        return;
    }
    paused_ = change == audio::SessionChange::paused;
    if (tray_item_) tray_item_->update(state());
  }

  ~Item() { stop_ticking(); }

 private:
  void wait_for_tick() {
    stop_ticking();
    tick_ = shell_.start_timer(tick_interval, [weak = weak_from_this()] {
      if (auto item = weak.lock()) item->tick();
    });
  }
  void stop_ticking() {
    if (tick_) shell_.cancel_timer(*std::exchange(tick_, std::nullopt));
  }

  // Only what a host shows is kept up to date; the ticks go on while the item is there, for a host
  // that may come.
  void tick() {
    tick_.reset();
    if (tray_item_ && tray_item_->shown()) tray_item_->update(state());
    wait_for_tick();
  }

  platform::TrayItemState state() const { return recording_tray_state(paused_, time_.elapsed(options_.now())); }

  void choose(std::string_view id) {
    if (id == recording_tray_ids::show) return show_window_();
    if (id == recording_tray_ids::pause) return run("audio_pause_recording");
    if (id == recording_tray_ids::resume) return run("audio_resume_recording");
    if (id == recording_tray_ids::stop) return run("audio_stop_recording");
  }

  // The row the page would call, as the application's own call: no page waits for the answer, so a
  // failure, and where a stop saved the recording, are logged.
  void run(std::string_view command) {
    commands_.handle(command, "{}", {}, [command, stop = command == "audio_stop_recording"](Answer answer) {
      if (!answer) return log_line("tray: " + std::string(command) + ": " + answer.error());
      if (stop) log_line("tray: the recording was saved: " + *answer);
    });
  }

  platform::Shell& shell_;
  platform::Tray& tray_;
  CommandTable& commands_;
  std::function<void()> show_window_;
  Options options_;
  RecordedTime time_;
  bool paused_ = false;
  std::unique_ptr<platform::TrayItem> tray_item_;  // while a recording runs
  std::optional<platform::TimerId> tick_;          // while the item is there
};

RecordingTray::RecordingTray(platform::Shell& shell, platform::Tray& tray, CommandTable& commands,
                             const audio::Recorder& recorder, std::function<void()> show_window, Options options)
    : recorder_(recorder),
      item_(std::make_shared<Item>(shell, tray, commands, std::move(show_window), std::move(options))) {
  // The news goes to the main thread in the order told, to an item that may be gone by then.
  recorder_.listen([&shell, item = std::weak_ptr<Item>(item_)](audio::SessionChange change) {
    (void)shell.run_on_main_thread([item, change] {
      if (auto alive = item.lock()) alive->follow(change);
    });
  });
}

RecordingTray::~RecordingTray() { recorder_.listen({}); }

}  // namespace veltro::app
