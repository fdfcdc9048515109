#include "app/recording_tray.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "base/log.h"
#include "shell/tray_icons.h"

namespace veltro::app {

namespace {

// Queues `tick` to the main thread about every `interval`, from a thread of its own, until destroyed
// (a tick already queued may still run). The shell has no timers; a thread that sleeps is one.
class Ticker {
 public:
  Ticker(platform::Shell& shell, std::chrono::milliseconds interval, std::function<void()> tick)
      : thread_([&shell, interval, tick = std::move(tick)](std::stop_token stop) {
          std::mutex lock;
          std::condition_variable stopping;
          std::stop_callback wake(stop, [&] {
            std::lock_guard guard(lock);
            stopping.notify_one();
          });
          std::unique_lock guard(lock);
          while (!stopping.wait_for(guard, interval, [&] { return stop.stop_requested(); }))
            if (!shell.run_on_main_thread(tick)) return;
        }) {}

 private:
  std::jthread thread_;
};

platform::TrayIcon icon(std::string_view name) {
  const auto pixels = shell::bundled_icon(name);
  return {pixels->width, pixels->height, shell::argb32_big_endian(pixels->rgba)};
}

shell::MenuItem choice(std::string_view id, std::string text) {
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
  auto two_digits = [](long long value) { return (value < 10 ? "0" : "") + std::to_string(value); };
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
        ticker_.emplace(shell_, options_.tick, [weak = weak_from_this()] {
          if (auto item = weak.lock()) item->tick();
        });
        return;
      case audio::SessionChange::paused: time_.pause(now); break;
      case audio::SessionChange::resumed: time_.resume(now); break;
      case audio::SessionChange::stopped:
        ticker_.reset();
        tray_item_.reset();
        return;
    }
    paused_ = change == audio::SessionChange::paused;
    if (tray_item_) tray_item_->update(state());
  }

 private:
  // Only what a host shows is kept up to date.
  void tick() {
    if (tray_item_ && tray_item_->shown()) tray_item_->update(state());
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
  std::optional<Ticker> ticker_;                   // while the item is there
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
