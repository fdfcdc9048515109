// Where a window the page asks for opens: the access table's own pages in the application, other web
// pages in the browser.
#include "shell/policy/new_window.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "../resolved_access.h"

namespace veltro::shell {
namespace {

// Three outcomes: a page the access table covers opens in the application, any other http or https
// address goes to the browser, and the rest is refused.
TEST(NewWindow, OurPagesOpenInAWindowWebPagesInTheBrowserAndNothingElse) {
  const auto access = resolved();
  // Scheme, host and port all count: localhost on port 3001 and app.veltro.example over plain http
  // are foreign pages and go to the browser. The application's own scheme with an unknown host is
  // refused instead, as are file, data and javascript addresses, the empty address and httpx.
  const std::pair<std::string_view, NewWindow> cases[] = {
      {"http://localhost:3000/popup.html", NewWindow::in_app},
      {"https://app.veltro.example/meet", NewWindow::in_app},
      {"https://a.veltro.example/", NewWindow::in_app},
      {"veltro-app://localhost/index.html", NewWindow::in_app},
      {"https://evil.test/login", NewWindow::in_browser},
      {"HTTP://evil.test/", NewWindow::in_browser},
      {"http://localhost:3001/", NewWindow::in_browser},
      {"http://app.veltro.example/", NewWindow::in_browser},
      {"veltro-app://evil/index.html", NewWindow::refused},
      {"about:blank", NewWindow::refused},
      {"file:///etc/passwd", NewWindow::refused},
      {"javascript:alert(1)", NewWindow::refused},
      {"data:text/html,x", NewWindow::refused},
      {"httpx://evil.test/", NewWindow::refused},
      {"", NewWindow::refused},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(new_window_for(access, url), expected) << url;
}

}  // namespace
}  // namespace veltro::shell
