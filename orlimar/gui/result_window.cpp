/*
 * Shows finished rankings on a graphics canvas: a detail area for one selected record and a column
 * of rows for the top ranks. The constructor draws everything once, through build_deal() or
 * build_buf() and then build_common(). After that the buttons change the existing items in place:
 * change_rank() picks another record, change_rank_type() another ranking. Both redraw from the
 * stored results and keep current_rank_ and rank_type_buf_ in step with the display, which the
 * names box relies on. Text and picture items carry their anchor point as item data, so new
 * content of another size is placed again around the same point.
 */
#include "orlimar/gui/result_window.h"

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMessageBox>
#include <QPushButton>

#include "common.h"
#include "config.h"
#include "orlimar/gui/animation_ticker.h"
#include "orlimar/gui/picture_store.h"
#include "orlimar/gui/tooltips.h"
#include "version.h"

namespace velk {
namespace {

// The keys of the picture maps and, by position, the index into kDetailAt and the column of a rank
// row. Changing the order here moves pictures in both areas.
constexpr std::array<const char*, 11> kSlots = {"11", "12", "13", "14", "15", "21", "22", "23", "31", "32", "33"};
struct Point {
  int x, y;
};
// Detail-area positions of the slots, in kSlots order.
constexpr std::array<Point, 11> kDetailAt = {
    {{57, 57}, {27, 87}, {27, 57}, {57, 87}, {27, 117}, {189, 57}, {219, 57}, {219, 87}, {189, 87}, {219, 117},
     {189, 117}}};
constexpr const char* kShapeshifterCaption = "百变怪=>";
constexpr int kRowStep = 78;

QString q(const std::string& text) { return QString::fromStdString(text); }

QColor colour_of(const RgbColour& rgb) { return QColor(rgb[0], rgb[1], rgb[2]); }

// Only the exact weight "bold" gives a bold font; other values give a normal one.
QFont font_of(const FontConfig& font) {
  QFont result(QString::fromStdString(font.family));
  result.setPointSize(font.size);
  result.setBold(font.weight == "bold");
  return result;
}

// The first two characters of a code name its slot, so 11011 belongs to slot 11. A six-character
// code gives an empty string, which pictures_of() takes as having no slot.
std::string slot_of(const std::string& code) { return code.size() != 6 ? code.substr(0, 2) : std::string(); }

}  // namespace

// Meant to be asked before a window is built: the builders read rank 0 through at(), which throws
// when a ranking is empty.
bool ResultWindow::has_results(const ShownResults& results) {
  if (results.rankings.empty()) return false;
  return !results.rankings.front().empty();  // deal: the ranking; buf: the bless ranking
}

ResultWindow::ResultWindow(QWidget* owner, const ResultWindowContext& context, ShownResults results)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), context_(context), results_(std::move(results)) {
  // Fonts and colours are copied out of this configuration, so an open window keeps its look when
  // the configuration is later replaced.
  const std::shared_ptr<const Config> cfg = config();
  guide_font_ = font_of(cfg->ui.fonts.guide_font);
  mid_font_ = font_of(cfg->ui.fonts.mid_font);
  dark_main_ = colour_of(cfg->ui.background.main);
  dark_blue_ = colour_of(cfg->ui.background.blue);
  LOG_DEBUG("show_result: job_type={}, ele_skill={}\nrank_list={} rankings", job_kind_name(results_.kind),
            results_.ele_skill, results_.rankings.size());

  setObjectName(QStringLiteral("result_window"));
  setWindowTitle(q(result_window_title(results_)));
  const WindowRect& g = context_.geometry;
  move(g.x, g.y);
  resize(g.width, g.height);
  if (!context_.resizable) setFixedSize(g.width, g.height);
  setAttribute(Qt::WA_DeleteOnClose);

  scene_ = new QGraphicsScene(0, 0, canvas_width, canvas_height, this);
  view_ = new QGraphicsView(scene_, this);
  view_->setObjectName(QStringLiteral("result_canvas"));
  view_->setFrameShape(QFrame::NoFrame);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  view_->setBackgroundBrush(dark_main_);
  // The view sits two pixels up and left of the window's corner, so scene point (122, 20) appears
  // at (120, 18) of the window. The buttons are children of the window and use window coordinates
  // directly.
  view_->setGeometry(-2, -2, canvas_width, canvas_height);

  const QPixmap background = context_.pictures->fixed(results_.kind == JobKind::deal ? QStringLiteral("bg_result.png")
                                                                                      : QStringLiteral("bg_result2.png"));
  // Added before the other items, so the background lies beneath them. It is centred on (293,
  // 229): a picture of 586 by 458 starts at (0, 0).
  if (!background.isNull()) {
    QGraphicsPixmapItem* item = scene_->addPixmap(background);
    item->setPos(293 - background.width() / 2.0, 229 - background.height() / 2.0);
  }
  if (results_.kind == JobKind::deal) {
    build_deal();
  } else {
    build_buf();
  }
  // Has to follow the kind's own builder, because it asks shown_ranking(), which for buf depends
  // on the rank_type_buf_ that build_buf() sets.
  build_common();
  // Registered last, when animated_ is filled. Without a ticker the GIFs stay on their first
  // frame.
  if (context_.ticker != nullptr) context_.ticker->add_canvas(this, [this](long long c) { advance_gifs(c); });
  setFocus();
}

ResultWindow::~ResultWindow() = default;

QWidget* ResultWindow::canvas() const { return view_->viewport(); }

// rank_type_buf_ counts from 1 and the rankings from 0, so type 3 shows ranking 2. A deal result
// shows ranking 0.
int ResultWindow::shown_ranking() const { return results_.kind == JobKind::deal ? 0 : rank_type_buf_ - 1; }

// For buf this counts ranking 2 whichever ranking is shown, and gives 0 when that ranking does not
// exist.
int ResultWindow::rank_count() const {
  const std::size_t ranking = results_.kind == JobKind::deal ? 0 : 2;
  return ranking < results_.rankings.size() ? static_cast<int>(results_.rankings[ranking].size()) : 0;
}

// at() throws on an index out of range, so callers check the rank first; change_rank() does so
// before it comes here.
const ResultRecord& ResultWindow::record(int ranking, int rank) const {
  return results_.rankings.at(static_cast<std::size_t>(ranking)).at(static_cast<std::size_t>(rank)).second;
}

const RankDisplay& ResultWindow::display(int ranking, int rank) const {
  return results_.display.at(static_cast<std::size_t>(ranking)).at(static_cast<std::size_t>(rank));
}

// Maps slot keys, "weapon" and "bbg" to pictures. The first entry of equips is the weapon and the
// rest are pieces, hence the loop from 1. Pieces listed as not owned take the unticked picture,
// while weapon and shapeshifter take the ticked one. A picture the store lacks is entered as null,
// which draws as nothing. "bbg" is present exactly when the record has a baibianguai, so callers
// that test that field may use at("bbg").
ResultWindow::PictureMap ResultWindow::pictures_of(const ResultRecord& r) const {
  PictureMap map;
  const PictureStore& store = *context_.pictures;
  for (std::size_t i = 1; i < r.equips.size(); ++i) {
    const std::string& code = r.equips[i];
    const std::string slot = slot_of(code);
    if (slot.empty()) continue;
    const bool not_owned =
        std::find(r.not_owned_equips.begin(), r.not_owned_equips.end(), code) != r.not_owned_equips.end();
    map[slot] = not_owned ? store.unticked(code) : store.ticked(code);
  }
  if (!r.equips.empty()) map["weapon"] = store.ticked(r.equips.front());
  if (r.baibianguai) map["bbg"] = store.ticked(*r.baibianguai);
  return map;
}

std::map<std::string, QString> ResultWindow::tips_of(const ResultRecord& r) const {
  std::map<std::string, QString> tips;
  // subspan(1) below needs at least one element. A record without equips therefore has no "weapon"
  // tip, and the row code that reads it through at() would throw.
  if (r.equips.empty()) return tips;
  for (const auto& [slot, name] :
       get_slot_names_dict(*context_.names, std::span<const std::string>(r.equips).subspan(1))) {
    tips[slot] = q(name);
  }
  tips["weapon"] = q(context_.names->at(r.equips.front()));
  if (r.baibianguai) tips["bbg"] = q(context_.names->at(*r.baibianguai));
  return tips;
}

// Stores the centring flag as data 0 and the anchor as data 1 before setting the text, since
// set_centred_text() reads both to place the item. A null font leaves the item its default font.
QGraphicsSimpleTextItem* ResultWindow::text_at(const QString& text, qreal x, qreal y, const QFont* font,
                                               bool centred) {
  auto* item = scene_->addSimpleText(QString());
  item->setBrush(Qt::white);
  if (font != nullptr) item->setFont(*font);
  item->setData(0, centred);
  item->setData(1, QPointF(x, y));
  set_centred_text(item, text);
  return item;
}

// Replaces the text and places it again around its stored anchor: a box of 60 by 20 anchored at
// (122, 125) goes to (92, 115). The font is set first because the box depends on it. Use it for
// items made by text_at(); an item without the stored data, such as sun_text_, would land at (0,
// 0).
void ResultWindow::set_centred_text(QGraphicsSimpleTextItem* item, const QString& text, const QFont* font) {
  if (font != nullptr) item->setFont(*font);
  item->setText(text);
  const QPointF at = item->data(1).toPointF();
  const QRectF box = item->boundingRect();
  if (item->data(0).toBool()) {
    item->setPos(at.x() - box.width() / 2, at.y() - box.height() / 2);
  } else {
    item->setPos(at);
  }
}

// Adds a picture centred on (x, y) together with its own tooltip area. The tip is tied to a number
// from next_tip_id_ and not to the scene item, so a replaced item gets a new number.
ResultWindow::PictureItem ResultWindow::picture_at(const Picture* picture, qreal x, qreal y, const QString& tip,
                                                   bool animated) {
  PictureItem result;
  result.item = scene_->addPixmap(picture != nullptr ? picture->pixmap : QPixmap());
  result.item->setData(1, QPointF(x, y));
  result.tip_id = next_tip_id_++;
  // The null tip makes set_picture() leave the tooltips alone, as this id is not bound until the
  // end of the method.
  set_picture(result, picture, QString());
  CanvasTipInfo info;
  info.window = this;
  info.canvas = canvas();
  info.item_id = result.tip_id;
  info.text = tip;
  info.cx = static_cast<int>(x);
  info.cy = static_cast<int>(y);
  context_.tooltips->bind_tip_on_canvas_area(info);
  (void)animated;
  return result;
}

// Swaps the picture and recentres it on the stored anchor: 28 by 28 around (57, 57) starts at (43,
// 43). A null picture empties the item but keeps it for later use. The file name is kept because
// advance_gifs() decides by it whether the item is animated.
void ResultWindow::set_picture(PictureItem& item, const Picture* picture, const QString& tip) {
  const QPixmap pixmap = picture != nullptr ? picture->pixmap : QPixmap();
  item.item->setPixmap(pixmap);
  item.file = picture != nullptr ? picture->file : QString();
  const QPointF at = item.item->data(1).toPointF();
  item.item->setPos(at.x() - pixmap.width() / 2.0, at.y() - pixmap.height() / 2.0);
  // Null and empty differ here: a null tip keeps the old text, an empty one replaces it. The
  // redraw methods pass QString("") for that reason.
  if (!tip.isNull()) context_.tooltips->replace_tip(canvas(), item.tip_id, tip);
}

// The button is a widget on top of the view and not a scene item; being created after view_, it
// stacks above it. With a picture it takes exactly that size; without one it falls back to a 40 by
// 20 icon area.
QPushButton* ResultWindow::image_button(const QString& picture, int x, int y, const QColor& background) {
  auto* button = new QPushButton(this);
  const QPixmap pixmap = context_.pictures->fixed(picture);
  button->setIcon(QIcon(pixmap));
  button->setIconSize(pixmap.isNull() ? QSize(40, 20) : pixmap.size());
  button->setFlat(true);
  button->setStyleSheet(QStringLiteral("QPushButton { border: 0; background: %1; }").arg(background.name()));
  button->adjustSize();
  if (!pixmap.isNull()) button->setFixedSize(pixmap.size());
  button->move(x, y);
  return button;
}

void ResultWindow::place_detail_pictures(const PictureMap& pictures, const std::map<std::string, QString>& tips) {
  for (std::size_t k = 0; k < kSlots.size(); ++k) {
    auto it = pictures.find(kSlots[k]);
    PictureItem& item = detail_pictures_[kSlots[k]];
    item = picture_at(it != pictures.end() ? it->second : nullptr, kDetailAt[k].x, kDetailAt[k].y,
                      tips.count(kSlots[k]) ? tips.at(kSlots[k]) : QString(), true);
    // animated_ keeps the address of the map's entry, so entries must be changed in place and not
    // erased while the window lives.
    animated_.push_back(&item);
  }
}

// Draws one rank row: the eleven slots 29 pixels apart, rows 78 pixels apart. Slot 33 (k = 10) of
// row 2 is centred on (558, 223), and that row's weapon on (301, 193). Slots the record lacks
// still get an empty item, which change_rank_type() can fill later.
void ResultWindow::place_row_pictures(int r, const PictureMap& row, const std::map<std::string, QString>& row_tips) {
  for (std::size_t k = 0; k < kSlots.size(); ++k) {
    auto it = row.find(kSlots[k]);
    PictureItem& item = row_pictures_[r][kSlots[k]];
    item = picture_at(it != row.end() ? it->second : nullptr, 268 + 29 * static_cast<int>(k), 67 + kRowStep * r,
                      row_tips.count(kSlots[k]) ? row_tips.at(kSlots[k]) : QString(), true);
    animated_.push_back(&item);
  }
  PictureItem& weapon = row_pictures_[r]["weapon"];
  weapon = picture_at(row.count("weapon") ? row.at("weapon") : nullptr, 301, 37 + kRowStep * r,
                      row_tips.at("weapon"), true);
  animated_.push_back(&weapon);
}

// Draws the detail area from rank 0 and then one row per record, up to ui_top_n. The weapon of the
// detail area is left to build_common().
void ResultWindow::build_deal() {
  const RankDisplay& first = display(0, 0);
  text_at(q(results_.cooldown_mode), 122, 145, &guide_font_);
  if (!results_.element_correction.empty()) text_at(q(results_.element_correction), 122, 170, &guide_font_);
  score_text_ = text_at(q(first.detail_score), 122, 125, &mid_font_);
  stats_text_ = text_at(q(first.stats), 65, 293, nullptr);
  skills_text_ = text_at(q(first.skills), 185, 293, nullptr);
  const ResultRecord& r0 = record(0, 0);
  const PictureMap pictures = pictures_of(r0);
  const std::map<std::string, QString> tips = tips_of(r0);
  place_detail_pictures(pictures, tips);
  if (r0.baibianguai) {
    detail_bbg_caption_ = text_at(QString::fromUtf8(kShapeshifterCaption), 178, 147, &guide_font_);
    // Shapeshifter pictures are not put into animated_, so they can be deleted later without
    // leaving a pointer behind there.
    PictureItem bbg = picture_at(pictures.at("bbg"), 219, 147, tips.at("bbg"), false);
    detail_bbg_picture_ = bbg.item;
    detail_bbg_tip_id_ = bbg.tip_id;
  }
  // rank rows
  const auto& ranking = results_.rankings.at(0);
  for (int r = 0; r < static_cast<int>(ranking.size()) && r < ui_top_n; ++r) {
    const ResultRecord& rec = record(0, r);
    const PictureMap row = pictures_of(rec);
    const std::map<std::string, QString> row_tips = tips_of(rec);
    place_row_pictures(r, row, row_tips);
    if (rec.baibianguai) {
      row_bbg_pictures_[static_cast<std::size_t>(r)] =
          picture_at(row.at("bbg"), 511, 37 + kRowStep * r, row_tips.at("bbg"), false);
    }
    row_scores_[r] = text_at(q(display(0, r).row_score), 410, 34 + kRowStep * r, &mid_font_);
  }
}

// Opens on ranking 2, the overall one, and also creates the four buttons that switch rankings. The
// items it creates are the ones change_rank() and change_rank_type() later rewrite.
void ResultWindow::build_buf() {
  constexpr int overall = 2;
  // The one-based form of overall; shown_ranking() turns it back into 2.
  rank_type_buf_ = 3;
  const RankDisplay& first = display(overall, 0);
  text_at(q(results_.custom_values), 122, 193, &guide_font_);
  score_text_ = text_at(q(first.detail_score), 122, 125, &mid_font_);
  label_text_ = text_at(q(std::string(buf_ranking_label(overall))), 122, 145, &guide_font_);
  bless_text_ = text_at(q(first.bless), 123, 247, &guide_font_);
  // the sun line is anchored at its left middle, the passive block at its top left
  sun_text_ = scene_->addSimpleText(q(first.sun), guide_font_);
  sun_text_->setBrush(Qt::white);
  sun_text_->setPos(20, 275 - sun_text_->boundingRect().height() / 2);
  passive_text_ = text_at(q(first.passive), 20, 285, &guide_font_, false);
  const ResultRecord& r0 = record(overall, 0);
  const PictureMap pictures = pictures_of(r0);
  const std::map<std::string, QString> tips = tips_of(r0);
  place_detail_pictures(pictures, tips);
  redraw_detail_shapeshifter(r0);
  // The helper draws the caption in the default font. The first display wants guide_font_, so the
  // same text is set again, which also recentres it. The pointer is null when rank 0 has no
  // shapeshifter.
  if (detail_bbg_caption_ != nullptr) set_centred_text(detail_bbg_caption_, detail_bbg_caption_->text(), &guide_font_);
  const auto& ranking = results_.rankings.at(overall);
  for (int r = 0; r < static_cast<int>(ranking.size()) && r < ui_top_n; ++r) {
    const ResultRecord& rec = record(overall, r);
    const PictureMap row = pictures_of(rec);
    const std::map<std::string, QString> row_tips = tips_of(rec);
    place_row_pictures(r, row, row_tips);
    if (rec.baibianguai) {
      row_bbg_captions_[static_cast<std::size_t>(r)] =
          text_at(QString::fromUtf8(kShapeshifterCaption), 467, 38 + kRowStep * r, &guide_font_);
      row_bbg_pictures_[static_cast<std::size_t>(r)] =
          picture_at(row.at("bbg"), 511, 37 + kRowStep * r, row_tips.at("bbg"), false);
    }
    row_scores_[r] = text_at(q(display(overall, r).row_score), 368, 34 + kRowStep * r, &mid_font_);
  }
  const std::array<const char*, 4> pictures_of_buttons = {"type_bless.png", "type_crux.png", "type_all.png",
                                                          "type_mianban.png"};
  for (int i = 0; i < 4; ++i) {
    // The buttons stand at x 8, 65, 122 and 179 and pass types 1 to 4 to change_rank_type().
    QPushButton* button = image_button(QString::fromLatin1(pictures_of_buttons[static_cast<std::size_t>(i)]),
                                       8 + 57 * i, 337, dark_main_);
    connect(button, &QPushButton::clicked, this, [this, i] { change_rank_type(i + 1); });
    ranking_buttons_.push_back(button);
  }
}

// Draws what both kinds share: the job, the detail weapon, the names button, one detail button per
// row and the summary. The record shown needs a weapon in equips, as front() is read without a
// check.
void ResultWindow::build_common() {
  const int ranking = shown_ranking();
  const ResultRecord& r0 = record(ranking, 0);
  text_at(QStringLiteral("(●—●)"), 122, 20, &guide_font_);
  PictureItem& weapon = detail_pictures_["weapon"];
  const PictureMap pictures = pictures_of(r0);
  weapon = picture_at(pictures.count("weapon") ? pictures.at("weapon") : nullptr, 189, 27,
                      q(context_.names->at(r0.equips.front())), true);
  animated_.push_back(&weapon);
  text_at(QStringLiteral("<职业>"), 122, 50, &guide_font_);
  text_at(q(results_.job), 122, 87, &guide_font_);
  QPushButton* names = image_button(QStringLiteral("show_name.png"), 8, 135, dark_blue_);
  names->setObjectName(QStringLiteral("names_button"));
  connect(names, &QPushButton::clicked, this, &ResultWindow::show_name);
  for (int r = 0; r < rank_count() && r < ui_top_n; ++r) {
    QPushButton* button = image_button(QStringLiteral("show_detail.png"), 528, 20 + kRowStep * r, dark_blue_);
    // r is captured by value, so the button keeps its own row number after the loop has moved on.
    connect(button, &QPushButton::clicked, this, [this, r] { change_rank(r); });
    detail_buttons_.push_back(button);
  }
  summary_text_ = text_at(q(display(ranking, 0).summary), 292, 429, &guide_font_);
}

// Removes the old caption and picture, if there are any, and draws new ones when the record has a
// shapeshifter. Deleting a graphics item also takes it out of its scene.
void ResultWindow::redraw_detail_shapeshifter(const ResultRecord& r) {
  if (detail_bbg_caption_ != nullptr) {
    delete detail_bbg_caption_;
    detail_bbg_caption_ = nullptr;
  }
  if (detail_bbg_picture_ != nullptr) {
    delete detail_bbg_picture_;
    detail_bbg_picture_ = nullptr;
    // The tip area outlives the deleted picture, so its text is blanked; the next picture is bound
    // under a new id.
    context_.tooltips->replace_tip(canvas(), detail_bbg_tip_id_, QString());
  }
  if (!r.baibianguai) return;
  // a redrawn caption takes the canvas's default font
  detail_bbg_caption_ = text_at(QString::fromUtf8(kShapeshifterCaption), 178, 147, nullptr);
  PictureItem bbg = picture_at(context_.pictures->ticked(*r.baibianguai), 219, 147,
                               q(context_.names->at(*r.baibianguai)), false);
  detail_bbg_picture_ = bbg.item;
  detail_bbg_tip_id_ = bbg.tip_id;
}

// Goes through all slots and not just those of the record, so a slot the new record lacks loses
// its old picture and tip. The weapon is not among the slots, and the callers set it themselves.
void ResultWindow::redraw_detail(const ResultRecord& r) {
  const PictureMap pictures = pictures_of(r);
  const std::map<std::string, QString> tips = tips_of(r);
  for (const char* slot : kSlots) {
    auto it = pictures.find(slot);
    set_picture(detail_pictures_[slot], it != pictures.end() ? it->second : nullptr,
                tips.count(slot) ? tips.at(slot) : QString(""));
  }
  redraw_detail_shapeshifter(r);
}

void ResultWindow::redraw_summary(const RankDisplay& d) { set_centred_text(summary_text_, q(d.summary)); }

// Shows another record of the current ranking in the detail area; the rows stay as they are. A
// rank outside the ranking is ignored, so with three records 0 to 2 are accepted and 3 does
// nothing. The check is needed because the detail buttons are counted from rank_count(), which for
// buf can differ from the ranking shown.
void ResultWindow::change_rank(int now) {
  const int ranking = shown_ranking();
  if (now < 0 || now >= static_cast<int>(results_.rankings.at(static_cast<std::size_t>(ranking)).size())) return;
  current_rank_ = now;
  const ResultRecord& r = record(ranking, now);
  const RankDisplay& d = display(ranking, now);
  if (results_.kind == JobKind::deal) {
    redraw_detail(r);
    set_centred_text(score_text_, q(d.detail_score));
    set_centred_text(stats_text_, q(d.stats));
    set_centred_text(skills_text_, q(d.skills));
  } else {
    set_centred_text(score_text_, q(d.detail_score));
    set_centred_text(bless_text_, q(d.bless));
    sun_text_->setText(q(d.sun));
    // sun_text_ has no stored anchor, so it is placed by hand with the same formula as in
    // build_buf().
    sun_text_->setPos(20, 275 - sun_text_->boundingRect().height() / 2);
    set_centred_text(passive_text_, q(d.passive));
    redraw_detail(r);
  }
  const PictureMap pictures = pictures_of(r);
  set_picture(detail_pictures_["weapon"], pictures.count("weapon") ? pictures.at("weapon") : nullptr,
              q(context_.names->at(r.equips.front())));
  redraw_summary(d);
}

// Switches a buf window to ranking in_type - 1, showing its rank 0 in the detail area and
// rewriting the rows. Deal windows and types outside 1 to 4 are ignored.
void ResultWindow::change_rank_type(int in_type) {
  if (results_.kind != JobKind::buf || in_type < 1 || in_type > 4) return;
  const int t = in_type - 1;
  // A ranking that is absent or empty leaves the window unchanged, since no state is touched
  // before this point.
  if (static_cast<std::size_t>(t) >= results_.rankings.size() || results_.rankings[static_cast<std::size_t>(t)].empty())
    return;
  // The detail area goes back to rank 0, and names_text() reads this index together with the new
  // type.
  current_rank_ = 0;
  rank_type_buf_ = in_type;
  const ResultRecord& r0 = record(t, 0);
  const RankDisplay& d0 = display(t, 0);
  set_centred_text(label_text_, q(std::string(buf_ranking_label(t))));
  set_centred_text(bless_text_, q(d0.bless));
  sun_text_->setText(q(d0.sun));
  sun_text_->setPos(20, 275 - sun_text_->boundingRect().height() / 2);
  set_centred_text(passive_text_, q(d0.passive));
  set_centred_text(score_text_, q(d0.detail_score));
  redraw_detail(r0);
  const auto& ranking = results_.rankings[static_cast<std::size_t>(t)];
  // count(r) keeps row_pictures_[r] from creating a row that the builder did not draw; such a row
  // would have no items to change.
  for (int r = 0; r < static_cast<int>(ranking.size()) && r < ui_top_n && row_pictures_.count(r); ++r) {
    const ResultRecord& rec = record(t, r);
    const PictureMap row = pictures_of(rec);
    const std::map<std::string, QString> row_tips = tips_of(rec);
    for (const char* slot : kSlots) {
      auto it = row.find(slot);
      set_picture(row_pictures_[r][slot], it != row.end() ? it->second : nullptr,
                  row_tips.count(slot) ? row_tips.at(slot) : QString(""));
    }
    set_picture(row_pictures_[r]["weapon"], row.count("weapon") ? row.at("weapon") : nullptr, row_tips.at("weapon"));
    const auto index = static_cast<std::size_t>(r);
    // Captions and shapeshifter pictures exist only for records that have one, so they are deleted
    // and drawn anew instead of being changed in place.
    if (row_bbg_captions_[index] != nullptr) {
      delete row_bbg_captions_[index];
      row_bbg_captions_[index] = nullptr;
    }
    if (row_bbg_pictures_[index].item != nullptr) {
      delete row_bbg_pictures_[index].item;
      context_.tooltips->replace_tip(canvas(), row_bbg_pictures_[index].tip_id, QString());
      // Clearing the entry drops the pointer to the deleted item; has_row_shapeshifter() and the
      // next switch test it.
      row_bbg_pictures_[index] = {};
    }
    if (rec.baibianguai) {
      row_bbg_captions_[index] =
          text_at(QString::fromUtf8(kShapeshifterCaption), 467, 38 + kRowStep * r, &guide_font_);
      row_bbg_pictures_[index] = picture_at(row.at("bbg"), 511, 37 + kRowStep * r, row_tips.at("bbg"), false);
    }
    set_centred_text(row_scores_[r], q(display(t, r).row_score), &mid_font_);
  }
  const PictureMap pictures = pictures_of(r0);
  set_picture(detail_pictures_["weapon"], pictures.count("weapon") ? pictures.at("weapon") : nullptr,
              q(context_.names->at(r0.equips.front())));
  redraw_summary(d0);
}

// Follows the selection through the shown ranking and current_rank_, so the names belong to the
// record in the detail area.
QString ResultWindow::names_text() const { return q(display(shown_ranking(), current_rank_).names); }

void ResultWindow::show_name() {
  // open() returns at once, so the box must live on the heap. It deletes itself when closed, or
  // goes with this window as its parent.
  auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("装备详细信息"), names_text(), QMessageBox::Ok,
                              this);
  box->setObjectName(QStringLiteral("names_box"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

// Called by the ticker with its running counter. Each GIF takes the frame at counter modulo its
// own frame count: counter 25 with 8 frames shows frame 1, so GIFs of different lengths loop
// independently. Items with an empty file name or a still picture are skipped. The position is
// left alone, as it was worked out from the first frame.
void ResultWindow::advance_gifs(long long counter) {
  for (PictureItem* item : animated_) {
    if (!item->file.endsWith(QLatin1String(".gif"))) continue;
    const std::vector<QPixmap>* frames = context_.pictures->gif_frames(item->file);
    if (frames == nullptr || frames->empty()) continue;
    item->item->setPixmap(frames->at(static_cast<std::size_t>(counter % static_cast<long long>(frames->size()))));
  }
}

// ---- state for the tests ----

QString ResultWindow::detail_score() const { return score_text_ ? score_text_->text() : QString(); }
// Stats and skills are created by build_deal() alone, and the ranking label, bless, sun and
// passive texts by build_buf() alone. For the other kind these readers return a null string.
QString ResultWindow::detail_stats() const { return stats_text_ ? stats_text_->text() : QString(); }
QString ResultWindow::detail_skills() const { return skills_text_ ? skills_text_->text() : QString(); }
QString ResultWindow::ranking_label() const { return label_text_ ? label_text_->text() : QString(); }
QString ResultWindow::bless_line() const { return bless_text_ ? bless_text_->text() : QString(); }
QString ResultWindow::sun_line() const { return sun_text_ ? sun_text_->text() : QString(); }
QString ResultWindow::passive_text() const { return passive_text_ ? passive_text_->text() : QString(); }
QString ResultWindow::summary() const { return summary_text_ ? summary_text_->text() : QString(); }

QString ResultWindow::row_score(int rank) const {
  auto it = row_scores_.find(rank);
  return it != row_scores_.end() ? it->second->text() : QString();
}

bool ResultWindow::has_row_shapeshifter(int rank) const {
  return rank >= 0 && rank < 5 && row_bbg_pictures_[static_cast<std::size_t>(rank)].item != nullptr;
}

// Reads the text back from the tooltip registry by id, so it reflects later replacements and not
// the text given at creation.
QString ResultWindow::detail_tip(const std::string& slot) const {
  auto it = detail_pictures_.find(slot);
  return it != detail_pictures_.end() ? context_.tooltips->canvas_tip_text(canvas(), it->second.tip_id) : QString();
}

QString ResultWindow::row_tip(int rank, const std::string& slot) const {
  auto row = row_pictures_.find(rank);
  if (row == row_pictures_.end()) return {};
  auto it = row->second.find(slot);
  return it != row->second.end() ? context_.tooltips->canvas_tip_text(canvas(), it->second.tip_id) : QString();
}

QString ResultWindow::detail_shapeshifter_tip() const {
  return detail_bbg_picture_ ? context_.tooltips->canvas_tip_text(canvas(), detail_bbg_tip_id_) : QString();
}

QString ResultWindow::detail_picture_file(const std::string& slot) const {
  auto it = detail_pictures_.find(slot);
  return it != detail_pictures_.end() ? it->second.file : QString();
}

// Gives the pixmap now on the canvas, which for a GIF may be any of its frames, while
// detail_picture_file() keeps naming the file.
QPixmap ResultWindow::detail_pixmap(const std::string& slot) const {
  auto it = detail_pictures_.find(slot);
  return it != detail_pictures_.end() && it->second.item ? it->second.item->pixmap() : QPixmap();
}

}  // namespace velk
