#!/usr/bin/env python3
"""Without a window manager nobody gives a window the keyboard nor a place: the main window, shown
after the splash, must take the X input focus itself, and take it back when a dialog or the preview
closes over it, or its shortcuts (Ctrl+L, Del) do nothing until a click; the preview must open
beside it, not at 0,0 over its menus.

Usage: keyboard_without_window_manager.py PATH_TO_DUNVIK
Runs the program on its own Xvfb server, with private settings and a one-entry archive, waits for
the focus to reach its main window, then opens the file dialog with Ctrl+L, closes it with Escape,
and waits for the focus to come back; then opens the preview with Enter, looks where it stands,
closes it with Escape, waits for the focus to come back and opens it again."""
import ctypes
import os
import subprocess
import struct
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
    archive = os.path.join(home, "test.img")
    with open(archive, "wb") as f:
        f.write(b"texte lisible\n".ljust(2048, b" "))
    with open(os.path.join(home, "test.dir"), "wb") as f:
        f.write(struct.pack("<ii24s", 0, 1, b"lisez.txt"))
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    display = ":" + os.read(read, 16).decode().strip()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"))
    window = subprocess.Popen([program, archive], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
                return name.value.decode("latin-1")  # WM_NAME is ISO 8859-1
            return None

        x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong

        def focused_rectangle():
            """The focused window's left, top, width and height on the screen."""
            focus, revert = ctypes.c_ulong(), ctypes.c_int()
            x.XGetInputFocus(connection, ctypes.byref(focus), ctypes.byref(revert))
            root, left, top = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
            width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
            x.XGetGeometry(connection, focus.value, ctypes.byref(root), ctypes.byref(left), ctypes.byref(top),
                           ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth))
            child = ctypes.c_ulong()
            x.XTranslateCoordinates(connection, focus.value, x.XDefaultRootWindow(connection), 0, 0,
                                    ctypes.byref(left), ctypes.byref(top), ctypes.byref(child))
            return left.value, top.value, width.value, height.value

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
        main = focused_rectangle()
        press("Return")
        wait_for_focus("Aperçu")
        preview = focused_rectangle()
        print("main:", main, "preview:", preview)
        menus = (main[0], main[1], main[2], 20)  # the menu bar is at least as high as that
        overlaps = (preview[0] < menus[0] + menus[2] and menus[0] < preview[0] + preview[2] and
                    preview[1] < menus[1] + menus[3] and menus[1] < preview[1] + preview[3])
        if preview[:2] == (0, 0) or overlaps:
            sys.exit(1)
        press("Escape")
        wait_for_focus("Dunvik")
        press("Return")
        wait_for_focus("Aperçu")
    finally:
        window.kill()
        window.wait()
        server.kill()
        server.wait()
