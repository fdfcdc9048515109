/*
 * Keeps one client connection to the sound server and turns its asynchronous queries into blocking
 * calls. A query takes the lock, gets a ready context, starts an operation and sleeps in finish;
 * the callback on the event thread fills an answer on the caller's stack and signals. Lists go
 * through run_list and on_item, with the snapshot overloads copying each item, while server_info
 * and sink_monitor have callbacks of their own. context_ is guarded by the loop's lock, and a
 * connection that is no longer ready is replaced at the next query.
 */
#include "linux/audio/sound_server.h"

#include <utility>

#include "base/c_boundary.h"
#include "base/fatal.h"

namespace veltro::linux_backend {
namespace {

// Copies everything, because the library's info and its strings last only as long as the callback.
// A missing text becomes an empty string.
SourceSnapshot snapshot(pa_context*, const pa_source_info& info) {
  return {info.index,
          info.name ? info.name : "",
          info.description ? info.description : "",
          info.monitor_of_sink != PA_INVALID_INDEX,
          info.sample_spec,
          info.channel_map};
}

std::string snapshot(pa_context*, const pa_sink_info& info) { return info.name ? info.name : ""; }

SourceOutputSnapshot snapshot(pa_context* context, const pa_source_output_info& info) {
  // Tests for an invalid index first, so that a stream without a client is not taken for ours if
  // the context's own index is invalid too.
  const bool ours = info.client != PA_INVALID_INDEX && info.client == pa_context_get_index(context);
  return {info.source, info.corked != 0, ours};
}

// The state of one list query. `done` tells a list that reached its end from an operation
// cancelled halfway; `eol` is 0 until the end or a failure, and negative after a failure.
template <class T>
struct Collected {
  SoundServer* server;
  std::vector<T> items;
  bool done = false;
  int eol = 0;
};

// Event thread. Collects one listed item, or ends the list (eol < 0: the query failed). An item that
// cannot be kept (no memory) fails the list rather than unwinding through the sound-server library.
template <class T, class Info>
void on_item(pa_context* context, const Info* info, int eol, void* userdata) noexcept {
  auto* collected = static_cast<Collected<T>*>(userdata);
  if (eol != 0) {
    collected->done = true;
    // Keeps an earlier failure: if an item could not be stored, eol is already -1, and the closing
    // marker of 1 must not turn that into success.
    if (collected->eol == 0) collected->eol = eol;
    collected->server->signal();
    return;
  }
  const bool kept = at_c_boundary(false, [&] {
    if (info) collected->items.push_back(snapshot(context, *info));
    return true;
  });
  if (!kept) collected->eol = -1;
}

// `start` gets the context and the address of `collected`, and must start a query that has on_item
// as its callback. It may capture the caller's locals by reference, as it is called before this
// function returns.
template <class T, class Start>
Result<std::vector<T>> run_list(SoundServer& server, Start start) {
  SoundServer::Lock lock(server);
  auto context = server.context(lock);
  if (!context) return fail(context.error());
  Collected<T> collected{&server, {}};
  // Three ways to fail: the operation did not start, it was cancelled before the list ended, or
  // the server or an item reported an error. A partial list is never returned.
  if (!server.finish(lock, start(*context, &collected)) || !collected.done || collected.eol < 0)
    return fail(server.last_error(lock));
  return std::move(collected.items);
}

// For queries by name or index, which list one item at most. run_list has released its lock by
// now, so reading the error text takes it again.
template <class T>
Result<T> single(Result<std::vector<T>> listed, SoundServer& server) {
  if (!listed) return fail(listed.error());
  if (listed->empty()) {
    SoundServer::Lock lock(server);
    return fail(server.last_error(lock));
  }
  return std::move(listed->front());
}

}  // namespace

// Only the thread starts here; context_ stays null until the first query connects.
SoundServer::SoundServer() : loop_(pa_threaded_mainloop_new()) {
  if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) fatal_stop("could not start the sound server client thread");
  pa_threaded_mainloop_set_name(loop_, "veltro-sound");
}

SoundServer::~SoundServer() {
  {
    // The inner block releases the lock before the loop is stopped: stopping waits for the event
    // thread, which needs that lock to finish, so holding it would deadlock. It also ends the
    // lock's use of loop_ before the loop is freed.
    Lock lock(*this);
    drop_context(lock);
  }
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

// The pointer is for use under the same lock: once the connection is lost, a later call drops this
// context and creates another, since a failed one cannot be connected again.
Result<pa_context*> SoundServer::context(const Lock& lock) {
  if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return context_;
  drop_context(lock);
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Veltro");
  if (!context_) return fail("could not create a sound server client");
  // Set before connecting, because the waiting loop below wakes up only through this signal.
  pa_context_set_state_callback(
      context_, [](pa_context*, void* self) noexcept { static_cast<SoundServer*>(self)->signal(); }, this);
  // NULL server: PULSE_SERVER, else the user's runtime socket.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    // Read before the context is dropped; afterwards last_error would say "connection refused"
    // whatever the cause.
    std::string error = last_error(lock);
    drop_context(lock);
    return fail(error);
  }
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) return context_;
    if (!PA_CONTEXT_IS_GOOD(state)) {
      std::string error = last_error(lock);
      drop_context(lock);
      return fail(error);
    }
    wait(lock);
  }
}

void SoundServer::drop_context(const Lock&) {
  if (!context_) return;
  // Cleared first, since disconnecting changes the state and would call it again.
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
}

// Takes over the operation's reference. True means only that it is no longer running: a cancelled
// operation counts as finished too, so callers also check what their callback left behind.
bool SoundServer::finish(const Lock& lock, pa_operation* operation) {
  if (!operation) return false;
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) wait(lock);
  pa_operation_unref(operation);
  return true;
}

// Releases the lock while asleep and holds it again on return, so whatever was read before has to
// be checked again.
void SoundServer::wait(const Lock&) { pa_threaded_mainloop_wait(loop_); }

// The 0 means that the event thread does not wait for the woken thread to respond.
void SoundServer::signal() { pa_threaded_mainloop_signal(loop_, 0); }

// Without a context there is no error to read, so the text for a refused connection stands in.
std::string SoundServer::last_error(const Lock&) {
  return pa_strerror(context_ ? pa_context_errno(context_) : PA_ERR_CONNECTIONREFUSED);
}

bool SoundServer::in_event_thread() const { return pa_threaded_mainloop_in_thread(loop_) != 0; }

Result<std::vector<SourceSnapshot>> SoundServer::sources() {
  return run_list<SourceSnapshot>(*this, [](pa_context* context, void* collected) {
    return pa_context_get_source_info_list(context, on_item<SourceSnapshot, pa_source_info>, collected);
  });
}

Result<SourceSnapshot> SoundServer::source_by_name(const std::string& name) {
  return single(run_list<SourceSnapshot>(*this,
                                         [&](pa_context* context, void* collected) {
                                           return pa_context_get_source_info_by_name(
                                               context, name.c_str(), on_item<SourceSnapshot, pa_source_info>,
                                               collected);
                                         }),
                *this);
}

Result<SourceSnapshot> SoundServer::source_by_index(std::uint32_t index) {
  return single(run_list<SourceSnapshot>(*this,
                                         [&](pa_context* context, void* collected) {
                                           return pa_context_get_source_info_by_index(
                                               context, index, on_item<SourceSnapshot, pa_source_info>, collected);
                                         }),
                *this);
}

Result<std::vector<SourceOutputSnapshot>> SoundServer::source_outputs() {
  return run_list<SourceOutputSnapshot>(*this, [](pa_context* context, void* collected) {
    return pa_context_get_source_output_info_list(context, on_item<SourceOutputSnapshot, pa_source_output_info>,
                                                  collected);
  });
}

Result<std::vector<std::string>> SoundServer::sink_names() {
  return run_list<std::string>(*this, [](pa_context* context, void* collected) {
    return pa_context_get_sink_info_list(context, on_item<std::string, pa_sink_info>, collected);
  });
}

Result<ServerInfo> SoundServer::server_info() {
  struct Answer {
    SoundServer* server;
    std::optional<ServerInfo> info;
  } answer{this, std::nullopt};
  Lock lock(*this);
  auto context = this->context(lock);
  if (!context) return fail(context.error());
  auto on_info = [](pa_context*, const pa_server_info* info, void* userdata) noexcept {
    auto* answer = static_cast<Answer*>(userdata);
    auto text = [](const char* value) { return std::string(value ? value : ""); };
    // No memory for the texts: no answer, as for a failed query.
    if (info)
      at_c_boundary([&] {
        // Null texts become empty strings, which is how a missing default source or sink shows in
        // ServerDefaults.
        answer->info = ServerInfo{text(info->server_name),
                                  text(info->server_version),
                                  {text(info->default_source_name), text(info->default_sink_name)}};
      });
    // Signals even when there is no info, or the caller would sleep on after a failed query.
    answer->server->signal();
  };
  if (!finish(lock, pa_context_get_server_info(*context, on_info, &answer)) || !answer.info)
    return fail(last_error(lock));
  return std::move(*answer.info);
}

// A sink that exists brings two calls of on_info, one with the item and eol 0, then one with a
// positive eol. An unknown name brings a negative eol alone.
Result<std::optional<std::string>> SoundServer::sink_monitor(const std::string& sink) {
  struct Answer {
    SoundServer* server;
    std::optional<std::string> monitor;
    int eol = 0;
    bool failed = false;  // a name could not be kept
  } answer{this, std::nullopt};
  Lock lock(*this);
  auto context = this->context(lock);
  if (!context) return fail(context.error());
  auto on_info = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) noexcept {
    auto* answer = static_cast<Answer*>(userdata);
    // No memory for the name: the query fails.
    const bool kept = at_c_boundary(false, [&] {
      if (info && info->monitor_source_name) answer->monitor = info->monitor_source_name;
      return true;
    });
    if (!kept) answer->failed = true;
    if (eol == 0) return;
    answer->eol = eol;
    answer->server->signal();
  };
  if (!finish(lock, pa_context_get_sink_info_by_name(*context, sink.c_str(), on_info, &answer)) || answer.failed)
    return fail(last_error(lock));
  // An eol still at 0 means the query was cut off before its end. A negative one is an error
  // unless the server said there is no such entity; then `monitor` is still empty and is returned
  // as a valid answer.
  if (answer.eol == 0 || (answer.eol < 0 && pa_context_errno(*context) != PA_ERR_NOENTITY))
    return fail(last_error(lock));
  return std::move(answer.monitor);
}

}  // namespace veltro::linux_backend
