// The result window: the detail area of one rank, up to five rank rows, the
// summary strip, and for buffers the four ranking buttons, all drawn on one
// QGraphicsScene of 587 x 458 canvas pixels. Every text comes prepared from the
// run (ShownResults with its RankDisplay texts); the window only places them and
// the pictures. The detail buttons and ranking buttons redraw the existing items
// from the prepared per-rank data (change_rank, change_rank_type).
//
// Owned by the main window's ResultWindowOwner (a top-level window with the
// main window as parent). Window thread only. Canvas tooltips go through the
// main window's Tooltips, GIF pictures through its AnimationTicker; both drop
// this window's entries when it is destroyed.
#pragma once

#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>
#include <QWidget>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "calc_run.h"
#include "window_geometry.h"

class QGraphicsScene;
class QGraphicsView;
class QPushButton;

namespace velk {

class AnimationTicker;
class PictureStore;
class Tooltips;
struct Picture;

struct ResultWindowContext {
  const PictureStore* pictures = nullptr;  // required
  Tooltips* tooltips = nullptr;            // required
  AnimationTicker* ticker = nullptr;       // optional
  const EquipNameMap* names = nullptr;     // required: display names
  WindowRect geometry;                     // x, y, 585 x 456
  bool resizable = false;
};

class ResultWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int canvas_width = 587;
  static constexpr int canvas_height = 458;
  static constexpr int slot_codes_count = 11;

  // Builds the whole window (not shown). `results` must hold at least one rank
  // (deal) or one bless rank (buf); see has_results().
  ResultWindow(QWidget* owner, const ResultWindowContext& context, ShownResults results);
  ~ResultWindow() override;
  static bool has_results(const ShownResults& results);

  // ---- navigation ----
  // Shows rank `now` (0-4) of the ranking on show in the detail area.
  void change_rank(int now);
  // Buffers: shows ranking `in_type` (1 bless, 2 sun, 3 overall, 4 panel).
  void change_rank_type(int in_type);
  // The names box of the combination in the detail area (information box owned
  // by this window; opened without blocking).
  void show_name();
  QString names_text() const;

  // ---- state, for the tests ----
  JobKind kind() const { return results_.kind; }
  int current_rank() const { return current_rank_; }
  int rank_type_buf() const { return rank_type_buf_; }
  QGraphicsScene* scene() const { return scene_; }
  QWidget* canvas() const;  // the widget the canvas tooltips are bound to
  int rank_count() const;
  int detail_button_count() const { return static_cast<int>(detail_buttons_.size()); }
  QPushButton* detail_button(int rank) const { return detail_buttons_.at(static_cast<std::size_t>(rank)); }
  QPushButton* ranking_button(int i) const { return ranking_buttons_.at(static_cast<std::size_t>(i)); }
  QString detail_score() const;
  QString detail_stats() const;
  QString detail_skills() const;
  QString ranking_label() const;
  QString bless_line() const;
  QString sun_line() const;
  QString passive_text() const;
  QString summary() const;
  QString row_score(int rank) const;
  bool has_detail_shapeshifter() const { return detail_bbg_picture_ != nullptr; }
  bool has_row_shapeshifter(int rank) const;
  // The canvas tooltip of a detail picture (slot code or "weapon") or of a row picture.
  QString detail_tip(const std::string& slot) const;
  QString row_tip(int rank, const std::string& slot) const;
  QString detail_shapeshifter_tip() const;
  // The file of the picture a detail item shows ("11011n.gif"...).
  QString detail_picture_file(const std::string& slot) const;
  QPixmap detail_pixmap(const std::string& slot) const;

  // One animation step: every GIF picture item shows frame `counter`.
  void advance_gifs(long long counter);

 private:
  struct PictureItem {
    QGraphicsPixmapItem* item = nullptr;
    int tip_id = 0;
    QString file;
  };
  // Pictures of one rank: slot code or "weapon" -> picture; "bbg" when copied.
  using PictureMap = std::map<std::string, const Picture*>;

  void build_deal();
  void build_buf();
  // The detail area's slot pictures, and one rank row's slot and weapon pictures.
  void place_detail_pictures(const PictureMap& pictures, const std::map<std::string, QString>& tips);
  void place_row_pictures(int r, const PictureMap& row, const std::map<std::string, QString>& row_tips);
  void build_common();
  PictureMap pictures_of(const ResultRecord& record) const;
  std::map<std::string, QString> tips_of(const ResultRecord& record) const;
  const ResultRecord& record(int ranking, int rank) const;
  const RankDisplay& display(int ranking, int rank) const;
  int shown_ranking() const;

  QGraphicsSimpleTextItem* text_at(const QString& text, qreal x, qreal y, const QFont* font,
                                   bool centred = true);
  void set_centred_text(QGraphicsSimpleTextItem* item, const QString& text, const QFont* font = nullptr);
  PictureItem picture_at(const Picture* picture, qreal x, qreal y, const QString& tip, bool animated);
  void set_picture(PictureItem& item, const Picture* picture, const QString& tip);
  QPushButton* image_button(const QString& picture, int x, int y, const QColor& background);
  void redraw_detail_shapeshifter(const ResultRecord& record);
  void redraw_detail(const ResultRecord& record);
  void redraw_summary(const RankDisplay& display);

  ResultWindowContext context_;
  ShownResults results_;
  QFont guide_font_;
  QFont mid_font_;
  QColor dark_main_;
  QColor dark_blue_;
  QGraphicsScene* scene_ = nullptr;
  QGraphicsView* view_ = nullptr;
  int next_tip_id_ = 1;

  int current_rank_ = 0;
  int rank_type_buf_ = 3;

  std::map<std::string, PictureItem> detail_pictures_;  // slot codes and "weapon"
  std::map<int, std::map<std::string, PictureItem>> row_pictures_;
  std::map<int, QGraphicsSimpleTextItem*> row_scores_;
  std::array<QGraphicsSimpleTextItem*, 5> row_bbg_captions_{};
  std::array<PictureItem, 5> row_bbg_pictures_{};
  QGraphicsSimpleTextItem* detail_bbg_caption_ = nullptr;
  QGraphicsPixmapItem* detail_bbg_picture_ = nullptr;
  int detail_bbg_tip_id_ = 0;
  std::vector<PictureItem*> animated_;  // gif_image_ids

  QGraphicsSimpleTextItem* score_text_ = nullptr;
  QGraphicsSimpleTextItem* stats_text_ = nullptr;
  QGraphicsSimpleTextItem* skills_text_ = nullptr;
  QGraphicsSimpleTextItem* label_text_ = nullptr;
  QGraphicsSimpleTextItem* bless_text_ = nullptr;
  QGraphicsSimpleTextItem* sun_text_ = nullptr;
  QGraphicsSimpleTextItem* passive_text_ = nullptr;
  QGraphicsSimpleTextItem* summary_text_ = nullptr;
  std::vector<QPushButton*> detail_buttons_;
  std::vector<QPushButton*> ranking_buttons_;
};

}  // namespace velk
