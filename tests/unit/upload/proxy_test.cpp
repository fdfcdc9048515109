// Which proxy an upload goes through, from a table of environments.
#include "upload/proxy.h"

#include <gtest/gtest.h>

#include <map>

namespace veltro::upload {
namespace {

struct ProxyCase {
  const char* url;
  std::map<std::string, std::string, std::less<>> environment;
  std::optional<std::string> proxy;
};

TEST(ProxyFor, FollowsTheEnvironmentVariables) {
  const std::string p = "http://proxy:3128";
  const ProxyCase cases[] = {
      {"http://store.example/k", {}, std::nullopt},
      {"http://store.example/k", {{"http_proxy", p}}, p},
      {"http://store.example/k", {{"HTTP_PROXY", p}}, std::nullopt},  // uppercase is never read for http
      {"https://store.example/k", {{"https_proxy", p}}, p},
      {"https://store.example/k", {{"HTTPS_PROXY", p}}, p},
      {"https://store.example/k", {{"http_proxy", p}}, std::nullopt},
      {"https://store.example/k", {{"https_proxy", "http://a"}, {"HTTPS_PROXY", "http://b"}}, "http://a"},
      {"http://store.example/k", {{"all_proxy", p}}, p},
      {"https://store.example/k", {{"ALL_PROXY", p}}, p},
      {"http://store.example/k", {{"http_proxy", "http://a"}, {"all_proxy", "http://b"}}, "http://a"},
      {"http://store.example/k", {{"http_proxy", ""}, {"all_proxy", p}}, std::nullopt},  // set but empty: none
      {"http://store.example/k", {{"http_proxy", "socks5://s:1080"}}, "socks5://s:1080"},
  };
  for (const auto& c : cases) {
    auto target = url::parse_url(c.url);
    ASSERT_TRUE(target) << c.url;
    auto environment = [&](std::string_view name) -> std::optional<std::string> {
      auto found = c.environment.find(name);
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(proxy_for(*target, environment), c.proxy) << c.url;
  }
}

TEST(ProxyFor, NoProxyListsTheHostsReachedDirectly) {
  const std::pair<const char*, const char*> direct[] = {
      {"http://store.example/k", "*"},
      {"http://store.example/k", "store.example"},
      {"http://store.example/k", ".example"},
      {"http://a.store.example/k", "other, store.example"},
      {"http://a.store.example/k", "other store.example"},
      {"http://STORE.Example./k", "store.example"},
      {"http://127.0.0.1:9000/k", "127.0.0.1"},
      {"http://10.1.2.3/k", "10.0.0.0/8"},
      {"http://[::1]:9000/k", "::1"},
      {"http://[2001:db8::5]/k", "2001:db8::/32"},
  };
  const std::pair<const char*, const char*> proxied[] = {
      {"http://store.example/k", ""},
      {"http://store.example/k", "*.example"},
      {"http://notstore.example/k", "store.example"},
      {"http://store.example/k", "a.store.example"},
      {"http://store.example/k", "*,other"},
      {"http://11.1.2.3/k", "10.0.0.0/8"},
      {"http://127.0.0.2/k", "127.0.0.1"},
      {"http://10.1.2.3/k", "10.0.0.0/33"},
      {"http://[::2]/k", "::1"},
      {"http://[::1]/k", "127.0.0.1"},
  };
  auto proxy_with = [](const char* url, const char* no_proxy, const char* name) {
    auto target = url::parse_url(url);
    return proxy_for(*target, [&](std::string_view asked) -> std::optional<std::string> {
      if (asked == "http_proxy") return "http://proxy:3128";
      if (asked == name) return no_proxy;
      return std::nullopt;
    });
  };
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    for (const auto& [url, no_proxy] : direct)
      EXPECT_EQ(proxy_with(url, no_proxy, name), std::nullopt) << name << "=" << no_proxy << " " << url;
    for (const auto& [url, no_proxy] : proxied)
      EXPECT_EQ(proxy_with(url, no_proxy, name), "http://proxy:3128") << name << "=" << no_proxy << " " << url;
  }
}

TEST(IsHttpProxy, OnlyHttpProxiesAreSentTheWholeUrl) {
  for (const char* proxy : {"proxy:3128", "http://proxy:3128", "HTTPS://proxy"}) EXPECT_TRUE(is_http_proxy(proxy));
  for (const char* proxy : {"socks5://proxy:1080", "socks5h://proxy", "socks4a://proxy"})
    EXPECT_FALSE(is_http_proxy(proxy));
}

}  // namespace
}  // namespace veltro::upload
