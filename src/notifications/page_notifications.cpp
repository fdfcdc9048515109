/*
 * Carries out the page's notification requests: it checks them, shows them now or holds them until
 * their time, and sends clicks and button presses back as page events. show settles a request into
 * a Notice, which goes either to the service at once or into schedule_, where a single timer wakes
 * deliver_due. Notices the service accepted are kept in active_, which chosen, closed and remove
 * search. Responses and handlers of scheduled deliveries are posted to the main thread before they
 * touch this state.
 */
#include "notifications/page_notifications.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "base/json_out.h"
#include "base/log.h"
#include "notifications/bundled.h"
#include "notifications/main_thread_bridge.h"

namespace veltro::notifications {

namespace {

// The page's ids live apart from the application's own notifications (reminders).
constexpr std::string_view identifier_prefix = "page:";
constexpr std::size_t max_id = 200;
// The window a click brings forward.
constexpr std::string_view main_window = "main";

// Gives an iterator, or end when the id is absent, so callers can overwrite an entry in place.
template <class T, class Id>
auto find_id(std::vector<T>& items, const Id& id) {
  return std::ranges::find(items, id, &T::id);
}

// `what` names the thing with its article: "a notification action".
Status check_id(std::string_view id, std::string_view what) {
  if (id.empty()) return fail(std::string(what) + " needs an id");
  if (id.size() > max_id) return fail(std::string(what) + "'s id holds at most 200 bytes");
  return {};
}

Status check_action_type(const ActionType& type) {
  if (auto id = check_id(type.id, "a notification action type"); !id) return id;
  if (type.actions.size() > max_actions) return fail("an action type holds at most 8 actions");
  // The views point into the type's own action ids, so the type must not change while the set is
  // in use.
  std::set<std::string_view> seen;
  for (const auto& action : type.actions) {
    if (auto id = check_id(action.id, "a notification action"); !id) return id;
    // The service reports a click on the notification itself under this id, and chosen could not
    // tell a button of that name from it.
    if (action.id == platform::default_action)
      return fail("the action id `default` is kept for a click on the notification");
    if (action.title.empty()) return fail("the action " + action.id + " needs a title");
    if (!seen.insert(action.id).second) return fail("the action type " + type.id + " names " + action.id + " twice");
  }
  return {};
}

}  // namespace

PageNotifications::PageNotifications(platform::Shell& shell, platform::UserNotifications& center,
                                     Result<std::filesystem::path> channels_file, Clock now)
    : shell_(shell), center_(center), channels_file_(std::move(channels_file)), now_(std::move(now)) {
  // A missing path is not fatal: the list starts empty and the stored error surfaces when a
  // channel is saved.
  if (channels_file_) channels_ = load_channels(*channels_file_);
  // Comes last, so that responses arrive with the channels already loaded.
  center_.set_responses(this);
}

PageNotifications::~PageNotifications() {
  // Responses are detached first; then the timer goes, since its callback holds a bare this.
  center_.set_responses(nullptr);
  if (timer_) shell_.cancel_timer(*timer_);
}

Result<bool> PageNotifications::is_permission_granted() const { return bundled::permission_granted(shell_, center_); }

Result<std::string> PageNotifications::request_permission() const {
  auto granted = bundled::request_permission(shell_, center_);
  if (!granted) return fail(granted.error());
  return std::string(*granted ? "granted" : "denied");
}

// A time of 1.5 seconds after the epoch gives "notification-1500". The request skips active_, so a
// click on it finds no notice and sends no event.
Status PageNotifications::notify(std::string title, std::string body) const {
  return add_request({"notification-" + std::to_string(epoch_millis(now_())), std::move(title), std::move(body)});
}

// Resolves the channel and action type into plain request fields, so id "7" goes out as "page:7".
// The values are copied now: changing or removing the channel later does not affect a notice
// already scheduled.
Result<Notice> PageNotifications::settle(NoticeRequest request) const {
  if (auto id = check_id(request.id, "a notification"); !id) return fail(id.error());
  Notice notice{std::move(request), {}};
  platform::NotificationRequest& shown = notice.request;
  shown.identifier = std::string(identifier_prefix) + notice.id;
  shown.title = notice.title;
  shown.body = notice.body;
  shown.clickable = true;
  if (notice.channel) {
    auto channel = std::ranges::find(channels_, *notice.channel, &Channel::id);
    if (channel == channels_.end()) return fail("unknown notification channel: " + *notice.channel);
    shown.urgency = urgency_of(channel->importance);
    shown.silent = !channel->sound;
  }
  if (notice.action_type) {
    auto type = std::ranges::find(action_types_, *notice.action_type, &ActionType::id);
    if (type == action_types_.end()) return fail("unknown notification action type: " + *notice.action_type);
    shown.actions = type->actions;
  }
  return notice;
}

Status PageNotifications::show(NoticeRequest request) {
  auto notice = settle(std::move(request));
  if (!notice) return fail(notice.error());
  // A time equal to now or already past counts as due and is shown at once.
  if (notice->at && *notice->at > now_()) {
    Status kept = schedule_.add(std::move(*notice));
    // The new notice may be due before the one the timer is waiting for.
    arm_timer();
    return kept;
  }
  // Shown now, it replaces a pending one with its id too.
  if (schedule_.cancel(notice->id)) arm_timer();
  return deliver_now(std::move(*notice));
}

Status PageNotifications::add_request(platform::NotificationRequest request) const {
  return ask_on_main<void>(shell_, [&center = center_, request = std::move(request)](ReplySlot<void> slot) mutable {
    center.add_request(std::move(request),
                       [slot = std::move(slot)](std::optional<std::string> error) { answer(slot, std::move(error)); });
  });
}

Status PageNotifications::deliver_now(Notice notice) {
  // The request is copied because the notice, with its request, is kept afterwards for responses
  // and removal. A failed delivery leaves active_ as it was.
  Status shown = add_request(notice.request);
  if (shown) remember_active(std::move(notice));
  return shown;
}

// Unlike deliver_now, this does not wait for the service: results come back through the handlers,
// and a failure ends in the log because no caller is left to receive it.
void PageNotifications::deliver_due() {
  for (Notice& notice : schedule_.take_due(now_())) {
    // Copied before the notice moves into the handler, which needs it whole for remember_active.
    auto request = notice.request;
    // The handler may outlive this object: it holds only the shell and the weak self.
    center_.add_request(std::move(request), [&shell = shell_, self = std::weak_ptr<PageNotifications*>(self_),
                                             notice = std::move(notice)](std::optional<std::string> error) mutable {
      post_to_main(shell, std::move(self),
                   [notice = std::move(notice), error = std::move(error)](PageNotifications& page) mutable {
                     if (error) return log_line("notification " + notice.id + " could not be shown: " + *error);
                     page.remember_active(std::move(notice));
                   });
    });
  }
  // Sets the timer for what is still pending.
  arm_timer();
}

void PageNotifications::remember_active(Notice notice) {
  // Keeps one entry per id: showing an id again overwrites the old notice, so responses use the
  // newest owner and action type.
  if (auto known = find_id(active_, notice.id); known != active_.end())
    *known = std::move(notice);
  else
    active_.push_back(std::move(notice));
}

// Replaces the running timer with one for the current schedule; without a wait from the schedule
// no timer is left. Call it after each change to schedule_.
void PageNotifications::arm_timer() {
  if (timer_) shell_.cancel_timer(*timer_);
  timer_.reset();
  if (auto wait = schedule_.wait(now_())) {
    timer_ = shell_.start_timer(*wait, [this] {
      // The timer has already fired, so its handle is dropped before deliver_due reaches
      // arm_timer, which would otherwise cancel it.
      timer_.reset();
      deliver_due();
    });
  }
}

void PageNotifications::cancel(const std::vector<std::string>& ids) {
  bool changed = false;
  // The cancel call stands left of the ||, so it runs for each id; the other way round, the first
  // hit would skip the rest.
  for (const auto& id : ids) changed = schedule_.cancel(id) || changed;
  if (changed) arm_timer();
}

// Takes shown notices away; pending ones are the business of cancel. Ids not in active_ are
// ignored, and if none match, the call succeeds without asking the service.
Status PageNotifications::remove(const std::vector<std::string>& ids) {
  std::vector<std::string> identifiers;
  for (const Notice& notice : active_)
    if (std::ranges::find(ids, notice.id) != ids.end()) identifiers.push_back(notice.request.identifier);
  if (identifiers.empty()) return {};
  Status removed = ask_on_main<void>(shell_, [&center = center_, identifiers](ReplySlot<void> slot) mutable {
    center.remove_delivered(std::move(identifiers), [slot = std::move(slot)](std::optional<std::string> error) {
      answer(slot, std::move(error));
    });
  });
  // Forgotten only after the service agreed, so after a failure the notices still on screen keep
  // answering clicks.
  if (removed)
    std::erase_if(active_, [&](const Notice& notice) { return std::ranges::find(ids, notice.id) != ids.end(); });
  return removed;
}

// Writes the file first and changes memory second, so a failed save leaves channels_ matching what
// was stored before.
Status PageNotifications::store_channels(std::vector<Channel> channels) {
  if (!channels_file_) return fail(channels_file_.error());
  if (auto saved = save_channels(*channels_file_, channels); !saved) return saved;
  channels_ = std::move(channels);
  return {};
}

Status PageNotifications::create_channel(Channel channel) {
  if (auto checked = check_channel(channel); !checked) return checked;
  auto channels = channels_;
  // Replacing a known channel adds nothing to the count, so it works even with a full list; only a
  // new id can hit the limit.
  if (auto known = find_id(channels, channel.id); known != channels.end())
    *known = std::move(channel);
  else if (channels.size() >= max_channels)
    return fail("too many notification channels (at most 64)");
  else
    channels.push_back(std::move(channel));
  return store_channels(std::move(channels));
}

Status PageNotifications::remove_channel(std::string_view id) {
  auto channels = channels_;
  if (std::erase_if(channels, [id](const Channel& channel) { return channel.id == id; }) == 0)
    return fail("unknown notification channel: " + std::string(id));
  return store_channels(std::move(channels));
}

// Works on a copy, so one bad type leaves the registered ones untouched. Types with a known id are
// replaced, also when the id comes twice in the same call.
Status PageNotifications::register_action_types(std::vector<ActionType> types) {
  auto registered = action_types_;
  for (ActionType& type : types) {
    if (auto checked = check_action_type(type); !checked) return checked;
    if (auto known = find_id(registered, type.id); known != registered.end())
      *known = std::move(type);
    else
      registered.push_back(std::move(type));
  }
  // Checked on the merged list, so replacements do not count twice: 63 known types plus two new
  // ones make 65 and are refused.
  if (registered.size() > max_action_types) return fail("too many notification action types (at most 64)");
  action_types_ = std::move(registered);
  return {};
}

void PageNotifications::post_to_main(platform::Shell& shell, std::weak_ptr<PageNotifications*> self,
                                     std::move_only_function<void(PageNotifications&)> work) {
  (void)shell.run_on_main_thread([self = std::move(self), work = std::move(work)]() mutable {
    // The lock fails once the object and its self_ are gone, and the work is dropped. It holds the
    // shared pointer cell, not the object itself, so destruction has to happen on the main thread
    // as well.
    if (auto alive = self.lock()) work(**alive);
  });
}

void PageNotifications::on_main(std::move_only_function<void(PageNotifications&)> work) {
  post_to_main(shell_, self_, std::move(work));
}

// Both strings are copied into the job because the references may end with this call.
void PageNotifications::chosen(const std::string& identifier, const std::string& action) {
  on_main([identifier, action](PageNotifications& self) {
    auto notice = std::ranges::find(self.active_, identifier, [](const Notice& n) { return n.request.identifier; });
    if (notice == self.active_.end()) return;  // not one of the page's, or removed meanwhile
    if (action == platform::default_action) {
      // A missing window is skipped; the click event still goes to the document that owns the
      // notice.
      if (auto window = self.shell_.window(main_window)) window->bring_forward();
      return self.shell_.emit_to_document(notice->owner, click_event, json::object({{"id", json::text(notice->id)}}));
    }
    // A button press sends its event without raising the window; actionTypeId is null for a notice
    // without an action type.
    self.shell_.emit_to_document(
        notice->owner, action_event,
        json::object({{"id", json::text(notice->id)},
                      {"actionTypeId", notice->action_type ? json::text(*notice->action_type) : nullptr},
                      {"actionId", json::text(action)}}));
  });
}

void PageNotifications::closed(const std::string& identifier) {
  on_main([identifier](PageNotifications& self) {
    // An identifier with no entry, such as one that remove has already dropped, changes nothing.
    std::erase_if(self.active_, [&](const Notice& notice) { return notice.request.identifier == identifier; });
  });
}

}  // namespace veltro::notifications
