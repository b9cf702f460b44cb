#!/usr/bin/env python3
"""Without a window manager nobody gives a window the keyboard nor a place: the main window, shown
after the splash, must take the X input focus itself, and take it back when a dialog or the preview
closes over it, or its shortcuts (Ctrl+L, Del) do nothing until a click; the preview must open
beside it, not at 0,0 over its menus. Copy and drags go through the X server itself.

Usage: keyboard_without_window_manager.py PATH_TO_DUNVIK
Runs the program on its own Xvfb server, with private settings and temporary folder and an archive
of 1,001 entries, waits for the focus to reach its main window, then opens the file dialog with
Ctrl+L, closes it with Escape, and waits for the focus to come back; then opens the preview with
Enter, looks where it stands, closes it with Escape, waits for the focus to come back and opens it
again. Then Ctrl+C on the first row puts its name on the clipboard; a drag of every row asks first,
and answered Non writes nothing; a drag of one row let go where nothing takes it leaves no file."""
import ctypes
import os
import signal
import subprocess
import struct
import sys
import tempfile
import time

program = sys.argv[1]


def give_up(signum, frame):
    raise TimeoutError("no answer from the program or the X server within two minutes")


signal.signal(signal.SIGALRM, give_up)  # a stuck step fails the test, and the finally below still cleans up
signal.alarm(120)
with tempfile.TemporaryDirectory() as home:
    config = os.path.join(home, "config", "Dunvik")
    os.makedirs(config)
    with open(os.path.join(config, "HKEY_CURRENT_USER.reg"), "w") as f:
        f.write('REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Dunvik\\Dunvik]\n"bWarningShown"=dword:00000001\n'
                '"bShowSplash"=dword:00000001\n"bAssocIMG"=dword:00000000\n')
    archive = os.path.join(home, "test.img")
    entries = 1001  # one more than a drag takes without asking
    with open(archive, "wb") as f:
        f.write(b"texte lisible\n".ljust(2048, b" ") * entries)
    with open(os.path.join(home, "test.dir"), "wb") as f:
        f.write(b"".join(struct.pack("<ii24s", i, 1, b"lisez.txt" if i == 0 else b"e%04d.dat" % i)
                         for i in range(entries)))
    temporary = os.path.join(home, "tmp")
    os.makedirs(temporary)
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    display = ":" + os.read(read, 16).decode().strip()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), TMPDIR=temporary)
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

        xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                               ctypes.c_ulong]
        xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

        def pointer(to, pressed=None):
            """Moves the pointer to `to` in small steps, then presses or lets go of its button."""
            for _ in range(8):
                xtest.XTestFakeMotionEvent(connection, -1, to[0], to[1], 0)
                x.XFlush(connection)
                time.sleep(0.05)
            if pressed is not None:
                xtest.XTestFakeButtonEvent(connection, 1, pressed, 0)
                x.XFlush(connection)
                time.sleep(0.2)

        def drag_from(start):
            pointer(start, True)
            for step in range(1, 9):  # past the distance that starts a drag
                xtest.XTestFakeMotionEvent(connection, -1, start[0] + 4 * step, start[1] + 30 * step, 0)
                x.XFlush(connection)
                time.sleep(0.05)

        def drag_folders():
            return [name for name in os.listdir(temporary) if name.startswith("dunvik-")]

        # The clipboard's text, asked of its owner as any X program asks it.
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
            [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XConvertSelection.argtypes = [ctypes.c_void_p] + [ctypes.c_ulong] * 5
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                         ctypes.c_long, ctypes.c_int, ctypes.c_ulong] + [ctypes.c_void_p] * 5
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]

        def clipboard_text():
            requester = x.XCreateSimpleWindow(connection, x.XDefaultRootWindow(connection), 0, 0, 1, 1, 0, 0, 0)
            utf8, slot = x.XInternAtom(connection, b"UTF8_STRING", 0), x.XInternAtom(connection, b"DUNVIK_TEST", 0)
            x.XConvertSelection(connection, x.XInternAtom(connection, b"CLIPBOARD", 0), utf8, slot, requester, 0)
            x.XFlush(connection)
            event = ctypes.create_string_buffer(192)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                while x.XPending(connection):
                    x.XNextEvent(connection, event)
                    if ctypes.c_int.from_buffer(event).value == 31:  # SelectionNotify
                        kind, size, count, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
                        data = ctypes.c_char_p()
                        x.XGetWindowProperty(connection, requester, slot, 0, 65536, 1, 0, ctypes.byref(kind),
                                             ctypes.byref(size), ctypes.byref(count), ctypes.byref(left),
                                             ctypes.byref(data))
                        return (data.value or b"").decode()
                time.sleep(0.05)
            return None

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
        press("Escape")
        wait_for_focus("Dunvik")

        press("Home")
        press("Control_L", "c")
        time.sleep(0.5)
        copied = clipboard_text()
        print("copied:", repr(copied))
        if copied != "lisez.txt":
            sys.exit(1)

        first_row = (main[0] + 40, main[1] + 52)  # under the menus and the headings
        press("Shift_L", "End")
        drag_from(first_row)
        wait_for_focus("Confirmation")
        press("Escape")
        pointer(first_row, False)
        wait_for_focus("Dunvik")
        print("after Non:", drag_folders())
        if drag_folders():
            sys.exit(1)

        press("Home")
        drag_from(first_row)
        pointer((5, 5))
        written = drag_folders()
        pointer((5, 5), False)
        time.sleep(0.5)
        print("during the drag:", written, "after:", drag_folders())
        if not written or drag_folders():
            sys.exit(1)
    finally:
        window.kill()
        window.wait()
        server.kill()
        server.wait()
