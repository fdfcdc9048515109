#!/usr/bin/python3
"""A desktop settings portal for the end-to-end tests, on the session bus of DBUS_SESSION_BUS_ADDRESS.

Answers the appearance's color-scheme with "no preference" (0) until the desktop's choice changes: each
SIGUSR1 turns it dark (1), then light (2), then dark again, and sends SettingChanged as a portal does.
Writes "ready" on standard output once it owns the portal's name; exits on SIGTERM.
"""
import signal

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
APPEARANCE = "org.freedesktop.appearance"
COLOR_SCHEME = "color-scheme"
DARK, LIGHT = 1, 2


class Settings(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.color_scheme = 0

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        if (namespace, key) != (APPEARANCE, COLOR_SCHEME):
            raise dbus.exceptions.DBusException("no such setting", name="org.freedesktop.portal.Error.NotFound")
        return dbus.UInt32(self.color_scheme, variant_level=1)

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass

    def flip(self):
        self.color_scheme = LIGHT if self.color_scheme == DARK else DARK
        self.SettingChanged(APPEARANCE, COLOR_SCHEME, dbus.UInt32(self.color_scheme, variant_level=1))
        return True


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)  # noqa: F841 (kept while serving)
    settings = Settings(bus)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, settings.flip)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: loop.quit() or False)
    print("ready", flush=True)
    loop.run()


if __name__ == "__main__":
    main()
