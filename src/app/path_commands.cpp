// Folders the page may want to name (the application's own, the user's) and operations on paths as
// text. Nothing here reads or writes a file, except the user-dirs configuration the user's folders
// are named in.
#include <filesystem>
#include <system_error>

#include "app/command_table.h"
#include "base/json_out.h"
#include "base/log.h"
#include "base/os_error.h"
#include "base/path_text.h"
#include "base/user_dirs.h"
#include "base/utf8.h"

namespace veltro::app {

namespace {

using Folder = Result<std::filesystem::path> (*)();

// These wrappers fix the argument of app_dir, because answer_folder takes a function without
// parameters, the Folder type, as its template argument. A further folder needs such a function
// too before it can have a row.
Result<std::filesystem::path> app_data() { return app_dir(UserDir::data); }
Result<std::filesystem::path> app_config() { return app_dir(UserDir::config); }
Result<std::filesystem::path> app_cache() { return app_dir(UserDir::cache); }
Result<std::filesystem::path> app_state() { return app_dir(UserDir::state); }
// The same for the user's folders: each value of `which` makes a function of its own that fits
// Folder, as in user<UserFolder::music>.
template <UserFolder which>
Result<std::filesystem::path> user() {
  return user_folder(which);
}
Result<std::filesystem::path> temp() { return temp_dir(); }

// The folder's function is a template argument and not a captured value, so each instantiation is
// a plain function without state that can stand in the constexpr table below. The folder is looked
// up anew on each call, and the arguments are ignored.
template <Folder folder>
void answer_folder(CommandContext&, CommandArgs, Reply reply) {
  auto path = folder();
  if (!path) return reply(fail(path.error()));
  // The environment may hold any bytes; the page can only be given text.
  if (first_invalid_utf8(path->native()))
    return reply(fail("the folder " + to_valid_utf8(path->native()) + " is not UTF-8 text"));
  // Reached only with valid UTF-8, which JSON text has to be. The error above names the folder
  // through to_valid_utf8 for the same reason: the message goes to the page as well, and must not
  // carry the bytes it complains about.
  reply(json::quote(path->native()));
}

// The handler of an operation from one path to one path.
template <std::string (*operation)(std::string_view)>
void answer_on_path(CommandContext&, CommandArgs args, Reply reply) {
  // The operation returns a plain string and has no way to report an error, so the only failure
  // answered here is a "path" that cannot be read.
  auto path = args.string("path");
  if (!path) return reply(fail(path.error()));
  reply(json::quote(operation(*path)));
}

// Works on the parts alone, without asking for the working folder as path_resolve does.
void path_join(CommandContext&, CommandArgs args, Reply reply) {
  auto parts = args.strings("parts");
  if (!parts) return reply(fail(parts.error()));
  reply(json::quote(path_text::join(*parts)));
}

// Relative parts are taken in the application's working folder, as a command line would.
void path_resolve(CommandContext&, CommandArgs args, Reply reply) {
  auto parts = args.strings("parts");
  if (!parts) return reply(fail(parts.error()));
  // With an error code, current_path does not throw; it sets the code and returns an empty path,
  // so the code has to be checked before `here` is used. On Linux this happens, for one, when the
  // working folder has been deleted.
  std::error_code error;
  const auto here = std::filesystem::current_path(error);
  if (error) return reply(fail("no working folder: " + os_error_text(error.value())));
  // The working folder belongs to the process and is read on each call, so the same relative parts
  // can give another answer after it changes.
  reply(json::quote(path_text::resolve(*parts, here.native())));
}

void path_is_absolute(CommandContext&, CommandArgs args, Reply reply) {
  auto path = args.string("path");
  if (!path) return reply(fail(path.error()));
  reply(json::boolean(path_text::is_absolute(*path)));
}

// A fixed answer: no argument is read and nothing can fail.
void path_separator(CommandContext&, CommandArgs, Reply reply) { reply(json::quote(path_text::separator)); }

// Handlers are instantiated right in the rows. log_directory and home_dir fit Folder as they are
// and are passed directly; the others go through the wrappers above.
// answer_folder<user<UserFolder::desktop>> nests two templates: the inner one picks the folder's
// function, the outer one makes the handler that answers with it.
constexpr Command rows[] = {
    {.name = "shell:path.app_data_dir",
     .permission = permission_id::path,
     .run = answer_folder<app_data>,
     .script = "appDataDir"},
    {.name = "shell:path.app_config_dir",
     .permission = permission_id::path,
     .run = answer_folder<app_config>,
     .script = "appConfigDir"},
    {.name = "shell:path.app_cache_dir",
     .permission = permission_id::path,
     .run = answer_folder<app_cache>,
     .script = "appCacheDir"},
    {.name = "shell:path.app_log_dir",
     .permission = permission_id::path,
     .run = answer_folder<log_directory>,
     .script = "appLogDir"},
    {.name = "shell:path.app_state_dir",
     .permission = permission_id::path,
     .run = answer_folder<app_state>,
     .script = "appStateDir"},
    {.name = "shell:path.home_dir",
     .permission = permission_id::path,
     .run = answer_folder<home_dir>,
     .script = "homeDir"},
    {.name = "shell:path.desktop_dir",
     .permission = permission_id::path,
     .run = answer_folder<user<UserFolder::desktop>>,
     .script = "desktopDir"},
    {.name = "shell:path.document_dir",
     .permission = permission_id::path,
     .run = answer_folder<user<UserFolder::documents>>,
     .script = "documentDir"},
    {.name = "shell:path.download_dir",
     .permission = permission_id::path,
     .run = answer_folder<user<UserFolder::download>>,
     .script = "downloadDir"},
    {.name = "shell:path.music_dir",
     .permission = permission_id::path,
     .run = answer_folder<user<UserFolder::music>>,
     .script = "musicDir"},
    {.name = "shell:path.picture_dir",
     .permission = permission_id::path,
     .run = answer_folder<user<UserFolder::pictures>>,
     .script = "pictureDir"},
    {.name = "shell:path.video_dir",
     .permission = permission_id::path,
     .run = answer_folder<user<UserFolder::videos>>,
     .script = "videoDir"},
    {.name = "shell:path.temp_dir", .permission = permission_id::path, .run = answer_folder<temp>, .script = "tempDir"},
    {.name = "shell:path.join", .permission = permission_id::path, .run = path_join, .script = "join"},
    {.name = "shell:path.normalize",
     .permission = permission_id::path,
     .run = answer_on_path<path_text::normalize>,
     .script = "normalize"},
    {.name = "shell:path.resolve", .permission = permission_id::path, .run = path_resolve, .script = "resolve"},
    {.name = "shell:path.dirname",
     .permission = permission_id::path,
     .run = answer_on_path<path_text::dirname>,
     .script = "dirname"},
    {.name = "shell:path.basename",
     .permission = permission_id::path,
     .run = answer_on_path<path_text::basename>,
     .script = "basename"},
    {.name = "shell:path.extension",
     .permission = permission_id::path,
     .run = answer_on_path<path_text::extension>,
     .script = "extension"},
    {.name = "shell:path.is_absolute",
     .permission = permission_id::path,
     .run = path_is_absolute,
     .script = "isAbsolute"},
    {.name = "shell:path.separator", .permission = permission_id::path, .run = path_separator, .script = "separator"},
};

}  // namespace

// Refers to the static table above, so the span can be kept for as long as the program runs.
std::span<const Command> path_commands() { return rows; }

}  // namespace veltro::app
