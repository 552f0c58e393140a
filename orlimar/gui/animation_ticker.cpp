/*
 * Animates GIF buttons and result canvases from one timer. Each tick hands out frames by a single
 * running counter, so pictures with equal frame counts stay in step. Widgets are held through
 * QPointer and may be destroyed without being removed first; a later tick with animation enabled
 * drops their entries. Advance callbacks must not register further canvases, because the tick is
 * iterating over that list.
 */
#include "orlimar/gui/animation_ticker.h"

#include <algorithm>
#include <cmath>

#include "common.h"
#include "config.h"
#include "orlimar/gui/picture_button.h"
#include "orlimar/gui/picture_store.h"
#include "orlimar/model/grid_model.h"

namespace velk {

AnimationTicker::AnimationTicker(const PictureStore& pictures, const GridModel& model, QObject* parent)
    : QObject(parent), pictures_(pictures), model_(model) {
  // Single-shot, and restarted only after a tick has finished, so slow ticks cannot pile up. The
  // period is read anew each time, letting a changed frame rate take effect at the next restart.
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    try {
      tick();
      timer_.start(period_ms());
    } catch (const std::exception& e) {
      LOG_ERROR("gif_ticker err={}", e.what());
      // After a failed tick, wait a second so a lasting error does not flood the log. The counter
      // has not advanced, so the same step is tried again.
      timer_.start(1000);
    }
  });
}

int AnimationTicker::period_ms() {
  const double rate = config()->gif.frame_rate;
  // Written as !(rate > 0) so that NaN is caught along with zero and negatives; these and infinity
  // fall back to 100 ms. A rate of 24 gives 42 ms, and 5000 rounds to 0, which is raised to 1.
  if (!(rate > 0) || !std::isfinite(rate)) return 100;
  return std::max(1, static_cast<int>(std::lround(1000.0 / rate)));
}

void AnimationTicker::add(PictureButton* button) {
  if (!button || contains(button)) return;
  // The plain address is kept beside the QPointer so the log can still name the button once the
  // pointer has gone null.
  buttons_.push_back({QPointer<PictureButton>(button), button});
}

void AnimationTicker::remove(PictureButton* button) {
  // A destroyed button's entry never matches, even if a new button reuses its address; tick()
  // clears it instead.
  buttons_.erase(std::remove_if(buttons_.begin(), buttons_.end(),
                                [button](const Entry& entry) { return entry.button && entry.button == button; }),
                 buttons_.end());
}

bool AnimationTicker::contains(PictureButton* button) const {
  return std::any_of(buttons_.begin(), buttons_.end(),
                     [button](const Entry& entry) { return entry.button && entry.button == button; });
}

void AnimationTicker::add_canvas(QObject* owner, std::function<void(long long counter)> advance) {
  // An empty function would throw when called and so abort every tick.
  if (owner == nullptr || !advance) return;
  canvases_.push_back({QPointer<QObject>(owner), owner, std::move(advance)});
}

void AnimationTicker::start() { timer_.start(period_ms()); }

void AnimationTicker::tick() {
  // While animation is off, neither frames nor dead entries are handled, but the counter below
  // still advances.
  if (config()->gif.enable) {
    bool any_dead = false;
    for (const Entry& entry : buttons_) {
      PictureButton* button = entry.button.data();
      if (!button) {
        // Only noted here; erasing inside the loop would invalidate its iterators.
        any_dead = true;
        continue;
      }
      const QString& file = button->picture_file();
      if (!file.endsWith(QLatin1String(".gif"))) continue;
      // Drops ".gif" and the one character before it: "110101.gif" becomes "11010".
      const std::string code = file.left(file.size() - 5).toStdString();
      // A button whose piece has state 0 shows the unticked picture instead of a frame. Buttons
      // without a code skip this test and always animate.
      if (!button->code().empty() && model_.state(button->code()) == 0) {
        if (const Picture* unticked = pictures_.unticked(code)) button->set_picture(*unticked);
        continue;
      }
      const std::vector<QPixmap>* frames = pictures_.gif_frames(file);
      if (!frames || frames->empty()) continue;
      // The counter wraps by the number of frames: at 7 with three frames, index 1 is shown.
      button->set_picture(frames->at(static_cast<std::size_t>(counter_ % static_cast<long long>(frames->size()))),
                          file);
    }
    if (any_dead) {
      buttons_.erase(std::remove_if(buttons_.begin(), buttons_.end(),
                                    [](const Entry& entry) {
                                      if (entry.button) return false;
                                      LOG_DEBUG("gif_ticker will remove btn={}, 可能由于关闭了额外可选的窗口，如超界普雷, err={}",
                                                entry.address, "the widget was destroyed");
                                      return true;
                                    }),
                     buttons_.end());
    }
    bool any_dead_canvas = false;
    for (const CanvasEntry& entry : canvases_) {
      if (entry.owner) {
        // Canvases receive the running counter itself, not a frame index.
        entry.advance(counter_);
      } else {
        any_dead_canvas = true;
      }
    }
    if (any_dead_canvas) {
      canvases_.erase(std::remove_if(canvases_.begin(), canvases_.end(),
                                     [](const CanvasEntry& entry) {
                                       if (entry.owner) return false;
                                       LOG_DEBUG("gif_ticker will remove image_id={}, 可能由于关闭了结果界面, err={}",
                                                 entry.address, "the result window was destroyed");
                                       return true;
                                     }),
                      canvases_.end());
    }
  }
  ++counter_;
}

}  // namespace velk
