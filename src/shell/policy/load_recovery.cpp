#include "shell/policy/load_recovery.h"

#include <algorithm>

#include "shell/config.h"

namespace veltro::shell {

std::string_view problem_key(LoadProblem problem) {
  switch (problem) {
    case LoadProblem::offline: return "offline";
    case LoadProblem::no_answer: return "no-answer";
    case LoadProblem::insecure: return "insecure";
    case LoadProblem::failed: return "failed";
    case LoadProblem::crashed: return "crashed";
    case LoadProblem::unresponsive: return "unresponsive";
  }
  return "failed";
}

std::optional<LoadProblem> classify(LoadError error, bool network_available) {
  switch (error) {
    case LoadError::cancelled: return std::nullopt;
    // A refusal or a handshake came from the other end: the network is there, whatever the system says.
    case LoadError::refused: return LoadProblem::no_answer;
    case LoadError::tls: return LoadProblem::insecure;
    case LoadError::name_resolution:
    case LoadError::network_unreachable: return LoadProblem::offline;
    // These two can also come from a lost connection, so the system's word on the network decides;
    // without one they count as offline.
    case LoadError::reset:
    case LoadError::timed_out: return network_available ? LoadProblem::no_answer : LoadProblem::offline;
    case LoadError::other: return network_available ? LoadProblem::failed : LoadProblem::offline;
  }
  return LoadProblem::failed;
}

bool retries_by_itself(LoadProblem problem) {
  return problem != LoadProblem::crashed && problem != LoadProblem::unresponsive;
}

std::chrono::seconds RetrySchedule::next() {
  auto pause = next_;
  // Successive pauses are 2, 4, 8, 16, 32, then 60 s, since 64 is cut to the longest; staying
  // there also keeps the doubling from overflowing.
  next_ = std::min(next_ * 2, longest);
  return pause;
}

RestartGuard::Action RestartGuard::on_death(Clock::time_point now) {
  // Measured from the previous death, not the first: deaths at 0, 50 and 100 s give reload,
  // stand_in, stand_in. One exactly 60 s later reloads again.
  bool again = last_death_ && now - *last_death_ < window;
  last_death_ = now;
  return again ? Action::stand_in : Action::reload;
}

std::string query_escape(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  // Unsigned, so that a byte above 0x7F gives a table index of 0 to 15; '/' (0x2F) becomes "%2F".
  for (unsigned char c : value) {
    bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

std::string unreachable_page_url(const StandIn& stand_in) {
  std::string url = std::string(builtin_origin) + std::string(unreachable_page_path) +
                    "?reason=" + std::string(problem_key(stand_in.problem)) +
                    "&target=" + query_escape(stand_in.target) + "&details=" + query_escape(stand_in.details);
  if (stand_in.retry_in) url += "&retry=" + std::to_string(stand_in.retry_in->count());
  return url;
}

}  // namespace veltro::shell
