/*
 * Sets up a new top-level window and shows it, centred in the work area when asked. For centring
 * on X11, start() sends a request on behalf of a probe window and returns; either the property
 * change that answers it or a timeout then leads to show(), which stops the other, moves the
 * window and maps it. In other cases start() calls show() at once. The filter and the timer hold a
 * bare pointer to the Placement, so its destructor has to withdraw both.
 */
#include "norva/gtk/placement.hpp"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <memory>
#include <utility>

#include "norva/gtk/gobject.hpp"

namespace norva::gtk {
namespace {

// Lives as long as its window: a window destroyed before the answer takes its probe along.
class Placement {
 public:
  Placement(GtkWindow* window, Size inner, bool center) : window_(window), inner_(inner), center_(center) {}
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;
  ~Placement() { stop_asking(); }

  void start() {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    if (!center_ || !GDK_IS_X11_DISPLAY(display)) return show({});
    GdkWindowAttr attributes{};
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.width = 1;
    attributes.height = 1;
    attributes.event_mask = GDK_PROPERTY_CHANGE_MASK;
    probe_.reset(gdk_window_new(nullptr, &attributes, 0));
    gdk_window_add_filter(probe_.get(), on_probe_event, this);
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = GDK_WINDOW_XID(probe_.get());
    request.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    // Sent to the root window with the substructure masks, which is how a client message reaches
    // the window manager.
    XSendEvent(xdisplay, DefaultRootWindow(xdisplay), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    // Nothing here waits for a reply, so the request must leave Xlib's buffer now, before the
    // timeout starts to count.
    XFlush(xdisplay);
    // Without a window manager nobody answers: then there is no frame.
    fallback_ = g_timeout_add_once(
        200,
        [](gpointer self) {
          auto* placement = static_cast<Placement*>(self);
          // This source ends by itself after the call; with its id cleared, stop_asking() does not
          // remove it a second time.
          placement->fallback_ = 0;
          placement->show({});
        },
        this);
  }

 private:
  struct Frame {
    int left = 0, right = 0, top = 0, bottom = 0;
  };

  static GdkFilterReturn on_probe_event(GdkXEvent* raw_event, GdkEvent*, gpointer self) {
    auto* placement = static_cast<Placement*>(self);
    const auto* event = static_cast<const XEvent*>(raw_event);
    GdkDisplay* display = gdk_window_get_display(placement->probe_.get());
    const Atom extents = gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS");
    if (placement->shown_ || event->type != PropertyNotify || event->xproperty.atom != extents)
      return GDK_FILTER_CONTINUE;
    Frame frame;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    // Reads four items in the order left, right, top, bottom. An answer of another type, format or
    // length leaves the frame at zero, and the window is still shown.
    if (XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), event->xproperty.window, extents, 0, 4, False, XA_CARDINAL,
                           &type, &format, &count, &after, &raw) == Success &&
        raw && format == 32 && count == 4) {
      const auto* values = reinterpret_cast<const long*>(raw);  // Xlib hands 32-bit items as longs
      // X counts device pixels, GTK logical ones: at scale 2 a title bar of 74 becomes 37.
      const int scale = gdk_window_get_scale_factor(placement->probe_.get());
      frame = {static_cast<int>(values[0]) / scale, static_cast<int>(values[1]) / scale,
               static_cast<int>(values[2]) / scale, static_cast<int>(values[3]) / scale};
    }
    if (raw) XFree(raw);
    placement->show(frame);
    return GDK_FILTER_REMOVE;
  }

  void stop_asking() {
    if (fallback_) g_source_remove(std::exchange(fallback_, 0));
    if (probe_) {
      // The filter goes at once, since `this` may be about to be freed; only the probe itself
      // outlives the call, handed over to the idle callback.
      gdk_window_remove_filter(probe_.get(), on_probe_event, this);
      // Destroyed from an idle callback: we may be inside the probe's own event filter.
      g_idle_add_once([](gpointer w) { gdk_window_destroy(static_cast<GdkWindow*>(w)); }, probe_.release());
    }
  }

  void show(Frame frame) {
    if (shown_) return;
    shown_ = true;
    stop_asking();
    if (center_) {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
      GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
      if (!monitor) monitor = gdk_display_get_monitor(display, 0);
      if (monitor) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        const int outer_width = inner_.width + frame.left + frame.right;
        const int outer_height = inner_.height + frame.top + frame.bottom;
        // For a work area at 0,32 of 1920x1048, an inner size of 1200x800 and a frame of 1, 1, 37,
        // 1, the outer size is 1202x838 and the window goes to 359,137.
        gtk_window_move(window_, area.x + (area.width - outer_width) / 2, area.y + (area.height - outer_height) / 2);
      }
    }
    gtk_widget_show_all(GTK_WIDGET(window_));
  }

  GtkWindow* window_;  // owns this placement
  Size inner_;
  bool center_;
  bool shown_ = false;
  guint fallback_ = 0;  // maps the window if no window manager answers
  struct Destroy {
    void operator()(GdkWindow* w) const { gdk_window_destroy(w); }
  };
  std::unique_ptr<GdkWindow, Destroy> probe_;  // asks the window manager for the frame
};

}  // namespace

void set_up_window(GtkWindow* window, const std::string& title, Size inner, std::optional<Size> min_inner,
                   bool resizable, bool maximized) {
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_default_size(window, inner.width, inner.height);
  gtk_window_set_resizable(window, resizable);
  if (min_inner) {
    GdkGeometry hints{};
    hints.min_width = min_inner->width;
    hints.min_height = min_inner->height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  // Asked before the window is mapped, so it opens maximized; the default size above is what it
  // returns to when restored.
  if (maximized) gtk_window_maximize(window);
}

void show_placed(GtkWindow* window, Size inner, bool center) {
  // Kept with the window first and started after, so that the pointer start() gives its callbacks
  // is to the kept object.
  keep_with(window, "norva-placement", std::make_unique<Placement>(window, inner, center)).start();
}

}  // namespace norva::gtk
