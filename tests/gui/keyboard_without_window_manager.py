#!/usr/bin/env python3
"""Without a window manager nobody gives a window the keyboard: the main window, shown after the
splash, must take the X input focus itself, and take it back when a dialog closes over it, or its
shortcuts (Ctrl+L, Del) do nothing until a click.

Usage: keyboard_without_window_manager.py PATH_TO_DUNVIK
Runs the program on its own Xvfb server, with private settings, waits for the focus to reach its
main window, then opens the file dialog with Ctrl+L, closes it with Escape, and waits for the focus
to come back."""
import ctypes
import os
import subprocess
import sys
import tempfile
import time

program = sys.argv[1]
with tempfile.TemporaryDirectory() as home:
    config = os.path.join(home, "config", "Dunvik")
    os.makedirs(config)
    with open(os.path.join(config, "HKEY_CURRENT_USER.reg"), "w") as f:
        f.write('REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Dunvik\\Dunvik]\n"bWarningShown"=dword:00000001\n'
                '"bShowSplash"=dword:00000001\n"bAssocIMG"=dword:00000000\n')
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    display = ":" + os.read(read, 16).decode().strip()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"))
    window = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        xtest = ctypes.cdll.LoadLibrary("libXtst.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        connection = ctypes.c_void_p(x.XOpenDisplay(display.encode()))

        def focused_window():
            focus, revert, name = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_char_p()
            x.XGetInputFocus(connection, ctypes.byref(focus), ctypes.byref(revert))
            if focus.value > 1 and x.XFetchName(connection, focus.value, ctypes.byref(name)) and name.value:
                return name.value.decode()
            return None

        def wait_for_focus(title):
            focused = None
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and not (focused or "").startswith(title):
                time.sleep(0.1)
                focused = focused_window()
            print("focus:", focused)
            if not (focused or "").startswith(title):
                sys.exit(1)

        def press(*keys):
            codes = [x.XKeysymToKeycode(connection, x.XStringToKeysym(key.encode())) for key in keys]
            for code in codes:
                xtest.XTestFakeKeyEvent(connection, code, True, 0)
            for code in reversed(codes):
                xtest.XTestFakeKeyEvent(connection, code, False, 0)
            x.XFlush(connection)

        wait_for_focus("Dunvik")
        press("Control_L", "l")
        wait_for_focus("Ouvrir")
        press("Escape")
        wait_for_focus("Dunvik")
    finally:
        window.kill()
        window.wait()
        server.kill()
        server.wait()
