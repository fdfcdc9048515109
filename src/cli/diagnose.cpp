/*
 * Collects facts about the application's folders and turns a filled DiagnoseReport into JSON.
 * look_at_folders does the file system work through entries, files_in and journals, and keeps
 * failures as Result values instead of throwing them. diagnose_json does no lookups of its own:
 * small writers each return finished JSON text for one part, json::raw places that text in the
 * enclosing object, and either puts an error object where a value failed. Strings taken from the
 * system pass through text, so a new field that holds one must use it too.
 */
#include "cli/diagnose.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "audio/journal.h"
#include "base/bundle_id.h"
#include "base/json_out.h"
#include "base/redact.h"
#include "base/user_dirs.h"
#include "base/utf8.h"
#include "recordings/recording_file.h"

namespace veltro::cli {
namespace {

namespace fs = std::filesystem;

// Every text the report prints goes through here.
json::Value text(std::string_view value) { return json::text(redact_secrets(to_valid_utf8(value))); }

// Each element is redacted by itself, before it becomes part of the array.
std::string texts(const std::vector<std::string>& values) {
  return json::array_of(values, [](const std::string& value) { return text(value).written(); });
}

std::string error_object(const std::string& error) { return json::object({{"error", text(error)}}); }

// A field's value, or its failure in its place.
template <class T, class Write>
std::string either(const Result<T>& value, Write write) {
  // `write` must return finished JSON and is not called for a failure, so a part without a value
  // shows as "toolkit":{"error":"..."} and the rest of the report stands.
  return value ? write(*value) : error_object(value.error());
}

std::string boolean_or_error(const Result<bool>& value) { return either(value, json::boolean); }

// The entries of a folder that `keep` picks, as names and sizes, by name; none when there is no folder.
template <class Keep>
Result<std::vector<fs::directory_entry>> entries(const fs::path& folder, Keep keep) {
  std::error_code error;
  std::vector<fs::directory_entry> found;
  fs::directory_iterator it(folder, error);
  // A missing folder is an ordinary state, for instance before the first recording, so it gives an
  // empty list; another error opening the folder skips the loop and is reported below.
  if (error == std::errc::no_such_file_or_directory) return found;
  for (; !error && it != fs::directory_iterator(); it.increment(error))
    if (keep(*it)) found.push_back(*it);
  // An error in the middle of the listing discards the entries found so far, so a partial list is
  // not taken for a whole one.
  if (error) return fail(folder.string() + ": " + error.message());
  // Directory iteration has no set order; sorting by file name makes two reports of the same
  // folder comparable.
  std::ranges::sort(found, {}, [](const fs::directory_entry& entry) { return entry.path().filename(); });
  return found;
}

Result<std::vector<NamedSize>> files_in(const fs::path& folder, bool (*pick)(const fs::directory_entry&)) {
  auto found = entries(folder, pick);
  if (!found) return fail(found.error());
  std::vector<NamedSize> files;
  for (const auto& entry : *found) {
    std::error_code error;
    const std::uintmax_t size = entry.file_size(error);
    // A file whose size cannot be read, for example because it was removed after the listing,
    // stays in the list with size 0 and does not fail the whole folder.
    files.push_back({entry.path().filename().string(), error ? 0 : static_cast<std::uint64_t>(size)});
  }
  return files;
}

bool is_file(const fs::directory_entry& entry) {
  // The overload with an error code does not throw; an entry whose type cannot be read counts as
  // no file and is left out.
  std::error_code error;
  return entry.is_regular_file(error);
}

bool is_recording(const fs::directory_entry& entry) {
  return is_file(entry) && recordings::is_recording_file_name(entry.path().filename().string());
}

Result<std::vector<JournalFiles>> journals() {
  auto root = audio::journal_root();
  if (!root) return fail(root.error());
  auto found = entries(*root, [](const fs::directory_entry& entry) {
    std::error_code error;
    return entry.is_directory(error);
  });
  if (!found) return fail(found.error());
  // The inner Result is stored unopened: a journal folder that cannot be listed still appears by
  // name, with its error in place of its files, while the other journals keep theirs.
  std::vector<JournalFiles> listed;
  for (const auto& entry : *found)
    listed.push_back({entry.path().filename().string(), files_in(entry.path(), is_file)});
  return listed;
}

Folder folder(Result<fs::path> path) {
  std::error_code error;
  // The test of `path` comes first because a failed Result has nothing to dereference; an unknown
  // folder therefore counts as not existing. This must be worked out before `path` is moved from
  // below.
  const bool exists = path && fs::is_directory(*path, error);
  return {std::move(path), exists};
}

Result<fs::path> own_folder(UserDir which) {
  auto base = user_dir(which);
  if (!base) return base;
  return *base / bundle_id;
}

std::string named_sizes(const std::vector<NamedSize>& files) {
  return json::array_of(files, [](const NamedSize& file) {
    return json::object({{"name", text(file.name)}, {"size", file.size}});
  });
}

std::string journals_json(const std::vector<JournalFiles>& listed) {
  return json::array_of(listed, [](const JournalFiles& journal) {
    return json::object({{"name", text(journal.name)}, {"files", json::raw(either(journal.files, named_sizes))}});
  });
}

// {"path":..., "exists":...} and the extra member, inside one object.
std::string folder_json(const Folder& folder, std::optional<json::Member> extra = std::nullopt) {
  // Without a path the error stands alone: neither "exists" nor the extra member is written, even
  // when `extra` holds a list.
  if (!folder.path) return error_object(folder.path.error());
  std::vector<json::Member> members{{"path", text(folder.path->string())}, {"exists", folder.exists}};
  if (extra) members.push_back(std::move(*extra));
  return json::object(members);
}

std::string application_json(const shell::BuildSettings& build) {
  // The name is a constant of the program, so it needs no redaction and skips text.
  return json::object({{"name", json::text("Veltro")},
                       {"version", text(build.version)},
                       {"build_type", text(build.build_type)},
                       {"bundle_id", text(build.bundle_id)},
                       {"dev_server", build.dev_server}});
}

std::string toolkit_json(const platform::ToolkitVersions& versions) {
  return json::object({{"webkit_gtk", text(versions.webkit)}, {"gtk", text(versions.gtk)}});
}

// The optional holds the reason the sandbox is unavailable, so an empty one means it is available.
std::string sandbox_json(const std::optional<std::string>& unavailable) {
  if (!unavailable) return json::object({{"available", true}});
  return json::object({{"available", false}, {"reason", text(*unavailable)}});
}

std::string sound_server_json(const platform::SoundServerFacts& facts) {
  return json::object({{"name", text(facts.name)},
                       {"version", text(facts.version)},
                       {"sources", json::raw(texts(facts.sources))},
                       {"sinks", json::raw(texts(facts.sinks))},
                       {"default_source", text(facts.default_source)},
                       {"default_sink", text(facts.default_sink)}});
}

std::string notification_server_json(const platform::NotificationServerFacts& facts) {
  return json::object({{"name", text(facts.name)},
                       {"vendor", text(facts.vendor)},
                       {"version", text(facts.version)},
                       {"spec_version", text(facts.spec_version)},
                       {"capabilities", json::raw(texts(facts.capabilities))}});
}

// Widens the id to the 64-bit type before json::number, and gives either a function that takes the
// id as it is stored.
std::string id_json(std::uint32_t id) { return json::number(std::uint64_t{id}); }

std::string call_detection_json(const app::CallDetectionView& view) {
  // Failures are kept at two levels: a failed device list replaces the whole array, while a failed
  // flag replaces just that flag of one device.
  auto devices = [](const std::vector<app::DeviceActivityView>& listed) {
    return json::array_of(listed, [](const app::DeviceActivityView& device) {
      return json::object({{"id", device.id},
                           {"has_input", json::raw(boolean_or_error(device.has_input))},
                           {"running_somewhere", json::raw(boolean_or_error(device.running_somewhere))}});
    });
  };
  return json::object({{"mic_in_use", view.snapshot.mic_in_use},
                       {"is_recording", view.snapshot.is_recording},
                       {"devices", json::raw(either(view.devices, devices))},
                       {"default_input_device", json::raw(either(view.default_input_device, id_json))}});
}

std::string log_json(const Result<fs::path>& file, const Result<std::vector<std::string>>& lines) {
  // When the log's path is unknown, CliApp::diagnose fills `lines` with the same error, so it is
  // written once here.
  if (!file) return error_object(file.error());
  return json::object({{"file", text(file->string())}, {"lines", json::raw(either(lines, texts))}});
}

}  // namespace

std::string_view display_server(const char* wayland_display, const char* display) {
  // Wayland is asked first because a Wayland session commonly sets DISPLAY as well, for X11
  // programs; with both set the answer is "wayland". An empty variable counts as unset.
  if (wayland_display != nullptr && *wayland_display != '\0') return "wayland";
  if (display != nullptr && *display != '\0') return "x11";
  return "none";
}

Folders look_at_folders() {
  // The values are matched to the members of Folders by position: data, state, cache, temp,
  // journals, recordings. The first four share one type, so a swap among them would still compile.
  Folders folders{folder(own_folder(UserDir::data)),
                  folder(state_directory()),
                  folder(own_folder(UserDir::cache)),
                  folder(recordings::recording_directory()),
                  journals(),
                  files_in(recordings::recording_directory(), is_recording)};
  return folders;
}

std::string diagnose_json(const DiagnoseReport& report) {
  const platform::PlatformFacts& platform = report.platform;
  const Folders& folders = report.folders;
  // Built ahead of the outer object because the lists nest inside their folders: the journals go
  // into "state" and the recording files into "temp".
  const std::string folders_json = json::object(
      {{"data", json::raw(folder_json(folders.data))},
       {"state", json::raw(folder_json(folders.state,
                                       json::Member{"journals", json::raw(either(folders.journals, journals_json))}))},
       {"cache", json::raw(folder_json(folders.cache))},
       {"temp", json::raw(folder_json(
                    folders.temp, json::Member{"recordings", json::raw(either(folders.recordings, named_sizes))}))}});
  return json::object(
      {{"application", json::raw(application_json(report.build))},
       {"toolkit", json::raw(either(platform.toolkit, toolkit_json))},
       {"display_server", text(report.display_server)},
       {"sandbox", json::raw(sandbox_json(platform.sandbox_unavailable))},
       {"sound_server", json::raw(either(platform.sound_server, sound_server_json))},
       {"call_detection", json::raw(call_detection_json(report.call_detection))},
       {"notification_server", json::raw(either(platform.notification_server, notification_server_json))},
       {"tray_host", json::raw(boolean_or_error(platform.tray_host))},
       {"folders", json::raw(folders_json)},
       {"log", json::raw(log_json(report.log_file, report.log_lines))}});
}

}  // namespace veltro::cli
