// Prints one line per top-level window the X server maps: "<CLOCK_MONOTONIC ns> <pid> <xid> <w> <h>".
// Event-driven, so the map time is not blurred by a polling interval. The window manager
// reparents clients, so a map seen on the root is a frame; its client carries _NET_WM_PID.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <ctime>

namespace {

Atom net_wm_pid;

// Windows vanish while we look at them; a failed request then just finds nothing.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

long pid_of(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32 && count == 1)
    pid = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return pid;
}

// The first window at or below `window` that names its process.
Window client_of(Display* display, Window window, long& pid, int depth = 0) {
  if ((pid = pid_of(display, window)) > 0) return window;
  if (depth > 4) return None;
  Window root = None, parent = None, *children = nullptr;
  unsigned count = 0;
  Window found = None;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && found == None; ++i) found = client_of(display, children[i], pid, depth + 1);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "mapwatch: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify || event.xmap.event != root || event.xmap.override_redirect) continue;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long pid = -1;
    const Window client = client_of(display, event.xmap.window, pid);
    XWindowAttributes attributes{};
    if (client == None || !XGetWindowAttributes(display, client, &attributes)) continue;
    std::printf("%lld %ld %lu %d %d\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, pid, client,
                attributes.width, attributes.height);
    std::fflush(stdout);
  }
}
