// A web view's context menu as the policies leave it, the signal emitted as WebKit emits it on a right
// click: a link to the web opens in the user's browser, any other link can only be copied, and
// "Inspect Element" stays only for developers. On the binary's virtual display (gtk_window_test.cpp).
#include "linux/shell/web_view_policies.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "linux/glib_ptr.h"

namespace veltro::linux_backend {
namespace {

// WebKit's menu for a right click on a link, as WebKit builds it (trimmed to the items that matter).
WebKitContextMenu* link_menu() {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (auto action :
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD})
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(action));
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(
      menu, webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT));
  return menu;
}

std::string shown(WebKitContextMenu* menu) {
  std::string items;
  for (GList* at = webkit_context_menu_get_items(menu); at != nullptr; at = at->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
    if (!items.empty()) items += ", ";
    if (webkit_context_menu_item_is_separator(item)) {
      items += "---";
      continue;
    }
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW: items += "open in new window"; break;
      case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD: items += "copy link"; break;
      case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: items += "inspect"; break;
      case WEBKIT_CONTEXT_MENU_ACTION_CUSTOM:
        items += g_action_get_name(webkit_context_menu_item_get_gaction(item));
        break;
      default: items += "other";
    }
  }
  return items;
}

struct MenuCase {
  const char* link;
  bool on_link;  // whether the result says the pointer is over a link, whatever address it carries
  bool developer_tools;
  const char* items;
};

void PrintTo(const MenuCase& c, std::ostream* out) {
  *out << c.link << (c.on_link ? " (on the link)" : " (not on a link)") << (c.developer_tools ? ", developer" : "");
}

class ContextMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(ContextMenu, KeepsWhatWorksInAWindowOfOurs) {
  const MenuCase& c = GetParam();
  auto access = veltro::shell::AccessControl::resolve({}, {});
  ASSERT_TRUE(access.has_value());
  WebViewPolicies policies(*access, c.developer_tools);
  g_ptr<GtkWidget> view{GTK_WIDGET(g_object_ref_sink(webkit_web_view_new()))};
  policies.attach(WEBKIT_WEB_VIEW(view.get()));

  g_ptr<WebKitContextMenu> menu{link_menu()};
  const guint context = WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT | (c.on_link ? WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK : 0);
  g_ptr<WebKitHitTestResult> hit{WEBKIT_HIT_TEST_RESULT(
      g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context", context, "link-uri", c.link, nullptr))};
  std::unique_ptr<GdkEvent, g_releaser<gdk_event_free>> click{gdk_event_new(GDK_BUTTON_PRESS)};
  gboolean handled = TRUE;
  g_signal_emit_by_name(view.get(), "context-menu", menu.get(), click.get(), hit.get(), &handled);
  EXPECT_FALSE(handled) << "WebKit shows the menu";
  EXPECT_EQ(shown(menu.get()), c.items);
}

INSTANTIATE_TEST_SUITE_P(
    Links, ContextMenu,
    ::testing::Values(MenuCase{"https://h.example/page", true, false, "open-link-in-browser, copy link"},
                      MenuCase{"HTTP://h.example/", true, false, "open-link-in-browser, copy link"},
                      MenuCase{"mailto:someone@h.example", true, false, "copy link"},
                      MenuCase{"javascript:void(0)", true, false, "copy link"},
                      MenuCase{"https://h.example/page", false, false, "copy link"},
                      MenuCase{"https://h.example/page", true, true, "open-link-in-browser, copy link, ---, inspect"}));

}  // namespace
}  // namespace veltro::linux_backend
