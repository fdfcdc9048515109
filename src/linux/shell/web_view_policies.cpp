/*
 * Answers a web view's permission requests, edits its context menu and sets up spell checking.
 * Each signal handler turns WebKit's object into one of the shell's own enum values, asks a
 * veltro::shell function for the decision and applies it to that same object. attach() passes this
 * object's address to the signals, so it must stay in place while an attached view can still emit
 * them. Spell checking shares no state with the handlers: it works on the web context, from an
 * idle callback.
 */
#include "linux/shell/web_view_policies.h"

#include <string>
#include <vector>

#include "base/c_boundary.h"
#include "base/log.h"
#include "linux/glib_ptr.h"
#include "linux/shell/launcher.h"
#include "shell/policy/context_menu.h"
#include "shell/policy/permission_policy.h"
#include "shell/policy/spelling.h"

namespace veltro::linux_backend {

namespace {

using veltro::shell::MenuDecision;
using veltro::shell::MenuItem;
using veltro::shell::PermissionKind;

// Goes by the request's GObject type. A type not listed here becomes unknown and still goes
// through grants(), so a new kind needs a line here before a rule can name it.
PermissionKind kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::geolocation;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    // WebKit uses one request class for screen capture and for camera or microphone; only this
    // query tells them apart.
    return webkit_user_media_permission_is_for_display_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))
               ? PermissionKind::display_capture
               : PermissionKind::user_media;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionKind::device_info;
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return PermissionKind::pointer_lock;
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return PermissionKind::media_key_system;
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) return PermissionKind::storage_access;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::clipboard;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::notifications;
  return PermissionKind::unknown;
}

MenuItem item_of(WebKitContextMenuItem* item) {
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW: return MenuItem::open_link_in_new_window;
    // These four share one value, so the policy can't treat an image differently from a frame,
    // video or audio.
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW: return MenuItem::open_other_in_new_window;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return MenuItem::inspect_element;
    // Separators and items without a listed stock action end up here as well.
    default: return MenuItem::other;
  }
}

// "Open Link in Browser" for `link`.
WebKitContextMenuItem* open_in_browser_item(const char* link) {
  // The menu item takes its own reference to the action, so dropping this one on return leaves the
  // item working.
  g_ptr<GSimpleAction> action{g_simple_action_new("open-link-in-browser", G_VARIANT_TYPE_STRING)};
  connect_unowned(
      action.get(), "activate", +[](GSimpleAction*, GVariant* uri, gpointer) noexcept {
        // The address arrives as the activation's parameter, so the callback needs no pointer to
        // the menu or the hit test result.
        at_c_boundary([&] { open_in_browser(g_variant_get_string(uri, nullptr)); });
      });
  // The target's type has to match the string parameter type the action was created with. The
  // variant copies `link`, and the underscore makes B the mnemonic.
  return webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), "Open Link in _Browser",
                                                   g_variant_new_string(link));
}

// Separators left at either end or doubled by the removals go too.
void tidy_separators(WebKitContextMenu* menu) {
  // `previous` is the last item kept, null until there is one. For separator, A, separator,
  // separator, B, separator, the loop collects the first and the fourth, the check after it the
  // last, and A, separator, B remain.
  WebKitContextMenuItem* previous = nullptr;
  // Removal waits until the walk is over, because it changes the list being walked.
  std::vector<WebKitContextMenuItem*> extra;
  for (GList* at = webkit_context_menu_get_items(menu); at != nullptr; at = at->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
    bool separator = webkit_context_menu_item_is_separator(item);
    if (separator && (previous == nullptr || webkit_context_menu_item_is_separator(previous))) {
      extra.push_back(item);
    } else {
      previous = item;
    }
  }
  // A trailing separator shows only once the list has ended. `previous` was kept, so it can't be
  // in `extra` already.
  if (previous != nullptr && webkit_context_menu_item_is_separator(previous)) extra.push_back(previous);
  for (auto* item : extra) webkit_context_menu_remove(menu, item);
}

void load_dictionaries(WebKitWebContext* context) {
  std::vector<std::string> names;
  // GLib lists the names in order of preference with their fallbacks, for example de_DE.UTF-8,
  // de_DE, de and C.
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
  auto languages = veltro::shell::spelling_languages(names);
  // With no language of the user's (the C locale) the engine would load its default dictionary anyway.
  if (languages.empty()) return veltro::log_line("spell checking: no dictionary for the user's languages");
  // The array WebKit expects ends with a null pointer. Its entries point into `languages`, which
  // must stay unchanged until the call below returns.
  std::vector<const gchar*> list;
  list.reserve(languages.size() + 1);
  for (const auto& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  // The engine keeps the languages it found a dictionary for.
  std::string used;
  // Read back after setting, so the log names what the engine accepted and not what was asked for.
  // The getter can return null, which leaves `used` empty.
  if (const gchar* const* kept = webkit_web_context_get_spell_checking_languages(context)) {
    for (; *kept != nullptr; ++kept) used += (used.empty() ? "" : ", ") + std::string(*kept);
  }
  veltro::log_line(used.empty() ? "spell checking: no dictionary for the user's languages"
                                : "spell checking in " + used);
}

}  // namespace

void WebViewPolicies::attach(WebKitWebView* view) {
  connect_unowned(view, "permission-request", on_permission_request, this);
  connect_unowned(view, "context-menu", on_context_menu, this);
}

// Returning TRUE tells WebKit that the request has been answered, so its default handling does not
// run.
gboolean WebViewPolicies::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                                WebViewPolicies* self) noexcept {
  return at_c_boundary(FALSE, [&]() -> gboolean {
    auto kind = kind_of(request);
    const char* uri = webkit_web_view_get_uri(view);
    // The address is that of the view's top page. It is null before anything has loaded, and a
    // std::string can't be built from null, so it becomes empty.
    std::string page = uri != nullptr ? uri : "";
    bool granted = veltro::shell::grants(self->access_, kind, page);
    veltro::log_line(veltro::shell::permission_log_text(kind, granted, page));
    if (granted) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  });
}

gboolean WebViewPolicies::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                          WebViewPolicies* self) noexcept {
  return at_c_boundary(FALSE, [&]() -> gboolean {
    // The address belongs to the hit test result and is only borrowed for this call. Away from a
    // link it stays null, and the policy gets an empty string.
    const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    // A copy of the item pointers, since the loop below inserts into and removes from the menu's
    // own list.
    std::vector<WebKitContextMenuItem*> items;
    for (GList* at = webkit_context_menu_get_items(menu); at != nullptr; at = at->next)
      items.push_back(WEBKIT_CONTEXT_MENU_ITEM(at->data));
    for (auto* item : items) {
      switch (veltro::shell::decide_menu_item(item_of(item), link != nullptr ? link : "", self->developer_tools_)) {
        case MenuDecision::keep: break;
        case MenuDecision::open_in_browser:
          // The new item goes in before the old one is removed, because the old one gives the
          // position. With the old item at index 2, the new one takes 2, the old one moves to 3
          // and is removed, and the order stays as it was. This branch needs a non-null `link`.
          webkit_context_menu_insert(menu, open_in_browser_item(link),
                                     g_list_index(webkit_context_menu_get_items(menu), item));
          webkit_context_menu_remove(menu, item);
          break;
        case MenuDecision::remove: webkit_context_menu_remove(menu, item); break;
      }
    }
    // Has to follow the loop, since the removals are what leave separators stranded.
    tidy_separators(menu);
    // FALSE lets WebKit show the menu as edited; TRUE would suppress it.
    return FALSE;
  });
}

// Loading the dictionaries takes the main thread some 50 ms: it waits until the first window is on its way.
void enable_spell_checking(WebKitWebContext* context) {
  // The callback holds the bare `context` pointer, so the context must still exist when it runs.
  // At low priority it yields to events and redraws that are ready.
  idle_once([context] { load_dictionaries(context); }, G_PRIORITY_LOW);
}

}  // namespace veltro::linux_backend
