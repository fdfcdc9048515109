// Prints a fresh activation token of the Wayland compositor at WAYLAND_DISPLAY, the way a launcher gets
// one for the program it starts (which then finds it in XDG_ACTIVATION_TOKEN). The token names no seat:
// the headless compositor of the tests has no input devices, so there is no input event to refer to.
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "xdg-activation-v1-client-protocol.h"

namespace {

struct Activation {
  xdg_activation_v1* global = nullptr;
  std::string token;
  bool done = false;
};

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, xdg_activation_v1_interface.name) != 0) return;
  static_cast<Activation*>(data)->global =
      static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener registry_listener{on_global, on_global_remove};

void on_done(void* data, xdg_activation_token_v1*, const char* token) {
  auto* activation = static_cast<Activation*>(data);
  activation->token = token;
  activation->done = true;
}

constexpr xdg_activation_token_v1_listener token_listener{on_done};

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fputs("no Wayland display to connect to\n", stderr);
    return 1;
  }
  Activation activation;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &activation);
  wl_display_roundtrip(display);
  if (activation.global == nullptr) {
    std::fputs("the compositor offers no activation\n", stderr);
    return 1;
  }
  xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(activation.global);
  xdg_activation_token_v1_add_listener(token, &token_listener, &activation);
  xdg_activation_token_v1_commit(token);
  while (!activation.done && wl_display_dispatch(display) != -1) {
  }
  xdg_activation_token_v1_destroy(token);
  xdg_activation_v1_destroy(activation.global);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!activation.done) return 1;
  std::printf("%s\n", activation.token.c_str());
  return 0;
}
