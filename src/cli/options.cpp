/*
 * Turns the command-line arguments into one value of the Options variant, or into the message of a
 * usage error. parse_options looks for a help flag first, then picks the action by the first
 * argument and checks that the remaining ones fit it; record has options of its own, which go to
 * parse_record. Nothing is run here and no state is kept, so the result depends on the arguments
 * alone.
 */
#include "cli/options.h"

#include <charconv>
#include <cmath>

namespace veltro::cli {

const std::string_view usage =
    "Usage: veltro-cli invoke COMMAND [JSON-ARGS]\n"
    "  or:  veltro-cli record --seconds N [--device I] [--system-audio]\n"
    "  or:  veltro-cli session\n"
    "  or:  veltro-cli recover\n"
    "  or:  veltro-cli clear-web-data\n"
    "  or:  veltro-cli diagnose\n"
    "Run Veltro desktop's page commands against this machine's sound server.\n"
    "\n"
    "  invoke       run one command with its JSON argument object (default {}); print\n"
    "               the JSON answer, or the error text on standard error\n"
    "  record       record input device I (default 0), and with --system-audio what\n"
    "               the computer plays, for N seconds; print the recording file\n"
    "  session      read commands from standard input, one per line (NAME or\n"
    "               NAME JSON-ARGS), run them in order against one recorder and print\n"
    "               one line each: {\"ok\":VALUE} or {\"error\":\"TEXT\"}\n"
    "  recover      turn recordings that an ended process left unfinished into\n"
    "               recording files (every action does this first) and print each\n"
    "               one's {\"path\",\"size\"} object on a line of its own\n"
    "  clear-web-data\n"
    "               remove the application's web data: cookies (every sign-in), local\n"
    "               storage, databases and the web cache; refused while the\n"
    "               application runs\n"
    "  diagnose     print one JSON document for support: versions, display, sound and\n"
    "               notification servers, tray, folders, waiting recordings and the\n"
    "               application's last log lines (no cookie, address query or signature)\n"
    "  -h, --help   display this help and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when a command failed or the web data was not\n"
    "cleared, 2 on a usage error (arguments that are not well-formed JSON included).\n";

namespace {

// The whole text has to be a number: "5s" is refused because parsing stops at the "s", before the
// end. Empty text and values out of T's range fail too, and so does "-1" for an unsigned T. `out`
// may have been written even when the answer is false.
template <class T>
bool parse_number(std::string_view text, T& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size();
}

// Options come in any order, and of a repeated one the last value wins.
Result<Options> parse_record(std::span<const std::string_view> args) {
  Record record;
  // Needed because 0 is both the default and a valid value: `--seconds 0` is accepted, a missing
  // `--seconds` is not.
  bool have_seconds = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--system-audio") {
      record.system_audio = true;
      continue;
    }
    if (arg != "--seconds" && arg != "--device") return fail("unrecognized option '" + std::string(arg) + "'");
    if (i + 1 == args.size()) return fail("option '" + std::string(arg) + "' requires an argument");
    // Takes the next argument as the value whatever it looks like, so `--seconds --device` reports
    // '--device' as an invalid number.
    const std::string_view value = args[++i];
    if (arg == "--seconds") {
      // from_chars reads "inf" and "nan" as doubles, and NaN would pass the `< 0` test, hence the
      // test for a finite value.
      if (!parse_number(value, record.seconds) || !std::isfinite(record.seconds) || record.seconds < 0)
        return fail("invalid number of seconds '" + std::string(value) + "'");
      have_seconds = true;
    } else if (!parse_number(value, record.device)) {
      return fail("invalid device index '" + std::string(value) + "'");
    }
  }
  if (!have_seconds) return fail("record needs --seconds N");
  return record;
}

}  // namespace

Result<Options> parse_options(std::span<const std::string_view> args) {
  // Help wins wherever it stands, before any other check: `invoke NAME --help` asks for help
  // instead of passing "--help" as the JSON.
  for (std::string_view arg : args)
    if (arg == "--help" || arg == "-h") return Help{};
  if (args.empty()) return fail("missing action (invoke, record, session, recover, clear-web-data or diagnose)");
  const std::string_view action = args[0];
  // Needs at least one argument, which the check for an empty list has ensured.
  const auto rest = args.subspan(1);
  if (action == "invoke") {
    if (rest.empty()) return fail("invoke needs a COMMAND");
    if (rest.size() > 2) return fail("invoke takes a COMMAND and at most one JSON-ARGS");
    Invoke invoke{std::string(rest[0])};
    // Stored as given; this parser does not check that it is JSON. Without a second argument the
    // member's default "{}" stays.
    if (rest.size() == 2) invoke.args_json = rest[1];
    return invoke;
  }
  if (action == "record") return parse_record(rest);
  if (action == "session") {
    if (!rest.empty()) return fail("session takes no arguments");
    return Session{};
  }
  if (action == "recover") {
    if (!rest.empty()) return fail("recover takes no arguments");
    return Recover{};
  }
  if (action == "clear-web-data") {
    if (!rest.empty()) return fail("clear-web-data takes no arguments");
    return ClearWebData{};
  }
  if (action == "diagnose") {
    if (!rest.empty()) return fail("diagnose takes no arguments");
    return Diagnose{};
  }
  return fail("unknown action '" + std::string(action) + "'");
}

}  // namespace veltro::cli
