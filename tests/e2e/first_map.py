#!/usr/bin/env python3
"""Prints where the first top-level window named $1 (UTF-8) is when it is
first mapped, as "WxH+X+Y", from the X server's own events: every
top-level window's creation and change of place reaches the root window's
listeners in order, so the place at its first map is known exactly,
however soon it moves afterwards. Needs no window manager (one would
reparent the window). Prints "listening" once it listens."""
import ctypes
import sys

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
    ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_void_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]

C = ctypes


class Head(C.Structure):
    _fields_ = [("type", C.c_int), ("serial", C.c_ulong), ("send_event", C.c_int),
                ("display", C.c_void_p), ("event", C.c_ulong), ("window", C.c_ulong)]


class Placed(C.Structure):  # CreateNotify and ConfigureNotify share this start
    _fields_ = Head._fields_ + [("x", C.c_int), ("y", C.c_int), ("width", C.c_int),
                                ("height", C.c_int)]


class Event(C.Union):
    _fields_ = [("head", Head), ("placed", Placed), ("pad", C.c_long * 24)]


CREATE, MAP, CONFIGURE = 16, 19, 22
SUBSTRUCTURE_NOTIFY = 1 << 19

# A window that is gone before its name is read is no error of ours.
ERROR_HANDLER = C.CFUNCTYPE(C.c_int, C.c_void_p, C.c_void_p)(lambda d, e: 0)
x11.XSetErrorHandler(ERROR_HANDLER)

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no display")
root = x11.XDefaultRootWindow(display)
net_wm_name = x11.XInternAtom(display, b"_NET_WM_NAME", 0)
utf8 = x11.XInternAtom(display, b"UTF8_STRING", 0)
x11.XSelectInput(display, root, SUBSTRUCTURE_NOTIFY)
x11.XSync(display, 0)
print("listening", flush=True)


def name_of(window):
    kind, fmt = C.c_ulong(), C.c_int()
    count, after, data = C.c_ulong(), C.c_ulong(), C.c_void_p()
    if x11.XGetWindowProperty(display, window, net_wm_name, 0, 1024, 0, utf8, C.byref(kind),
                              C.byref(fmt), C.byref(count), C.byref(after),
                              C.byref(data)) != 0 or not data.value:
        return ""
    text = C.string_at(data.value, count.value).decode("utf-8", "replace")
    x11.XFree(data)
    return text


wanted = sys.argv[1]
places = {}
event = Event()
while True:
    x11.XNextEvent(display, C.byref(event))
    kind = event.head.type
    if kind in (CREATE, CONFIGURE):
        p = event.placed
        places[p.window] = (p.width, p.height, p.x, p.y)
    elif kind == MAP and event.head.window in places and name_of(event.head.window) == wanted:
        print("%dx%d+%d+%d" % places[event.head.window], flush=True)
        break
