// The animation ticker: every 1 / gif.frame_rate seconds (read at
// each tick) it shows the next frame of the GIF that each widget of
// `gif_buttons` shows, all on one shared counter. Piece buttons animate only
// while ticked (an unticked one gets its unticked picture and drops out of the
// GIF until a click shows it again); weapon labels always animate. Dead
// widgets (their nested window was closed) are removed after the pass with the
// debug line "gif_ticker will remove btn=...".
//
// A timer of the window's event loop: everything runs on the window thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

#include "orlimar/gui/picture_button.h"

namespace velk {

class GridModel;
class PictureStore;

class AnimationTicker : public QObject {
  Q_OBJECT

 public:
  AnimationTicker(const PictureStore& pictures, const GridModel& model, QObject* parent = nullptr);

  // Adds a widget once (a piece button when it has a code, else a weapon label).
  void add(PictureButton* button);
  void remove(PictureButton* button);
  bool contains(PictureButton* button) const;
  // A canvas with animated pictures (gif_image_ids): `advance` shows the frame
  // of the counter on each of its GIF items. Dropped, with the debug line
  // "gif_ticker will remove image_id=...", once `owner` is destroyed.
  void add_canvas(QObject* owner, std::function<void(long long counter)> advance);
  std::size_t canvas_count() const { return canvases_.size(); }
  std::size_t size() const { return buttons_.size(); }
  long long counter() const { return counter_; }

  void start();
  // One period: a frame for every widget when gif.enable holds, then counter + 1.
  void tick();
  // The period of the next tick in milliseconds (1000 / gif.frame_rate).
  static int period_ms();

 private:
  struct Entry {
    QPointer<PictureButton> button;
    const void* address;  // for the debug line of a dead widget
  };

  const PictureStore& pictures_;
  const GridModel& model_;
  struct CanvasEntry {
    QPointer<QObject> owner;
    const void* address;
    std::function<void(long long)> advance;
  };

  std::vector<Entry> buttons_;
  std::vector<CanvasEntry> canvases_;
  long long counter_ = 0;
  QTimer timer_;
};

}  // namespace velk
