/*
 * Turns a platform::Menu tree into the GVariants of com.canonical.dbusmenu and answers a host's
 * calls about it. Nodes carry no stored number: each lookup walks the tree and counts, so the walk
 * behind lookups and the numbering in the layout must follow the same order. GDBus enters through
 * two static callbacks; method calls go on to a dispatcher that reads the arguments, builds a
 * reply from the current menu and completes the invocation once. Clicks end in one function that
 * checks the item and calls the owner back. Replacing the menu raises the revision and signals the
 * hosts.
 */
#include "linux/tray/dbus_menu.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/c_boundary.h"
#include "linux/tray/interface_info.h"
#include "linux/variant_strings.h"
#include "shell/accelerator.h"

namespace veltro::linux_backend {

namespace {

// LayoutUpdated is emitted under this name and calls are matched by the one in menu_xml, so the
// two must stay equal.
constexpr const char* menu_interface = "com.canonical.dbusmenu";

// GDBus checks a call's arguments against these signatures before it reaches on_call, which is why
// the g_variant_get formats further down need no type checks. Change a signature here and its
// format string must change too.
constexpr char menu_xml[] = R"xml(<node><interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout"><arg type="i" name="parentId" direction="in"/><arg type="i" name="recursionDepth" direction="in"/>
    <arg type="as" name="propertyNames" direction="in"/><arg type="u" name="revision" direction="out"/>
    <arg type="(ia{sv}av)" name="layout" direction="out"/></method>
  <method name="GetGroupProperties"><arg type="ai" name="ids" direction="in"/><arg type="as" name="propertyNames" direction="in"/>
    <arg type="a(ia{sv})" name="properties" direction="out"/></method>
  <method name="GetProperty"><arg type="i" name="id" direction="in"/><arg type="s" name="name" direction="in"/>
    <arg type="v" name="value" direction="out"/></method>
  <method name="Event"><arg type="i" name="id" direction="in"/><arg type="s" name="eventId" direction="in"/>
    <arg type="v" name="data" direction="in"/><arg type="u" name="timestamp" direction="in"/></method>
  <method name="EventGroup"><arg type="a(isvu)" name="events" direction="in"/><arg type="ai" name="idErrors" direction="out"/></method>
  <method name="AboutToShow"><arg type="i" name="id" direction="in"/><arg type="b" name="needUpdate" direction="out"/></method>
  <method name="AboutToShowGroup"><arg type="ai" name="ids" direction="in"/><arg type="ai" name="updatesNeeded" direction="out"/>
    <arg type="ai" name="idErrors" direction="out"/></method>
  <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})" name="updatedProps"/><arg type="a(ias)" name="removedProps"/></signal>
  <signal name="LayoutUpdated"><arg type="u" name="revision"/><arg type="i" name="parent"/></signal>
  <signal name="ItemActivationRequested"><arg type="i" name="id"/><arg type="u" name="timestamp"/></signal>
</interface></node>)xml";

// Parsed once, at the first menu, and kept for the life of the process; later menus register with
// the same description.
GDBusInterfaceInfo* menu_info() {
  static GDBusInterfaceInfo* const info = interface_info(menu_xml);
  return info;
}

// Completes the invocation, so a caller must return straight after it: an invocation takes exactly
// one answer.
void invalid_args(GDBusMethodInvocation* invocation, const char* text) {
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs", text);
}

// A node reached by number: the item (null for the root) and the children under it.
struct Node {
  // Both pointers borrow from the menu that was searched and dangle once that menu is replaced or
  // destroyed.
  const platform::MenuItem* item = nullptr;
  const std::vector<platform::MenuItem>* children = nullptr;
  std::int32_t id = 0;
};

// Walks depth-first, numbering as it goes; `next` is the number of the first item in `items`.
bool find_node(const std::vector<platform::MenuItem>& items, std::int32_t wanted, std::int32_t& next, Node& found) {
  for (const auto& item : items) {
    // The counter is shared by reference through the whole recursion and moves before the
    // comparison. With items A (holding A1 and A2) and B, starting at 1, the numbers are A=1,
    // A1=2, A2=3, B=4.
    const std::int32_t id = next++;
    if (id == wanted) {
      found = {&item, &item.submenu, id};
      return true;
    }
    // Descending before the next sibling is what makes the order depth-first; layout_of relies on
    // the same order.
    if (find_node(item.submenu, wanted, next, found)) return true;
  }
  return false;
}

// Counts the items with all their descendants: A holding two plain items, followed by a plain B,
// gives 4.
std::int32_t count_items(const std::vector<platform::MenuItem>& items) {
  std::int32_t count = 0;
  for (const auto& item : items) count += 1 + count_items(item.submenu);
  return count;
}

std::optional<Node> node(const platform::Menu& menu, std::int32_t id) {
  // The root is no MenuItem, so it is answered apart, with a null item and the top-level list as
  // its children.
  if (id == 0) return Node{nullptr, &menu.items, 0};
  std::int32_t next = 1;
  Node found;
  // A negative number is refused before the walk; one beyond the last item costs a full walk and
  // then finds nothing.
  if (id < 0 || !find_node(menu.items, id, next, found)) return std::nullopt;
  return found;
}

bool wanted(std::span<const std::string> names, std::string_view name) {
  return names.empty() || std::ranges::find(names, name) != names.end();
}

// Underscores mark mnemonics in dbusmenu labels: a page's text shows them as written.
std::string label_text(std::string_view text) {
  std::string label;
  for (char c : text) {
    label += c;
    if (c == '_') label += '_';
  }
  return label;
}

// Builds an array of chords that holds just one: the modifiers pressed, then the key. Ctrl+Shift
// with a key gives [["Control", "Shift", key name]].
GVariant* shortcut(const platform::Accelerator& accelerator) {
  GVariantBuilder keys;
  g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
  if (accelerator.ctrl) g_variant_builder_add(&keys, "s", "Control");
  if (accelerator.shift) g_variant_builder_add(&keys, "s", "Shift");
  if (accelerator.alt) g_variant_builder_add(&keys, "s", "Alt");
  if (accelerator.super) g_variant_builder_add(&keys, "s", "Super");
  g_variant_builder_add(&keys, "s", shell::keysym_name(accelerator.key).c_str());
  GVariantBuilder chords;
  g_variant_builder_init(&chords, G_VARIANT_TYPE("aas"));
  // Ending the inner builder yields a floating value, which the outer one takes over, so nothing
  // is left to release here.
  g_variant_builder_add_value(&chords, g_variant_builder_end(&keys));
  return g_variant_builder_end(&chords);
}

// The root has no label or state; it only says that its children are shown as a submenu, and even
// that is left out when the caller names other properties.
GVariant* root_properties(std::span<const std::string> names) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  if (wanted(names, "children-display"))
    g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
  return g_variant_builder_end(&properties);
}

GVariant* properties_of(const Node& at, std::span<const std::string> names) {
  return at.item ? dbus_menu_item_properties(*at.item, names) : root_properties(names);
}

// Each child numbered in turn: a child's number follows all of its elder siblings' descendants.
GVariant* layout_of(const Node& at, std::int32_t depth, std::span<const std::string> names) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // At depth 0 the child list stays empty but is still sent, since the signature needs it. Depth 1
  // gives the children with empty lists of their own; a negative depth is passed down unchanged
  // and so never runs out.
  if (depth != 0) {
    // In depth-first order the first child comes right after its parent, so the numbering can
    // start here without a walk from the root.
    std::int32_t next = at.id + 1;
    for (const auto& child : *at.children) {
      Node child_node{&child, &child.submenu, next};
      g_variant_builder_add(&children, "v", layout_of(child_node, depth < 0 ? depth : depth - 1, names));
      // The whole subtree is skipped even when the depth kept it out of the reply, otherwise the
      // numbers would differ from those node() finds. Starting from child 1 with two items below
      // it, the next sibling is 1 + 1 + 2 = 4.
      next += 1 + count_items(child.submenu);
    }
  }
  return g_variant_new("(i@a{sv}@av)", at.id, properties_of(at, names), g_variant_builder_end(&children));
}

}  // namespace

// Null covers both the root and an unknown number; a caller that must tell them apart has to test
// for 0 itself, as answer_event_group does.
const platform::MenuItem* dbus_menu_item(const platform::Menu& menu, std::int32_t id) {
  auto found = node(menu, id);
  return found ? found->item : nullptr;
}

GVariant* dbus_menu_layout(const platform::Menu& menu, std::int32_t parent, std::int32_t depth,
                           std::span<const std::string> names) {
  auto found = node(menu, parent);
  return found ? layout_of(*found, depth, names) : nullptr;
}

GVariant* dbus_menu_group_properties(const platform::Menu& menu, std::span<const std::int32_t> ids,
                                     std::span<const std::string> names) {
  GVariantBuilder group;
  g_variant_builder_init(&group, G_VARIANT_TYPE("a(ia{sv})"));
  for (std::int32_t id : ids) {
    // Entries keep the order of the request, and a number asked for twice is answered twice.
    if (auto found = node(menu, id)) g_variant_builder_add(&group, "(i@a{sv})", id, properties_of(*found, names));
  }
  return g_variant_builder_end(&group);
}

GVariant* dbus_menu_item_properties(const platform::MenuItem& item, std::span<const std::string> names) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  // Takes over `value` in both cases. The value is built before the filter is asked, so an
  // unwanted one, still floating, is sunk and released here or it would leak.
  const auto add = [&](const char* name, GVariant* value) {
    if (wanted(names, name))
      g_variant_builder_add(&properties, "{sv}", name, value);
    else
      g_variant_unref(g_variant_ref_sink(value));
  };
  // A separator has a type and nothing else; its text, state and shortcut are not sent.
  if (item.separator) {
    add("type", g_variant_new_string("separator"));
    return g_variant_builder_end(&properties);
  }
  add("label", g_variant_new_string(label_text(item.text).c_str()));
  if (!item.enabled) add("enabled", g_variant_new_boolean(false));
  // An item without `checked` is no toggle at all, while one with `checked` set to false is a
  // toggle that is off and sends state 0.
  if (item.checked) {
    add("toggle-type", g_variant_new_string("checkmark"));
    add("toggle-state", g_variant_new_int32(*item.checked ? 1 : 0));
  }
  if (item.accelerator) add("shortcut", shortcut(*item.accelerator));
  // Follows the flag, not the list, so a submenu that is empty for now is still announced as one.
  if (item.has_submenu) add("children-display", g_variant_new_string("submenu"));
  return g_variant_builder_end(&properties);
}

DbusMenu::DbusMenu(GDBusConnection* connection, std::string path, platform::Menu menu, Chosen chosen)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      path_(std::move(path)),
      menu_(std::move(menu)),
      chosen_(std::move(chosen)) {
  static const GDBusInterfaceVTable vtable = {&DbusMenu::on_call, &DbusMenu::on_property, nullptr, {}};
  // `this` becomes the callbacks' user data, so the object has to stay at its address while
  // registered. A result of 0 means the registration failed, and the destructor then has nothing
  // to undo.
  registration_ =
      g_dbus_connection_register_object(connection_.get(), path_.c_str(), menu_info(), &vtable, this, nullptr, nullptr);
}

DbusMenu::~DbusMenu() {
  // Runs before the members are destroyed, so that no call is dispatched to a menu that is gone.
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

void DbusMenu::update(platform::Menu menu) {
  // The new menu and revision are in place before the signal goes out, so a host that reacts to it
  // reads the new state. Parent 0 in the signal tells it to read again from the root.
  menu_ = std::move(menu);
  ++revision_;
  g_dbus_connection_emit_signal(connection_.get(), nullptr, path_.c_str(), menu_interface, "LayoutUpdated",
                                g_variant_new("(ui)", revision_, 0), nullptr);
}

GVariant* DbusMenu::on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                GError** error, gpointer) noexcept {
  // The answers are the same for every menu, so the user data is not used. GDBus expects either a
  // value or, with null, an error that has been set.
  return at_c_boundary<GVariant*>(nullptr, [&]() -> GVariant* {
    const std::string_view property = name;
    if (property == "Version") return g_variant_new_uint32(3);
    if (property == "TextDirection") return g_variant_new_string("ltr");
    if (property == "Status") return g_variant_new_string("normal");
    if (property == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no such property");
    return nullptr;
  });
}

void DbusMenu::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) noexcept {
  at_c_boundary([&] { static_cast<DbusMenu*>(self)->answer(method, parameters, invocation); });
}

void DbusMenu::answer(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  if (method == "GetLayout") return answer_layout(parameters, invocation);
  if (method == "GetGroupProperties") return answer_group_properties(parameters, invocation);
  if (method == "GetProperty") return answer_property(parameters, invocation);
  if (method == "Event") {
    gint32 id = 0;
    const gchar* event = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    // The text points into the parameters, which belong to the invocation; answering gives the
    // invocation up, so the copy has to be made first.
    const std::string kind = event;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (kind == "clicked") choose(id);
    return;
  }
  if (method == "EventGroup") return answer_event_group(parameters, invocation);
  // No update is ever asked for here: the layout is complete at all times, and changes are
  // announced by update().
  if (method == "AboutToShow") return g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  if (method == "AboutToShowGroup")
    return g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, nullptr, 0, 4),
                                  g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, nullptr, 0, 4)));
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
}

void DbusMenu::answer_layout(GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 parent = 0, depth = 0;
  GVariant* names = nullptr;
  g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
  // The "@as" format hands out a reference of its own, which this releases on both ways out.
  g_ptr<GVariant> held{names};
  GVariant* layout = dbus_menu_layout(menu_, parent, depth, strings_of(names));
  if (layout == nullptr) return invalid_args(invocation, "no such menu item");
  // The revision goes with the layout so that a host can match it to the LayoutUpdated it heard.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", revision_, layout));
}

void DbusMenu::answer_group_properties(GVariant* parameters, GDBusMethodInvocation* invocation) {
  GVariant* ids = nullptr;
  GVariant* names = nullptr;
  g_variant_get(parameters, "(@ai@as)", &ids, &names);
  g_ptr<GVariant> held_ids{ids}, held_names{names};
  gsize count = 0;
  // The numbers are read in place from `ids`, which held_ids keeps alive until the reply is built;
  // an empty array gives a count of 0.
  const auto* numbers = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
  g_dbus_method_invocation_return_value(
      invocation,
      g_variant_new("(@a(ia{sv}))", dbus_menu_group_properties(menu_, {numbers, count}, strings_of(names))));
}

void DbusMenu::answer_property(GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 id = 0;
  const gchar* property = nullptr;
  g_variant_get(parameters, "(i&s)", &id, &property);
  const std::string wanted[] = {property};
  // Asks for a group of one node and one property, so the rules on numbers and defaults stay in
  // one place. The result is floating and must be sunk before the pointer owns it.
  g_ptr<GVariant> group{g_variant_ref_sink(dbus_menu_group_properties(menu_, {&id, 1}, wanted))};
  g_ptr<GVariant> value;
  // An unknown number leaves the group empty. Then, as when the dictionary lacks the property,
  // `value` stays null and the error below is sent.
  if (g_variant_n_children(group.get()) == 1) {
    g_ptr<GVariant> entry{g_variant_get_child_value(group.get(), 0)};
    g_ptr<GVariant> properties{g_variant_get_child_value(entry.get(), 1)};
    value.reset(g_variant_lookup_value(properties.get(), property, nullptr));
  }
  if (!value) return invalid_args(invocation, "no such property");
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
}

// Every event of the group as Event would take it; the numbers no node has are the answer.
void DbusMenu::answer_event_group(GVariant* parameters, GDBusMethodInvocation* invocation) {
  GVariantIter* events = nullptr;
  g_variant_get(parameters, "(a(isvu))", &events);
  g_ptr<GVariantIter> iter{events};
  GVariantBuilder errors;
  g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
  // Clicks are collected first and acted on after the reply, so the callback's work neither delays
  // the answer nor changes the menu while the numbers are being checked.
  std::vector<gint32> clicked;
  gint32 id = 0;
  const gchar* event = nullptr;
  while (g_variant_iter_loop(iter.get(), "(i&svu)", &id, &event, nullptr, nullptr)) {
    // The root exists but has no item, so 0 must be exempted or it would be reported as an error.
    // In a menu of four items, events for 1, 99 and 0 give the answer [99]; a click on 0 is
    // dropped later by choose.
    if (id != 0 && dbus_menu_item(menu_, id) == nullptr)
      g_variant_builder_add(&errors, "i", id);
    else if (std::string_view(event) == "clicked")
      clicked.push_back(id);
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
  for (gint32 chosen : clicked) choose(chosen);
}

void DbusMenu::choose(std::int32_t id) {
  const platform::MenuItem* chosen = dbus_menu_item(menu_, id);
  // What the host displays is not relied on: a click may name any number, so the item is checked
  // against the menu held now.
  if (chosen == nullptr || chosen->separator || chosen->has_submenu || !chosen->enabled) return;
  // The id is passed by reference from inside menu_, so a callback that needs it after a menu
  // change must keep a copy.
  chosen_(chosen->id);
}

}  // namespace veltro::linux_backend
