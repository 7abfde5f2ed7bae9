#!/usr/bin/python3
"""Plays the desktop's notification service on a private session bus: owns
org.freedesktop.Notifications and writes each notification it is sent to a file, one JSON
object a line. Prints "ready" once it owns the name. Each notification number it reads from
standard input is clicked: ActionInvoked(number, "default"). Usage: notification_service.py LOG

Runs with Debian's own Python (python3-gi), whatever python3 runs the tests."""
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>"""

log_path = sys.argv[1]
next_id = [0]
bus = []


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("recorder", "tests", "1", "1.2")))
    elif method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        next_id[0] += 1
        number = replaces or next_id[0]
        with open(log_path, "a") as f:
            f.write(json.dumps({"id": number, "app": app, "summary": summary, "body": body,
                                "actions": actions, "hints": sorted(hints)}) + "\n")
        invocation.return_value(GLib.Variant("(u)", (number,)))
    else:
        invocation.return_value(None)


def on_input(channel, condition):
    line = sys.stdin.readline()
    if not line:
        return False
    bus[0].emit_signal(None, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                       "ActionInvoked", GLib.Variant("(us)", (int(line), "default")))
    return True


def on_bus(connection, name):
    bus.append(connection)
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                      on_input)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call, None, None)


def on_name(connection, name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, lambda *a: sys.exit(1))
GLib.MainLoop().run()
