#!/usr/bin/env python3
"""Without a window manager nobody gives a new window the keyboard: the main window, shown after
the splash, must take the X input focus itself, or Ctrl+L does nothing until a click.

Usage: keyboard_without_window_manager.py PATH_TO_DUNVIK
Runs the program on its own Xvfb server, with private settings, and waits for the focus to reach
its main window."""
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
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        connection = ctypes.c_void_p(x.XOpenDisplay(display.encode()))
        focused = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not (focused or "").startswith("Dunvik"):
            time.sleep(0.1)
            focus, revert, name = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_char_p()
            x.XGetInputFocus(connection, ctypes.byref(focus), ctypes.byref(revert))
            if focus.value > 1 and x.XFetchName(connection, focus.value, ctypes.byref(name)) and name.value:
                focused = name.value.decode()
        print("focus:", focused)
        sys.exit(0 if (focused or "").startswith("Dunvik") else 1)
    finally:
        window.kill()
        window.wait()
        server.kill()
        server.wait()
