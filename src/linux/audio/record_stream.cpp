/*
 * Records from one source over the shared sound-server connection. connect creates the stream and
 * waits until it is ready; from then on the event thread runs on_read, which passes each fragment
 * through deliver to on_data, and on_state, which reports a later failure. Both threads use
 * stream_ and the flags, guarded by the loop's lock, which the library also holds while it runs
 * callbacks. Destruction removes the callbacks under that lock before it lets go of the stream.
 */
#include "linux/audio/record_stream.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "base/c_boundary.h"

namespace veltro::linux_backend {
namespace {

// About 20 ms per delivery; the server's default would hand over 2-second chunks.
constexpr pa_usec_t fragment_usec = 20'000;

}  // namespace

RecordStream::RecordStream(std::shared_ptr<SoundServer> server, RecordCallbacks callbacks)
    : server_(std::move(server)), callbacks_(std::move(callbacks)) {}

Result<std::unique_ptr<RecordStream>> RecordStream::connect(const std::shared_ptr<SoundServer>& server,
                                                            const RecordRequest& request, RecordCallbacks callbacks) {
  // Declared before the lock, so an early return releases the lock first and the destructor then
  // takes it for itself. The callbacks get the raw pointer, which stays the same when the
  // unique_ptr is moved to the caller.
  std::unique_ptr<RecordStream> self(new RecordStream(server, std::move(callbacks)));
  SoundServer::Lock lock(*server);
  auto context = server->context(lock);
  if (!context) return fail(context.error());
  self->stream_ = pa_stream_new(*context, "Veltro recording", &request.spec, &request.map);
  if (!self->stream_) return fail(server->last_error(lock));
  pa_stream_set_state_callback(self->stream_, on_state, self.get());
  pa_stream_set_read_callback(self->stream_, on_read, self.get());

  pa_buffer_attr attributes;
  // The value -1 leaves a field to the server; for recording, the fragment size is the one that
  // matters here. At 48 kHz stereo float, 20 ms would be 960 frames of 8 bytes, or 7680 bytes.
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = static_cast<std::uint32_t>(-1);
  attributes.prebuf = static_cast<std::uint32_t>(-1);
  attributes.minreq = static_cast<std::uint32_t>(-1);
  attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(fragment_usec, &request.spec));
  // DONT_MOVE: a lost device fails the stream instead of silently moving it to another source.
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                              (request.start_corked ? PA_STREAM_START_CORKED : 0));
  if (pa_stream_connect_record(self->stream_, request.source.c_str(), &attributes, flags) < 0) {
    // Copied before detach, because disconnecting can itself change the context's last error.
    std::string error = server->last_error(lock);
    self->detach(lock);
    return fail(error);
  }
  // A signal wakes every waiter whatever it was sent for, so the state is read again after each
  // wake. The lock is released only inside wait, so no change slips by between the test and the
  // sleep.
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(self->stream_);
    if (state == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(state)) {
      std::string error = server->last_error(lock);
      self->detach(lock);
      return fail(error);
    }
    server->wait(lock);
  }
  // Splits the reporting of failures: until here connect returns them, afterwards on_state passes
  // them to on_failed.
  self->ready_ = true;
  return self;
}

RecordStream::~RecordStream() {
  SoundServer::Lock lock(*server_);
  detach(lock);
}

void RecordStream::detach(const SoundServer::Lock&) {
  if (!stream_) return;
  // Callbacks only run under the loop's lock, which is held here: none runs after this.
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  // Makes a second detach harmless, as when the destructor follows a connect that failed and has
  // already detached.
  stream_ = nullptr;
}

// The answer lives on this stack frame, which is sound because finish returns only when the
// operation is over. If the connection drops, the operation ends without on_done, success stays
// false and the call fails.
Status RecordStream::uncork() {
  struct Answer {
    SoundServer* server;
    bool success = false;
  } answer{server_.get()};
  SoundServer::Lock lock(*server_);
  auto on_done = [](pa_stream*, int success, void* userdata) noexcept {
    auto* answer = static_cast<Answer*>(userdata);
    answer->success = success != 0;
    answer->server->signal();
  };
  if (!server_->finish(lock, pa_stream_cork(stream_, 0, on_done, &answer)) || !answer.success)
    return fail(server_->last_error(lock));
  return {};
}

void RecordStream::on_state(pa_stream* stream, void* userdata) noexcept {
  auto* self = static_cast<RecordStream*>(userdata);
  // Signals on every change, before any early return, since connect sleeps until the state
  // changes.
  self->server_->signal();
  if (!self->ready_ || self->failure_reported_ || PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) return;
  // Set before the callback runs, so that not even a callback that throws is called twice.
  self->failure_reported_ = true;
  const int error = pa_context_errno(pa_stream_get_context(stream));
  // Without memory for the text the failure goes untold.
  at_c_boundary([&] {
    if (error == PA_ERR_KILLED)
      self->callbacks_.on_failed("the recording device is no longer available");
    else
      self->callbacks_.on_failed(std::string("sound server stream failed: ") + pa_strerror(error));
  });
}

void RecordStream::on_read(pa_stream* stream, std::size_t, void* userdata) noexcept {
  auto* self = static_cast<RecordStream*>(userdata);
  // Empties the buffer: zero bytes means nothing is left, while a hole has a size but no data and
  // must still be dropped.
  for (;;) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
    // No data: a hole, which adds nothing. A delivery that fails (no memory to align it) is lost; the
    // stream goes on with the next.
    if (data) at_c_boundary([&] { self->deliver(data, bytes); });
    // Dropped only after delivery, as it invalidates `data`, and also after a failed delivery, or
    // the next peek would return the same fragment again.
    pa_stream_drop(stream);
  }
}

void RecordStream::deliver(const void* data, std::size_t bytes) {
  if (reinterpret_cast<std::uintptr_t>(data) % alignof(float) != 0) {
    // Rounds up to whole floats: 10 bytes need (10 + 3) / 4 = 3 floats. The span passed on still
    // has the original byte count.
    scratch_.resize((bytes + sizeof(float) - 1) / sizeof(float));
    std::memcpy(scratch_.data(), data, bytes);
    data = scratch_.data();
  }
  callbacks_.on_data(std::span(static_cast<const std::byte*>(data), bytes));
}

}  // namespace veltro::linux_backend
