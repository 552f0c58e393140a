/*
 * Turns pointer events into tooltips drawn on one surface per top-level window. Widget bindings
 * land in bindings_, directly or through the locked queue that the timer empties, while canvas
 * areas land in areas_. The event filter sits on both kinds of widget: entering a bound widget
 * looks up its binding, moving over a canvas hit-tests its areas, and both paths end in
 * show_tip(). bindings_ and surfaces_ are keyed by raw addresses, so destroyed() handlers remove
 * an entry before its address can be reused.
 */
#include "orlimar/gui/tooltips.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

#include "common.h"
#include "config.h"
#include "orlimar/gui/tooltip_surface.h"
#include "orlimar/model/tip_geometry.h"

namespace velk {
namespace {
bool tips_enabled() { return config()->ui.show_equip_tips.enable; }

// The widget's position within its top-level window.
QPoint position_in_window(QWidget* widget) {
  // A top-level widget is its own window and sits at the origin. For others mapTo() adds up the
  // offsets of the parents: a label at (10, 5) in a panel at (100, 40) gives (110, 45).
  QWidget* window = widget->window();
  return widget == window ? QPoint(0, 0) : widget->mapTo(window, QPoint(0, 0));
}
}  // namespace

Tooltips::Tooltips(const QPixmap& tips_picture, const QColor& background, const QFont& font, QObject* parent)
    : QObject(parent), picture_(tips_picture), background_(background), font_(font) {
  // The interval is in milliseconds. The timer is set up but not running here; queued bindings
  // wait until start_binder() or a direct drain_deferred().
  binder_.setInterval(1000);
  connect(&binder_, &QTimer::timeout, this, &Tooltips::drain_deferred);
}

void Tooltips::bind_tip(QWidget* widget, const QString& text, int x, int y, int x_offset, int y_offset,
                        bool automatic, bool immediate) {
  // This path changes bindings_ without a lock and installs an event filter, so it belongs to the
  // window thread.
  if (immediate) {
    bind_tip_sync(widget, text, x, y, x_offset, y_offset, automatic);
    return;
  }
  std::lock_guard lock(queue_mutex_);
  // The QPointer becomes null if the widget dies while the entry waits, which is how the drain
  // recognises a dead target.
  queue_.push_back({QPointer<QWidget>(widget), text, x, y, x_offset, y_offset, automatic});
}

std::size_t Tooltips::deferred_count() const {
  std::lock_guard lock(queue_mutex_);
  return queue_.size();
}

bool Tooltips::bind_tip_sync(QWidget* widget, const QString& text, int x, int y, int x_offset, int y_offset,
                             bool automatic) {
  if (!widget) return false;
  // Zero means "not given" here, so just the zero values are filled in. A 28 by 28 widget at (110,
  // 45) with four zeros gets x 110, y 45, x_offset 28 and y_offset -28. Geometry is read at bind
  // time (at the drain for a deferred entry); a later move or resize needs a new binding.
  if (automatic) {
    const QPoint at = position_in_window(widget);
    if (x == 0) x = at.x();
    if (y == 0) y = at.y();
    if (x_offset == 0) x_offset = widget->width();
    if (y_offset == 0) y_offset = -widget->height();
  }
  // Must be read before the assignment below, which creates the entry. Binding again replaces text
  // and position but adds no second destroyed() handler.
  const bool known = bindings_.count(widget) != 0;
  bindings_[widget] = Binding{text, x, y, x_offset, y_offset};
  if (!known) {
    widget->installEventFilter(this);
    // By the time destroyed() fires the widget part is already gone, so the pointer serves as a
    // map key and is not dereferenced.
    connect(widget, &QObject::destroyed, this, [this](QObject* gone) { bindings_.erase(gone); });
  }
  return true;
}

void Tooltips::unbind_tip(QWidget* widget) {
  if (!widget || bindings_.erase(widget) == 0) return;
  widget->removeEventFilter(this);
  // Drops the destroyed() handler with the binding, so binding the widget again leaves a single
  // handler.
  QObject::disconnect(widget, nullptr, this, nullptr);
}

void Tooltips::drain_deferred() {
  std::vector<Deferred> entries;
  {
    // The lock covers the swap alone, so threads calling bind_tip() are not held up while widgets
    // are bound. Entries queued during this pass wait for the next one.
    std::lock_guard lock(queue_mutex_);
    entries.swap(queue_);
  }
  for (const Deferred& entry : entries) {
    if (!entry.widget) {
      LOG_ERROR("process_async_bind_tips err={}", "the widget was destroyed before its tooltip was bound");
      continue;
    }
    bind_tip_sync(entry.widget, entry.text, entry.x, entry.y, entry.x_offset, entry.y_offset, entry.automatic);
  }
}

void Tooltips::start_binder() { binder_.start(); }

// Looks up without creating, so hide_tip() on a window that has shown no tip adds no surface. Also
// null once the surface itself has been deleted, since the QPointer clears itself.
TooltipSurface* Tooltips::surface(QWidget* window) const {
  auto it = surfaces_.find(window);
  return it == surfaces_.end() ? nullptr : it->second.data();
}

// Creates the surface on first use, and again if the previous one was deleted while its window
// lived on.
TooltipSurface* Tooltips::surface_for(QWidget* window) {
  QPointer<TooltipSurface>& surface = surfaces_[window];
  if (!surface) {
    surface = new TooltipSurface(window, picture_, background_, font_);
    // The window pointer is captured because it is the map's key type; the signal would deliver a
    // QObject pointer.
    connect(window, &QObject::destroyed, this, [this, window] { surfaces_.erase(window); });
  }
  return surface;
}

void Tooltips::show_tip(QWidget* window, const QString& text, int x, int y, int x_offset, int y_offset) {
  if (!tips_enabled() || !window) return;
  // Hides the previous tip first, as the same surface is reused for the new text and box.
  hide_tip(window);
  const TipBox box = place_tip(text.toStdString(), x, y, x_offset, y_offset, window->width());
  surface_for(window)->show_text(text, box.x, box.y, box.width, box.height);
}

void Tooltips::hide_tip(QWidget* window) {
  if (TooltipSurface* s = surface(window)) s->hide_text();
}

// Each call appends an area, but the filter and the destroyed() handlers are set up once per
// canvas and once per window. Both pointers in `info` must be non-null.
void Tooltips::bind_tip_on_canvas_area(const CanvasTipInfo& info) {
  areas_.push_back(info);
  if (std::find(canvases_with_handler_.begin(), canvases_with_handler_.end(), info.canvas) ==
      canvases_with_handler_.end()) {
    canvases_with_handler_.push_back(info.canvas);
    // Without mouse tracking Qt sends move events only while a button is pressed, and hovering
    // would show nothing.
    info.canvas->setMouseTracking(true);
    info.canvas->installEventFilter(this);
    connect(info.canvas, &QObject::destroyed, this, [this](QObject* gone) {
      canvases_with_handler_.erase(std::remove(canvases_with_handler_.begin(), canvases_with_handler_.end(), gone),
                                   canvases_with_handler_.end());
    });
  }
  if (std::find(windows_with_handler_.begin(), windows_with_handler_.end(), info.window) ==
      windows_with_handler_.end()) {
    windows_with_handler_.push_back(info.window);
    connect(info.window, &QObject::destroyed, this, [this](QObject* gone) {
      areas_.erase(std::remove_if(areas_.begin(), areas_.end(),
                                  [gone](const CanvasTipInfo& area) { return area.window == gone; }),
                   areas_.end());
      windows_with_handler_.erase(std::remove(windows_with_handler_.begin(), windows_with_handler_.end(), gone),
                                  windows_with_handler_.end());
    });
  }
}

// Changes one area at most: a later area with the same key keeps its text, and without a match
// nothing happens.
void Tooltips::replace_tip(QWidget* canvas, int item_id, const QString& text) {
  for (CanvasTipInfo& area : areas_) {
    if (area.canvas == canvas && area.window == canvas->window() && area.item_id == item_id) {
      area.text = text;
      return;
    }
  }
}

QString Tooltips::canvas_tip_text(QWidget* canvas, int item_id) const {
  for (const CanvasTipInfo& area : areas_) {
    if (area.canvas == canvas && area.window == canvas->window() && area.item_id == item_id) return area.text;
  }
  return {};
}

void Tooltips::canvas_motion(QWidget* canvas, int px, int py) {
  if (!tips_enabled()) return;
  QWidget* window = canvas->window();
  bool matched = false;
  // The loop does not stop at a match. Where areas overlap, each match calls show_tip() on the
  // same surface, so the area added last stays visible.
  for (const CanvasTipInfo& area : areas_) {
    if (area.window != window || area.canvas != canvas || area.text.isEmpty()) continue;
    // Areas are stored by centre and both edges count as inside: cx 100 with width 28 covers 86 to
    // 114. Dividing by 2.0 keeps the half pixel of odd sizes for the test; the cast below then
    // drops it, so a left edge of 86.5 is shown from 86.
    const double left = area.cx - area.width / 2.0;
    const double top = area.cy - area.height / 2.0;
    if (left <= px && px <= area.cx + area.width / 2.0 && top <= py && py <= area.cy + area.height / 2.0) {
      // the surface lives in window coordinates; the canvas may sit inside the window
      const QPoint origin = position_in_window(canvas);
      show_tip(window, area.text, origin.x() + static_cast<int>(left), origin.y() + static_cast<int>(top),
               area.x_offset, area.y_offset);
      matched = true;
    }
  }
  if (!matched) hide_tip(window);
}

bool Tooltips::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter: {
      auto it = bindings_.find(watched);
      if (it != bindings_.end()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Binding& b = it->second;
        show_tip(widget->window(), b.text, b.x, b.y, b.x_offset, b.y_offset);
      }
      break;
    }
    case QEvent::Leave:
      if (bindings_.count(watched)) hide_tip(static_cast<QWidget*>(watched)->window());
      break;
    case QEvent::MouseMove:
      if (std::find(canvases_with_handler_.begin(), canvases_with_handler_.end(), watched) !=
          canvases_with_handler_.end()) {
        auto* canvas = static_cast<QWidget*>(watched);
        const QPoint at = static_cast<QMouseEvent*>(event)->pos();
        canvas_motion(canvas, at.x(), at.y());
      }
      break;
    default:
      break;
  }
  // The base class returns false, so watched widgets still receive their events.
  return QObject::eventFilter(watched, event);
}

}  // namespace velk
