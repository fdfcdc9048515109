// Tray items as StatusNotifierItems on the session bus (the GDBus connection the application shares),
// registered with the desktop's org.kde.StatusNotifierWatcher, each with its menu exported over
// com.canonical.dbusmenu (dbus_menu.h). Everything runs on the main thread: the shared connection dispatches to the
// main context, where the items are made.
//
// Every item owns a well-known name, org.kde.StatusNotifierItem-<pid>-<n>, and is registered by it.
// Hosts look for an item at /StatusNotifierItem under the name it was registered with, and all our
// names belong to one connection, so one object at that path answers for every item: a call to an
// item's well-known name is that item's; a call to the connection's unique name is the oldest item's.
#include <gio/gio.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/c_boundary.h"
#include "base/log.h"
#include "linux/glib_ptr.h"
#include "linux/tray/dbus_menu.h"
#include "linux/tray/interface_info.h"
#include "linux/tray/linux_tray.h"

namespace veltro::linux_backend {

namespace {

// Serves as the bus name and also as the interface of the watcher's methods, properties and
// signals.
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* properties_interface = "org.freedesktop.DBus.Properties";
// How long the first look for a watcher may hold up the page's call: a watcher that is there answers
// at once; one that hangs must not freeze the window.
constexpr int first_look_timeout_ms = 2000;

// ItemCore::all_properties walks the properties listed here, so each one needs a branch in
// ItemCore::property that returns a value of the declared type; a null would break the GetAll
// reply.
constexpr char item_xml[] = R"xml(<node><interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/><signal name="NewIcon"/><signal name="NewAttentionIcon"/><signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/><signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface></node>)xml";

GDBusInterfaceInfo* item_info() {
  static GDBusInterfaceInfo* const info = interface_info(item_xml);
  return info;
}

// Gives a list with one picture, or an empty list when the icon is unset or its sizes do not
// agree.
GVariant* pixmaps(const platform::TrayIcon& icon) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  // Four bytes per pixel: a 22 by 22 icon must have exactly 1936. The sides are widened before
  // they are multiplied, so large ones do not overflow an int.
  if (icon.width > 0 && icon.height > 0 &&
      icon.argb.size() == static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
    // The bytes are copied into the variant in the order they have in `argb`, so the reply does
    // not depend on the icon afterwards.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.argb.data(), icon.argb.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", icon.width, icon.height, bytes);
  }
  return g_variant_builder_end(&list);
}

// With no element to take the type from, the element type has to be given.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// One item's state on the bus. Shared so that events deferred to the loop find out whether it is gone.
struct ItemCore : std::enable_shared_from_this<ItemCore> {
  // Key of the item in TrayBus::items_ and the source of its bus name, menu path and Id, so it
  // must be set before those and not change.
  unsigned serial = 0;
  std::string bus_name;
  std::string menu_path;
  platform::TrayItemState state;
  platform::TrayEvents events;
  // Set once the bus has granted bus_name; until then register_item leaves the item out, as a host
  // could not reach it by that name.
  bool acquired = false;
  guint owner = 0;

  // Returns a new floating value built from the current state, or null for a name it does not
  // know, which on_item_call turns into an error.
  GVariant* property(std::string_view name) const {
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(("veltro-" + std::to_string(serial)).c_str());
    if (name == "Title") return g_variant_new_string(state.title.c_str());
    // Hiding an item only changes its status; it keeps its name, its menu and its place in the
    // map.
    if (name == "Status") return g_variant_new_string(state.visible ? "Active" : "Passive");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconPixmap") return pixmaps(state.icon);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
    if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName")
      return g_variant_new_string("");
    // The four parts are an icon name, pictures, a heading and a text. Title and tooltip both
    // appear here, which is why a change of either sends NewToolTip.
    if (name == "ToolTip")
      return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), state.title.c_str(), state.tooltip.c_str());
    // False tells the host that the item can be activated itself, so a primary click may arrive as
    // Activate and not just open the menu.
    if (name == "ItemIsMenu") return g_variant_new_boolean(false);
    if (name == "Menu") return g_variant_new_object_path(menu_path.c_str());
    return nullptr;
  }

  GVariant* all_properties() const {
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a{sv}"));
    // The array that GDBus parsed from the XML ends with a null pointer.
    for (GDBusPropertyInfo** info = item_info()->properties; *info != nullptr; ++info)
      g_variant_builder_add(&all, "{sv}", (*info)->name, property((*info)->name));
    return g_variant_builder_end(&all);
  }

  // Runs `event` from the loop, after the bus call that caused it has been answered, if the item is
  // still there: the page may remove the item in its answer to the event.
  void defer(void (*event)(ItemCore&, const std::string&), std::string argument = {}) {
    // `event` is a plain function pointer and cannot capture, so what it needs travels in
    // `argument`, held by value. The weak pointer works only because the item is created by
    // make_shared.
    idle_once(
        [item = weak_from_this(), event, argument = std::move(argument)] {
          // The lock also keeps the item's state alive while the event runs, even if the handler
          // removes the item in the middle of it.
          if (auto alive = item.lock()) event(*alive, argument);
        },
        G_PRIORITY_DEFAULT);
  }
};

// The connection, the watcher's presence and the items; shared by the tray and its items.
class TrayBus {
 public:
  explicit TrayBus(g_ptr<GDBusConnection> connection) : connection_(std::move(connection)) {
    // Without a session bus the object still exists but does nothing: has_host() stays false and
    // the handles stay 0.
    if (!connection_) return;
    // Comes first and blocks, so host_ is already right when the first item is added; the watch
    // set up below reports only later, from the loop.
    look_for_host_now();
    // Leaving out the property getter makes GDBus pass property reads to on_item_call as method
    // calls.
    static const GDBusInterfaceVTable router = {&TrayBus::on_item_call, nullptr, nullptr, {}};
    GError* failure = nullptr;
    router_ =
        g_dbus_connection_register_object(connection_.get(), item_path, item_info(), &router, this, nullptr, &failure);
    // A failure is logged and the rest goes on; router_ is then 0 and the destructor skips it.
    if (g_ptr<GError> error{failure}) log_line(std::string("tray: cannot export the tray items: ") + error->message);
    watch_ =
        g_bus_watch_name_on_connection(connection_.get(), watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       &TrayBus::on_watcher_appeared, &TrayBus::on_watcher_vanished, this, nullptr);
    // The null signal name subscribes to all of the watcher's signals at its path;
    // on_watcher_signal picks out the two that matter.
    host_signals_ = g_dbus_connection_signal_subscribe(connection_.get(), watcher_name, watcher_name, nullptr,
                                                       watcher_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                       &TrayBus::on_watcher_signal, this, nullptr);
  }

  ~TrayBus() {
    if (!connection_) return;
    // The callbacks hold a bare pointer to this object, so they are all detached here. A host
    // query still under way cannot be detached this way; it checks the flag cleared at the end.
    g_dbus_connection_signal_unsubscribe(connection_.get(), host_signals_);
    g_bus_unwatch_name(watch_);
    if (router_ != 0) g_dbus_connection_unregister_object(connection_.get(), router_);
    *alive_ = false;
  }

  GDBusConnection* connection() const { return connection_.get(); }
  bool has_host() const { return host_; }
  // Counts up from 1 and does not hand a removed item's number out again, so a new item does not
  // take over an old one's name or menu path.
  unsigned next_serial() { return next_serial_++; }

  void add(ItemCore& item) {
    // The map does not own the item: BusTrayItem has to call remove() before its core goes away.
    items_[item.serial] = &item;
    // Logged once for each bus, however many items are added without a host.
    if (!host_ && !told_no_host_) {
      told_no_host_ = true;
      log_line(
          "tray: no tray host on the session bus (no StatusNotifierWatcher with a host); tray items are not shown");
    }
  }
  void remove(ItemCore& item) { items_.erase(item.serial); }

  // Main thread. Tells the watcher, if there is one, about an item whose name is ours.
  void register_item(const ItemCore& item) {
    // Both conditions are needed and may come true in either order. Whichever is last does the
    // registering: on_name_acquired for its one item, on_watcher_appeared for all of them.
    if (!watcher_ || !item.acquired) return;
    // Nobody waits for the reply, and the flag keeps the call from starting a watcher that is not
    // running.
    g_dbus_connection_call(connection_.get(), watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", item.bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                           nullptr, nullptr, nullptr);
  }

 private:
  // Main thread. Whether a watcher with a host is there; blocking once, so the first item's answer is right.
  void look_for_host_now() {
    GError* failure = nullptr;
    g_ptr<GVariant> reply{g_dbus_connection_call_sync(
        connection_.get(), watcher_name, watcher_path, properties_interface, "Get",
        g_variant_new("(ss)", watcher_name, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, first_look_timeout_ms, nullptr, &failure)};
    g_ptr<GError> error{failure};
    // Any reply of the expected shape proves that a watcher is there. On an error or after the
    // timeout both flags are false, and on_watcher_appeared can still correct them later.
    watcher_ = reply != nullptr;
    host_ = reply && host_registered(reply.get());
  }

  static bool host_registered(GVariant* reply) {
    g_ptr<GVariant> value;
    {
      // Unpacking the "v" hands over a reference, which `value` takes so that it is released on
      // return.
      GVariant* inner = nullptr;
      g_variant_get(reply, "(v)", &inner);
      value.reset(inner);
    }
    // The property comes from another process, so its type is tested before it is read as a
    // boolean.
    return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value.get());
  }

  // Asks again without waiting; the answer is dropped if the tray has gone meanwhile.
  void look_for_host() {
    // The Alive object is handed to the call and freed by on_host_answer, which GDBus runs on
    // failure as well.
    g_dbus_connection_call(connection_.get(), watcher_name, watcher_path, properties_interface, "Get",
                           g_variant_new("(ss)", watcher_name, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &TrayBus::on_host_answer,
                           new Alive{alive_, this});
  }

  struct Alive {
    // A shared copy of the bus's flag, which outlives the bus; `bus` may be followed only while
    // the flag is true.
    std::shared_ptr<bool> alive;
    TrayBus* bus;
  };

  static void on_host_answer(GObject* source, GAsyncResult* result, gpointer data) noexcept {
    at_c_boundary([&] {
      // Taken over first, so it is freed whether or not the answer is used.
      std::unique_ptr<Alive> alive(static_cast<Alive*>(data));
      // The connection comes from `source` and not from the bus, which may already be gone at this
      // point.
      g_ptr<GVariant> reply{g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr)};
      // A failed query leaves host_ as it was.
      if (*alive->alive && reply) alive->bus->host_ = host_registered(reply.get());
    });
  }

  // A watcher came, or came back after a restart: every item registers with it again.
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) noexcept {
    at_c_boundary([self = static_cast<TrayBus*>(data)] {
      // Has to be set before the loop, because register_item does nothing while it is false. Items
      // still waiting for their name are passed over and register when they get it.
      self->watcher_ = true;
      self->look_for_host();
      for (auto& [serial, item] : self->items_) self->register_item(*item);
    });
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) noexcept {
    at_c_boundary([self = static_cast<TrayBus*>(data)] {
      // Without a watcher no host counts. The items stay in the map, ready to register when a
      // watcher appears again.
      self->watcher_ = false;
      self->host_ = false;
    });
  }

  static void on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                GVariant*, gpointer data) noexcept {
    at_c_boundary([&, self = static_cast<TrayBus*>(data)] {
      if (std::string_view(signal) == "StatusNotifierHostRegistered") self->host_ = true;
      // One host leaving does not mean that none is left, so the watcher is asked instead of
      // clearing the flag.
      if (std::string_view(signal) == "StatusNotifierHostUnregistered") self->look_for_host();
    });
  }

  // The object path is the same for all items, so only the message's destination tells them apart.
  // With items 1 and 2, a call to the name ending in -2 finds item 2, and a call to the unique
  // name finds item 1, or item 2 once item 1 has been removed.
  ItemCore* item_for(GDBusMethodInvocation* invocation) {
    const char* destination = g_dbus_message_get_destination(g_dbus_method_invocation_get_message(invocation));
    for (auto& [serial, item] : items_)
      if (destination != nullptr && item->bus_name == destination) return item;
    return items_.empty() ? nullptr : items_.begin()->second;
  }

  // The properties are read here too (the vtable has no getter): only here is the called name known.
  static void on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) noexcept {
    at_c_boundary([&, self = static_cast<TrayBus*>(data)] {
      ItemCore* item = self->item_for(invocation);
      // The object stays exported while there are no items, so a call may find none and still
      // needs an answer.
      if (item == nullptr)
        return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownObject",
                                                          "no tray item");
      const std::string_view name = method;
      if (std::string_view(interface) == properties_interface) {
        if (name == "GetAll")
          return g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a{sv})", item->all_properties()));
        const gchar* property = nullptr;
        // Only Get is unpacked; for anything else `property` stays null and the call ends in the
        // error below.
        if (name == "Get") g_variant_get(parameters, "(&s&s)", nullptr, &property);
        GVariant* value = property != nullptr ? item->property(property) : nullptr;
        if (value == nullptr)
          return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                            "no such property");
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      }
      // All methods of the item are answered here at once. ContextMenu, SecondaryActivate and
      // Scroll have no further effect, and Activate's coordinates are not used.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (name == "Activate")
        item->defer([](ItemCore& activated, const std::string&) {
          // The owner may have left this callback empty, and calling an empty std::function
          // throws.
          if (activated.events.activated) activated.events.activated();
        });
    });
  }

  g_ptr<GDBusConnection> connection_;
  guint router_ = 0;
  guint watch_ = 0;
  guint host_signals_ = 0;
  // Whether a watcher owns its name; register_item depends on it. It can be true while host_ is
  // false, when a watcher runs but nothing displays items.
  bool watcher_ = false;
  bool host_ = false;
  bool told_no_host_ = false;
  unsigned next_serial_ = 1;
  std::map<unsigned, ItemCore*> items_;  // by serial: the oldest first
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One tray item as its owner holds it: it ties the state in ItemCore to the exported menu and the
// owned bus name, and takes all three down when destroyed.
class BusTrayItem final : public platform::TrayItem {
 public:
  BusTrayItem(std::shared_ptr<TrayBus> bus, platform::TrayItemState state, platform::TrayEvents events)
      : bus_(std::move(bus)), core_(std::make_shared<ItemCore>()) {
    ItemCore& item = *core_;
    item.serial = bus_->next_serial();
    item.bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(item.serial);
    item.menu_path = "/MenuBar/" + std::to_string(item.serial);
    item.state = std::move(state);
    item.events = std::move(events);
    // Added before the name is requested, so that a call to that name can already be matched to
    // this item.
    bus_->add(item);
    GDBusConnection* connection = bus_->connection();
    // Without a bus the item only keeps its state: menu_ stays empty and no name is owned.
    if (connection == nullptr) return;
    // The reference to the core stays valid because menu_ is declared after core_ and so destroyed
    // before it. Deferring copies the item's id and lets the handler remove the whole item, which
    // DbusMenu forbids during the callback itself.
    menu_.emplace(connection, item.menu_path, item.state.menu, [&item](const std::string& item_id) {
      item.defer(
          [](ItemCore& owner, const std::string& chosen) {
            if (owner.events.chosen) owner.events.chosen(chosen);
          },
          item_id);
    });
    // Registration waits for on_name_acquired. Not queueing means that a name already taken is not
    // waited for.
    item.owner = g_bus_own_name_on_connection(connection, item.bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                              &BusTrayItem::on_name_acquired, nullptr, this, nullptr);
  }

  ~BusTrayItem() override {
    // Out of the map first, so neither a bus call nor a returning watcher can reach the core. No
    // call tells the watcher of the removal; giving up the name is what shows it.
    bus_->remove(*core_);
    if (core_->owner != 0) g_bus_unown_name(core_->owner);
  }

  void update(const platform::TrayItemState& state) override {
    ItemCore& item = *core_;
    // The new state is stored before any signal is sent, because a host answers a signal by
    // reading the properties again. The old one is kept to send signals only for what changed.
    const platform::TrayItemState before = std::exchange(item.state, state);
    if (bus_->connection() == nullptr) return;
    if (state.title != before.title) item_signal("NewTitle", nullptr);
    if (state.icon != before.icon) item_signal("NewIcon", nullptr);
    if (state.title != before.title || state.tooltip != before.tooltip) item_signal("NewToolTip", nullptr);
    if (state.visible != before.visible)
      item_signal("NewStatus", g_variant_new("(s)", state.visible ? "Active" : "Passive"));
    // Comparing first spares the hosts a new revision, after which they would read the whole menu
    // again. menu_ is set here, since it is created whenever there is a connection.
    if (state.menu != before.menu) menu_->update(state.menu);
  }

  // Reports whether a host is there to show items; the item's own `visible` setting plays no part.
  bool shown() const override { return bus_->has_host(); }

 private:
  void item_signal(const char* signal, GVariant* parameters) {
    // Sent without a destination, so every listener hears it. `parameters` is null for the signals
    // that carry nothing, and a floating value is taken over by the call.
    g_dbus_connection_emit_signal(bus_->connection(), nullptr, item_path, item_interface, signal, parameters, nullptr);
  }

  static void on_name_acquired(GDBusConnection*, const gchar*, gpointer data) noexcept {
    at_c_boundary([self = static_cast<BusTrayItem*>(data)] {
      // Set before registering, because register_item tests it.
      self->core_->acquired = true;
      self->bus_->register_item(*self->core_);
    });
  }

  std::shared_ptr<TrayBus> bus_;
  std::shared_ptr<ItemCore> core_;
  // Declared last and so destroyed first, while the core its callback refers to and the bus are
  // still there.
  std::optional<DbusMenu> menu_;  // on the bus, when there is one
};

class StatusNotifierTray final : public platform::Tray {
 public:
  std::unique_ptr<platform::TrayItem> add(platform::TrayItemState state, platform::TrayEvents events) override {
    return std::make_unique<BusTrayItem>(bus(), std::move(state), std::move(events));
  }
  // Asking connects as well if nothing has yet, and can then block for the first look at the
  // watcher.
  bool has_host() override { return bus()->has_host(); }

 private:
  const std::shared_ptr<TrayBus>& bus() {
    // Tried once: if the session bus cannot be reached, a TrayBus without a connection is kept,
    // and later calls neither try nor log again.
    if (!bus_) {
      GError* failure = nullptr;
      g_ptr<GDBusConnection> connection{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure)};
      if (g_ptr<GError> error{failure}) log_line(std::string("tray: no session bus: ") + error->message);
      bus_ = std::make_shared<TrayBus>(std::move(connection));
    }
    return bus_;
  }

  // Shared with the items, so the connection and its subscriptions last until both the tray and
  // its last item are gone.
  std::shared_ptr<TrayBus> bus_;
};

}  // namespace

std::unique_ptr<platform::Tray> make_tray() { return std::make_unique<StatusNotifierTray>(); }

}  // namespace veltro::linux_backend
