#pragma once
// When the hosted application cannot load or its content process dies: the problem in the built-in
// page's terms, the pauses between automatic attempts, whether a dead page is reloaded or replaced, and
// the built-in page's address carrying all that.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace veltro::shell {

// A failed load as the platform's network layer reports it.
enum class LoadError { name_resolution, network_unreachable, refused, reset, timed_out, tls, cancelled, other };

// Why the built-in page stands in for the hosted application; each has its own words there.
enum class LoadProblem { offline, no_answer, insecure, failed, crashed, unresponsive };

// The built-in page shown in place of the hosted application.
inline constexpr std::string_view unreachable_page_path = "/unreachable.html";

// The built-in page's name for the problem: "offline", "no-answer", "insecure", "failed", "crashed",
// "unresponsive".
std::string_view problem_key(LoadProblem problem);

// What the user is told about a failed load; none for a load that was merely cancelled. Without a
// network, a failure that could be its absence is "offline".
std::optional<LoadProblem> classify(LoadError error, bool network_available);

// Network problems are tried again by themselves; a page that died or hung waits for the user.
bool retries_by_itself(LoadProblem problem);

// Pauses between automatic attempts: 2 s, doubling up to 60 s, until a load succeeds.
class RetrySchedule {
 public:
  static constexpr std::chrono::seconds first{2};
  static constexpr std::chrono::seconds longest{60};

  // The pause before the next attempt; each call doubles the following one.
  std::chrono::seconds next();
  // After a successful load.
  void reset() { next_ = first; }

 private:
  std::chrono::seconds next_ = first;
};

// Deaths of the page's content process: the first is answered by a reload; another within a minute
// means the page keeps dying, and the built-in page stands in.
class RestartGuard {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds window{60};
  enum class Action { reload, stand_in };

  Action on_death(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_death_;
};

// What the built-in page is told: the problem, the engine's own text (shown as text, for support), the
// page to go back to, and the pause before the shell's next attempt (none: only the user retries).
struct StandIn {
  LoadProblem problem;
  std::string details;
  std::string target;
  std::optional<std::chrono::seconds> retry_in;
};

// "veltro-app://localhost/unreachable.html?reason=…&target=…&details=…[&retry=N]", values percent-encoded.
std::string unreachable_page_url(const StandIn& stand_in);

// Percent-encodes every byte but the unreserved ones (letters, digits, "-._~").
std::string query_escape(std::string_view value);

}  // namespace veltro::shell
