// The tooltips of the windows: one TooltipSurface per top-level
// window, widget bindings (pointer enter and leave), the queue of deferred
// bindings that the binder drains once a second, and the canvas areas of the
// result window with replace_tip.
//
// Window thread only, except bind_tip() without the immediate flag, which any
// thread may call (the queue is guarded; the drain binds on the window thread).
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>
#include <mutex>
#include <vector>

#include "orlimar/gui/tooltip_surface.h"

namespace velk {


// One rectangular area of a canvas (centre, size, text offsets in canvas pixels).
struct CanvasTipInfo {
  QWidget* window = nullptr;  // the canvas's top-level window
  QWidget* canvas = nullptr;
  int item_id = 0;
  QString text;
  int cx = 0;
  int cy = 0;
  int width = 28;
  int height = 28;
  int x_offset = 28;
  int y_offset = -28;
};

class Tooltips : public QObject {
  Q_OBJECT

 public:
  Tooltips(const QPixmap& tips_picture, const QColor& background, const QFont& font, QObject* parent = nullptr);

  // Gives `widget` a tooltip; deferred to the next drain unless `immediate`.
  void bind_tip(QWidget* widget, const QString& text, int x = 0, int y = 0, int x_offset = 0, int y_offset = 0,
                bool automatic = false, bool immediate = false);
  // Binds now (window thread); false when the widget is gone.
  bool bind_tip_sync(QWidget* widget, const QString& text, int x = 0, int y = 0, int x_offset = 0,
                     int y_offset = 0, bool automatic = false);
  void unbind_tip(QWidget* widget);
  bool is_bound(QWidget* widget) const { return bindings_.count(widget) != 0; }
  std::size_t deferred_count() const;

  // One pass of the deferred binder: takes the whole queue at once and binds
  // each entry in order; entries whose widget is gone are logged and dropped.
  void drain_deferred();
  // Starts the binder: a drain every second on the window thread.
  void start_binder();

  void show_tip(QWidget* window, const QString& text, int x, int y, int x_offset, int y_offset);
  void hide_tip(QWidget* window);
  // The surface of a window; null before the first tip shown there.
  TooltipSurface* surface(QWidget* window) const;

  void bind_tip_on_canvas_area(const CanvasTipInfo& info);
  // The first area with this canvas, its window and `item_id` gets `text`;
  // an empty text switches the area off.
  void replace_tip(QWidget* canvas, int item_id, const QString& text);
  std::size_t canvas_area_count() const { return areas_.size(); }
  // The text of that area; empty when it is off or there is none.
  QString canvas_tip_text(QWidget* canvas, int item_id) const;
  // The pointer moved to (px, py) over `canvas` (canvas pixels).
  void canvas_motion(QWidget* canvas, int px, int py);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Binding {
    QString text;
    int x, y, x_offset, y_offset;
  };
  struct Deferred {
    QPointer<QWidget> widget;
    QString text;
    int x, y, x_offset, y_offset;
    bool automatic;
  };

  TooltipSurface* surface_for(QWidget* window);

  QPixmap picture_;
  QColor background_;
  QFont font_;
  std::map<QWidget*, QPointer<TooltipSurface>> surfaces_;
  std::map<QObject*, Binding> bindings_;
  mutable std::mutex queue_mutex_;
  std::vector<Deferred> queue_;
  std::vector<CanvasTipInfo> areas_;
  std::vector<QObject*> canvases_with_handler_;
  std::vector<QObject*> windows_with_handler_;
  QTimer binder_;
};

}  // namespace velk
