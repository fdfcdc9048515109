#!/usr/bin/python3
"""A small freedesktop notification server for the tests, run on the test's private bus.

Prints the session bus address on standard output once it is ready, records every call as one JSON
line in the log file, and exits when its standard input closes.

The tests play the user with test.Notifications.InvokeAction(id, action), which sends the signal a
click on the notification's action would; with --invoke ACTION the server does so itself for every
notification that offers ACTION, and closes it then, as a server does after a click. CloseNotification
closes a notification with NotificationClosed (reason 3), as real servers do.

Modes: ok (answers), deny (refuses with AccessDenied), fail (fails with Error.Failed),
absent (owns no name: the bus has no notification server). It advertises "actions" and "body", and
"body-markup" with --markup; --no-actions leaves "actions" out. With --tray-host yes|no a
StatusNotifierWatcher runs beside it, answering IsStatusNotifierHostRegistered with that.
"""
import argparse
import json
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
REFUSALS = {
    "deny": ("org.freedesktop.DBus.Error.AccessDenied", "notifications are turned off"),
    "fail": ("org.freedesktop.DBus.Error.Failed", "notification server broken"),
}


def plain(value):
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    return repr(value)


class Server(dbus.service.Object):
    def __init__(self, bus, mode, log, markup, actions, invoke):
        super().__init__(bus, PATH)
        self.mode = mode
        self.capabilities = (["actions"] if actions else []) + ["body"] + (["body-markup"] if markup else [])
        self.log = log
        self.invoke = invoke
        self.next_id = 1

    def record(self, entry):
        self.log.write(json.dumps(entry) + "\n")
        self.log.flush()

    def answer_or_refuse(self, method):
        self.record({"method": method})
        if self.mode in REFUSALS:
            name, text = REFUSALS[self.mode]
            raise dbus.exceptions.DBusException(text, name=name)

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        self.answer_or_refuse("GetServerInformation")
        return ("veltro-test-server", "veltro", "1.0", "1.2")

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return self.capabilities

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        if self.mode in REFUSALS:
            self.answer_or_refuse("Notify")
        self.record({
            "method": "Notify",
            "app_name": str(app_name),
            "app_icon": str(app_icon),
            "summary": str(summary),
            "body": str(body),
            "actions": [str(a) for a in actions],
            "hints": {str(k): plain(v) for k, v in hints.items()},
            "timeout": int(timeout),
            "replaces_id": int(replaces_id),
        })
        number = int(replaces_id) if replaces_id else self.next_id
        if not replaces_id:
            self.next_id += 1
        if self.invoke and self.invoke in [str(a) for a in actions[0::2]]:
            GLib.idle_add(self.click, number, self.invoke)
        return dbus.UInt32(number)

    def click(self, number, action):
        self.ActionInvoked(number, action)
        self.NotificationClosed(number, 2)
        return False

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        self.record({"method": "CloseNotification", "id": int(notification_id)})
        self.NotificationClosed(notification_id, 3)

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, notification_id, action_key):
        pass

    @dbus.service.method("test.Notifications", in_signature="us", out_signature="")
    def InvokeAction(self, notification_id, action_key):
        self.ActionInvoked(notification_id, action_key)


WATCHER = "org.kde.StatusNotifierWatcher"
PROPERTIES = "org.freedesktop.DBus.Properties"


class Watcher(dbus.service.Object):
    def __init__(self, bus, host_registered):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.host_registered = host_registered

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == WATCHER and name == "IsStatusNotifierHostRegistered":
            return dbus.Boolean(self.host_registered)
        raise dbus.exceptions.DBusException(name, name="org.freedesktop.DBus.Error.UnknownProperty")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["ok", "deny", "fail", "absent"], default="ok")
    parser.add_argument("--log", required=True)
    parser.add_argument("--markup", action="store_true")
    parser.add_argument("--no-actions", action="store_true")
    parser.add_argument("--invoke", default="")
    parser.add_argument("--tray-host", choices=["yes", "no"])
    options = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    with open(options.log, "a", encoding="utf-8") as log:
        if options.mode != "absent":
            name = dbus.service.BusName(NAME, bus, do_not_queue=True)  # noqa: F841 (kept while serving)
            server = Server(bus, options.mode, log, options.markup, not options.no_actions, options.invoke)  # noqa: F841
        if options.tray_host:
            watcher_name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)  # noqa: F841
            watcher = Watcher(bus, options.tray_host == "yes")  # noqa: F841
        GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, lambda *_: loop.quit() or False)
        print(os.environ["DBUS_SESSION_BUS_ADDRESS"], flush=True)
        loop.run()


if __name__ == "__main__":
    main()
