// The main window on a copy of the demo installation, driven through its real
// widgets with mouse and key events (QtTest, offscreen): the grid's buttons
// against the default layout, the god-piece completeness rule, set clicks,
// reset and check-all with the batch flags, the weapon picker's order rules and
// the 15-label limit, save -> load round trips read back by the core reader,
// rename with its refusals, tooltip sizes and placements, canvas areas, a
// closed nested window, the live count, the ticker and a failed reload.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <set>
#include <deque>
#include <filesystem>
#include <fstream>

#include "common.h"
#include "config.h"
#include "equip_layout.h"
#include "game_data.h"
#include "orlimar/app_state.h"
#include "orlimar/gui/animation_ticker.h"
#include "orlimar/gui/combo_picker.h"
#include "orlimar/gui/equipment_grid.h"
#include "orlimar/gui/main_window.h"
#include "orlimar/gui/nested_window.h"
#include "orlimar/gui/picker_list.h"
#include "orlimar/gui/picture_button.h"
#include "orlimar/gui/picture_store.h"
#include "orlimar/gui/save_slot_controls.h"
#include "orlimar/gui/tooltip_surface.h"
#include "orlimar/gui/tooltips.h"
#include "save_workbook.h"
#include "setting.h"
#include "window_state_fixture.h"
#include "xlsx.h"

namespace fs = std::filesystem;
using namespace velk;

namespace {

// Tests only copy from here. They overwrite, break and delete files in their own folder, and
// edit_config takes the clean configuration from this place again.
const fs::path kDemo = fs::path(VELK_BINARY_DIR) / "demo";

// Records every box and answers the questions from a queue (yes when empty).
class RecordingNotifier : public Notifier {
 public:
  struct Box {
    MessageIcon icon;
    std::string title;
    std::string text;
  };
  // Messages and questions are kept in separate lists, so boxes.back() is the last message even if
  // a question was asked after it.
  void message(MessageIcon icon, const std::string& title, const std::string& text, Wait) override {
    boxes.push_back({icon, title, text});
  }
  bool ask_yes_no(const std::string& title, const std::string& text) override { return answer(title, text); }
  bool ask_ok_cancel(const std::string& title, const std::string& text) override { return answer(title, text); }
  // Answers are used from the front, one per question. With {true, false} the first question gets
  // yes, the second no, and a third yes again because the queue is empty. Answers left over stay
  // for later questions until a test assigns a new queue.
  bool answer(const std::string& title, const std::string& text) {
    questions.push_back({MessageIcon::information, title, text});
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  std::vector<Box> boxes;
  std::vector<Box> questions;
  std::deque<bool> answers;
};

// The target is removed first, because a copy over an existing folder would keep files that an
// earlier test had added.
void copy_demo(const fs::path& to) {
  fs::remove_all(to);
  fs::copy(kDemo, to, fs::copy_options::recursive);
}

// The demo's configuration plus `extra`, loaded.
void edit_config(const std::string& extra) {
  // Starting from the demo's file each time keeps the extras from piling up. TOML refuses a table
  // defined twice, so two edits of the same table in one file would not load.
  fs::copy_file(kDemo / "config.toml", "config.toml", fs::copy_options::overwrite_existing);
  std::ofstream("config.toml", std::ios::app) << "\n" << extra << "\n";
  // This loads the configuration without going through the window's own reload. The tests that use
  // it expect the open window to follow the new values from the next click or hover.
  QVERIFY(try_load_config("config.toml", false).ok);
}

// A pointer move over `widget` at `at` (the offscreen platform moves no cursor).
void move_over(QWidget* widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

void click(QWidget* widget) {
  QVERIFY(widget);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(widget->width() / 2, widget->height() / 2));
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

  fs::path dir_;
  // Taken before the first open() and published again by each one, so a configuration edited by
  // one test doesn't carry over.
  std::shared_ptr<const Config> initial_config_;
  std::optional<StartupGameData> game_;
  std::unique_ptr<PictureStore> pictures_;
  std::unique_ptr<AppState> app_;
  std::shared_ptr<RecordingNotifier> notifier_;
  // Last among the members and so destroyed first, while the state, the pictures and the game data
  // it points to are still there.
  std::unique_ptr<MainWindow> window_;

  MainWindow& window() { return *window_; }
  // Gives null for a piece whose nested window has been closed, so the result can't be used
  // blindly after such a close.
  PictureButton* piece(const std::string& code) { return window().grid().piece_button(code); }
  // Asks the model and not the button, so it still answers when the piece's button no longer
  // exists.
  int state(const std::string& code) { return window().model().state(code); }

  // A fresh window on a fresh copy, built, with slot `slot` loaded unless -1.
  void open(int slot = 0) {
    // The window goes before the state it points to is replaced and before its folder is deleted.
    window_.reset();
    QDir::setCurrent(QString::fromStdString(fs::temp_directory_path().string()));
    copy_demo(dir_);
    QDir::setCurrent(QString::fromStdString(dir_.string()));
    publish_config(initial_config_);
    QVERIFY(testing_fixture::load_config_and_settings_here());
    notifier_ = std::make_shared<RecordingNotifier>();
    app_ = testing_fixture::prepared_app_state(*game_, notifier_);
    MainWindowContext context;
    context.app_state = app_.get();
    context.game_data = &*game_;
    window_ = std::make_unique<MainWindow>(context, *pictures_);
    QVERIFY(!window().build().has_value());
    window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
    // Key events and shortcuts such as Ctrl+L need an active window; being visible is not enough.
    window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    window().tooltips().drain_deferred();
    if (slot >= 0) {
      // The current slot is set apart from the load. A test can later move it to another slot and
      // so make it differ from the one last loaded.
      app_->set_current_save_index(slot);
      QVERIFY(window().saves().load_checklist_noconfirm(slot));
    }
  }

 private slots:
  void initTestCase() {
    // Skips before dir_ is set, so the cleanup finds an empty path and removes nothing.
    if (!fs::exists(kDemo / "DATA.xlsx")) QSKIP("the demo installation is not built (target demo_install)");
    dir_ = fs::temp_directory_path() / ("velk_main_window_test_" + std::to_string(QCoreApplication::applicationPid()));
    copy_demo(dir_);
    QDir::setCurrent(QString::fromStdString(dir_.string()));
    // The path is relative, so the current directory has to be changed first.
    game_ = load_startup_game_data("DATA.xlsx");
    QVERIFY(game_.has_value());
    pictures_ = std::make_unique<PictureStore>(QStringLiteral("."));
    initial_config_ = config();
  }

  void cleanupTestCase() {
    window_.reset();
    QDir::setCurrent(QDir::tempPath());
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void fixed_widgets_title_and_size() {
    open();
    QCOMPARE(window().windowTitle(), QStringLiteral("Brevandel-ver4.0.2 魔改bySorvane 原创byKeldrow（韩服）ostrel"));
    QCOMPARE(window().size(), QSize(710, 720));
    for (const FixedWidget& row : main_window_widgets()) {
      // These two rows each stand for a whole group of widgets, so there is no single widget with
      // the row's name to look up.
      if (row.kind == FixedKind::grid || row.kind == FixedKind::weapon_labels) continue;
      QWidget* w = window().findChild<QWidget*>(QStringLiteral("fixed_%1").arg(row.row));
      QVERIFY2(w, qPrintable(QString::number(row.row)));
      QCOMPARE(w->pos(), QPoint(row.x, row.y));
      if (row.kind == FixedKind::picture_button || row.kind == FixedKind::picture_label) {
        // The cast is unchecked and relies on the kind tested just above: both picture kinds are
        // made as PictureButton.
        auto* button = static_cast<PictureButton*>(w);
        QVERIFY2(!button->picture().isNull(), qPrintable(QString::number(row.row)));
      }
    }
    QCOMPARE(window().text_label(FixedId::status)->text(), QStringLiteral("计算栏"));
    QCOMPARE(window().text_label(FixedId::version)->text(), QStringLiteral("V 4.0.2\n2020-07-30"));
    QCOMPARE(window().combo(FixedId::speed)->currentText(), QStringLiteral("中速"));
    QCOMPARE(window().combo(FixedId::job)->count(), int(game_->jobs.size()));
    QCOMPARE(window().combo(FixedId::transfer_count)->count(), 12);
    // Labels are 31 pixels apart, so the last of the fifteen, index 14, is at x = 32 + 434 = 466.
    QCOMPARE(window().weapon_label(14)->pos(), QPoint(32 + 31 * 14, 70));
  }

  void grid_positions_and_codes_against_the_default_layout() {
    // With -1 no slot is loaded, so the test sees the window as build() leaves it.
    open(-1);
    struct Expected {
      const char* code;
      int x, y;
    };
    // set blocks: x = topleft_x + set_icon_width + 31 k, y = topleft_y + 30 (c - start)
    const Expected pieces[] = {{"11011", 100, 100}, {"11010", 131, 100}, {"14010", 255, 100},
                               {"11151", 100, 520}, {"21161", 358, 100}, {"23190", 451, 190},
                               {"33201", 554, 100}, {"21241", 296, 570}, {"11281", 100, 570},
                               {"33321", 492, 570}, {"33350", 585, 660}};
    for (const Expected& e : pieces) {
      PictureButton* button = piece(e.code);
      QVERIFY2(button, e.code);
      QCOMPARE(button->pos(), QPoint(e.x, e.y));
      QCOMPARE(button->window(), static_cast<QWidget*>(&window()));
      QCOMPARE(button->code(), std::string(e.code));
    }
    // The set button stands 71 pixels left of its row's first piece: 29 + 71 = 100 for set 101 and
    // 287 + 71 = 358 for set 116.
    QCOMPARE(window().grid().set_button("101")->pos(), QPoint(29, 100));
    QCOMPARE(window().grid().set_button("116")->pos(), QPoint(287, 100));
    // nested windows exist hidden with their pieces registered
    NestedWindow* wisdom = window().grid().nested_window("各类智慧产物及85ss和95鸟背特殊首饰");
    QVERIFY(wisdom);
    QVERIFY(!wisdom->isVisible());
    // The piece belongs to the nested window, so its position below is relative to that window and
    // not to the main one.
    QCOMPARE(piece("13390150")->window(), static_cast<QWidget*>(wisdom));
    QCOMPARE(piece("13390150")->pos(), QPoint(112, 5));
    QCOMPARE(piece("11510")->pos(), QPoint(112, 85));
    QCOMPARE(window().grid().nested_opener("超界普雷")->pos(), QPoint(302, 540));
    // every code of the layout has a button; the maps hold them all
    std::size_t codes = 0;
    // Counts every place in the layout, while the set below counts each code once. A code placed
    // twice raises only the first number, hence the comparison with >= at the end.
    walk_layout_pieces(window().built_layout(), [&](const LayoutPiece& p) {
      ++codes;
      QVERIFY2(window().grid().has_piece_button(p.code), p.code.c_str());
    });
    std::set<std::string> distinct;
    walk_layout_pieces(window().built_layout(), [&](const LayoutPiece& p) { distinct.insert(p.code); });
    QCOMPARE(window().model().grid_piece_count(), distinct.size());
    QVERIFY(codes >= distinct.size());
    QCOMPARE(window().model().set_indexes().front(), std::string("139"));  // nested blocks come first
  }

  // The set is clicked together with the god piece 11011 in place of 11010, which stays at 0. The
  // plain picture 101.png shows that the god piece completes the set; taking 14010 away again
  // turns it into 101f.png.
  void god_piece_completeness_by_clicks() {
    open(-1);
    PictureButton* set_button = window().grid().set_button("101");
    for (const char* code : {"11011", "13010", "12010", "15010", "14010"}) click(piece(code));
    QCOMPARE(state("11011"), 1);
    QCOMPARE(state("11010"), 0);
    QCOMPARE(set_button->picture_file(), QStringLiteral("101.png"));
    QCOMPARE(piece("11011")->picture_file(), QStringLiteral("11011n.gif"));
    click(piece("14010"));
    QCOMPARE(set_button->picture_file(), QStringLiteral("101f.png"));
  }

  void set_click_reset_and_check_all_with_the_batch_flags() {
    open(-1);
    edit_config("[ui.batch_op]\ncheck_all_including_god = false\nreset_including_god = false\n"
                "check_all_including_weapon = false\nreset_including_weapon = false");
    // From an empty set the click ticks the normal piece 11020 and leaves the god piece 11021
    // alone. The second click finds the set complete and clears it.
    click(window().grid().set_button("102"));
    QCOMPARE(state("11021"), 0);
    QCOMPARE(state("11020"), 1);
    QCOMPARE(window().grid().set_button("102")->picture_file(), QStringLiteral("102.png"));
    click(window().grid().set_button("102"));
    QCOMPARE(state("11020"), 0);
    // Ticked by hand so that the following steps can show whether check-all and reset touch a god
    // piece.
    click(piece("11011"));
    const std::string weapons_before = window().weapon_picker()->current_value();
    click(window().picture(FixedId::check_all));
    QCOMPARE(state("11011"), 1);  // both god flags false: kept
    QCOMPARE(state("11010"), 1);
    // This piece lies in a nested window that was never opened; check-all reaches it all the same.
    QCOMPARE(state("13390150"), 1);
    QCOMPARE(window().weapon_picker()->current_value(), weapons_before);
    // Moves the box off its first entry, so the check after the reset shows a real change back.
    window().combo(FixedId::baibianguai)->setCurrentIndex(1);
    click(window().picture(FixedId::reset));
    QCOMPARE(state("11010"), 0);
    QCOMPARE(state("11011"), 1);
    QCOMPARE(window().combo(FixedId::baibianguai)->currentText(), QStringLiteral("No(没有百变怪)"));
    QCOMPARE(window().weapon_picker()->current_value(), weapons_before);

    edit_config("[ui.batch_op]\ncheck_all_including_god = false\nreset_including_god = true\n"
                "check_all_including_weapon = true\nreset_including_weapon = true");
    click(window().picture(FixedId::check_all));
    QCOMPARE(state("11011"), 0);  // cleared by the reset half, left by check-all
    const std::vector<std::string> allowed =
        window().get_job_allowed_weapons(window().combo(FixedId::job)->currentText().toStdString());
    // With the weapon flag on, check-all selects every weapon the job allows, in the order the
    // window lists them.
    QCOMPARE(window().weapon_picker()->get_selected_entrys(), allowed);
    click(window().picture(FixedId::reset));
    // A reset with weapons doesn't leave the picker empty: it falls back to the job's first
    // allowed weapon.
    QCOMPARE(window().weapon_picker()->get_selected_entrys(), std::vector<std::string>{allowed.front()});
    QCOMPARE(state("11010"), 0);
  }

  void weapon_picker_order_rules_and_the_fifteen_labels() {
    open(-1);
    Combopicker* picker = window().weapon_picker();
    const std::vector<std::string> allowed = picker->values();
    QVERIFY(allowed.size() >= 2);
    // hand-made selections are sorted
    picker->set(std::vector<std::string>{});
    QTest::mouseClick(picker, Qt::LeftButton);
    QVERIFY(picker->picker_shown());
    QCheckBox* second = picker->picker()->check_button(allowed[1]);
    QCheckBox* first = picker->picker()->check_button(allowed[0]);
    // The press is 5 pixels from the left edge, on the box itself. The middle of a stretched check
    // button can lie outside the part that reacts to clicks.
    QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(5, second->height() / 2));
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(5, first->height() / 2));
    QVERIFY(picker->picker_shown());  // a click inside the list leaves it open
    // The boxes were ticked second first, and the expected order is neither that nor the list's
    // own but the plain string order of std::sort.
    std::vector<std::string> sorted{allowed[0], allowed[1]};
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(picker->get_selected_entrys(), sorted);
    // The list takes this Esc for itself and closes.
    QTest::keyClick(picker, Qt::Key_Escape);
    QVERIFY(!picker->picker_shown());
    QTest::mouseClick(picker, Qt::LeftButton);
    QVERIFY(picker->picker_shown());
    click(window().text_label(FixedId::status));  // a click elsewhere hides it
    QVERIFY(!picker->picker_shown());
    // the program's order is kept
    picker->set(std::vector<std::string>{allowed[1], allowed[0]});
    QCOMPARE(picker->get_selected_entrys(), (std::vector<std::string>{allowed[1], allowed[0]}));
    // The first six characters of the picture's file name are compared with the weapon's index, so
    // a changed suffix doesn't matter here.
    QCOMPARE(window().weapon_label(0)->picture_file().left(6),
             QString::fromStdString(game_->weapon_name_to_index.at(allowed[1])));
    // emptying stores the empty selection; the job's first weapon comes back
    const std::string job = window().combo(FixedId::job)->currentText().toStdString();
    picker->set(std::vector<std::string>{});
    // No selection is stored as a list holding one empty string, not as an empty list. Code that
    // reads the stored selections has to expect that entry.
    QCOMPARE(window().job_selected_weapons().at(job), std::vector<std::string>{""});
    for (int i = 0; i < 15; ++i) QCOMPARE(window().weapon_label(i)->picture_file(), QStringLiteral("empty_wep.png"));
    window().set_job_weapons();
    QCOMPARE(picker->get_selected_entrys(), std::vector<std::string>{allowed.front()});
    // 20 weapons: the labels show the first 15, the picker holds all 20
    std::vector<std::string> many;
    for (const std::string& name : game_->weapon_names) many.push_back(name);
    // The choices are widened from the job's own weapons to all of them, since a single job may
    // not offer 20.
    picker->set_values(many);
    // Checked before the resize, which would otherwise fill a shorter list up to 20 with empty
    // names.
    QVERIFY(many.size() >= 20);
    many.resize(20);
    picker->set(many);
    QCOMPARE(picker->get_selected_entrys().size(), std::size_t(20));
    for (int i = 0; i < 15; ++i) QVERIFY(window().weapon_label(i)->picture_file() != QStringLiteral("empty_wep.png"));
    QVERIFY(window().tooltips().is_bound(window().weapon_label(14)));
  }

  void save_load_round_trip_read_back_by_the_core() {
    open(0);
    QCOMPARE(window().combo(FixedId::job)->currentText(), QStringLiteral("极诣·剑魂"));
    // The reset clears the ticks that came with the slot, so the file should hold the two pieces
    // clicked next.
    click(window().picture(FixedId::reset));
    click(piece("11010"));
    click(piece("21161"));
    window().combo(FixedId::speed)->setCurrentIndex(3);
    window().combo(FixedId::work_uniforms)->setCurrentIndex(2);
    // One yes for the confirmation that the save button brings up.
    notifier_->answers = {true};
    click(window().picture(FixedId::save));
    QCOMPARE(notifier_->questions.back().title, std::string("确认"));
    QCOMPARE(notifier_->boxes.back().text, std::string("保存完成"));
    // read back by the core reader
    xlsx::Workbook workbook = xlsx::Workbook::open("preset.xlsx");
    TickStateMap ticks;
    read_slot_ticks(workbook.sheet(save_sheet_one), 0, ticks);
    // In the save the keys are the piece's code with "tg" in front, so 11010 is found as tg11010.
    QCOMPARE(ticks.at("tg11010"), 1);
    QCOMPARE(ticks.at("tg21161"), 1);
    QCOMPARE(ticks.at("tg11011"), 0);
    const SaveAreaTexts area = read_save_area(workbook.sheet(save_sheet_one), 0);
    // The row constants count from 1 and the array from 0, hence the - 1.
    QCOMPARE(area[g_row_custom_save_speed - 1], std::string("慢速"));
    QCOMPARE(area[g_row_custom_save_can_upgrade_work_uniforms_nums - 1], std::string("材料够升级两件"));
    QVERIFY(fs::exists("preset.xlsx"));
    // change the window, then load it back with Ctrl+L
    click(window().picture(FixedId::check_all));
    window().combo(FixedId::speed)->setCurrentIndex(0);
    notifier_->answers = {true};
    QTest::keyClick(&window(), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(state("11010"), 1);
    QCOMPARE(state("11011"), 0);
    QCOMPARE(window().combo(FixedId::speed)->currentText(), QStringLiteral("慢速"));
    // saving into another slot than the one last loaded asks first; cancel keeps the file
    app_->set_current_save_index(3);
    notifier_->answers = {true, false};
    QTest::keyClick(&window(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(notifier_->questions.back().title, std::string("误操作提醒"));
    // a load failure shows the load's box and keeps the window
    fs::remove("preset.xlsx");
    QVERIFY(!window().saves().load_checklist_noconfirm(0));
    QVERIFY(QString::fromStdString(notifier_->boxes.back().text).startsWith("读档出现错误，err="));
    QCOMPARE(notifier_->boxes.back().title, std::string("错误"));
    // Slot 3 is still current and slot 0 still the last one loaded, so the save asks both
    // questions again and needs two answers to reach the write.
    notifier_->answers = {true, true};
    window().saves().save_checklist();
    QVERIFY(QString::fromStdString(notifier_->boxes.back().text).startsWith("存档出现错误，err="));
  }

  void rename_with_each_refusal() {
    open(0);
    QComboBox* box = window().combo(FixedId::save_slot);
    QCOMPARE(box->currentText(), QStringLiteral("剑魂主号"));
    // The name in the box is still the stored one, so this click brings a hint and not an error.
    click(window().picture(FixedId::rename));
    QCOMPARE(notifier_->boxes.back().title, std::string("提示"));
    QCOMPARE(notifier_->boxes.back().text, std::string("存档名并未改变，无需操作"));
    box->setEditText(QStringLiteral("a,b"));
    click(window().picture(FixedId::rename));
    QCOMPARE(notifier_->boxes.back().title, std::string("错误"));
    QCOMPARE(notifier_->boxes.back().text, std::string("存档名不允许使用 ,（英文小写逗号）"));
    box->setEditText(QStringLiteral("新名字"));
    click(window().picture(FixedId::rename));
    QCOMPARE(notifier_->boxes.back().text, std::string("保存完成"));
    QCOMPARE(app_->save_name(0), std::string("新名字"));
    QCOMPARE(box->itemText(0), QStringLiteral("新名字"));
    xlsx::Workbook workbook = xlsx::Workbook::open("preset.xlsx");
    // Reading both names shows that renaming slot 0 left the name of slot 1 as it was.
    QCOMPARE(read_save_names(workbook, 2), (std::vector<std::string>{"新名字", "鬼泣小号"}));
    // a failed write keeps the names in memory
    fs::remove("preset.xlsx");
    box->setEditText(QStringLiteral("第三个"));
    click(window().picture(FixedId::rename));
    // The error text starts with fixed words and ends with the cause, so only the start is
    // compared.
    QVERIFY(QString::fromStdString(notifier_->boxes.back().text).startsWith("更改存档名出现错误，err="));
    QCOMPARE(app_->save_name(0), std::string("新名字"));
    // choosing another slot from the list sets the current save, not the accounts
    const std::vector<std::string> accounts = window().account_picker()->values();
    // Setting the index from code doesn't send activated, which Qt keeps for a choice made by the
    // user. The signal is therefore sent by hand on the next line.
    box->setCurrentIndex(2);
    emit box->activated(2);
    QCOMPARE(app_->current_save_index(), 2);
    QCOMPARE(window().account_picker()->values(), accounts);
  }

  void tooltip_sizes_and_placements() {
    open(-1);
    Tooltips& tips = window().tooltips();
    // the reload hint, automatic position: right of the button, top-aligned
    QWidget* reload = window().picture(FixedId::reload);
    QVERIFY(tips.is_bound(reload));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(reload, &enter);
    // Each top-level window has its own surface. The pointer is fetched once here and used for
    // every later check in this window.
    TooltipSurface* surface = tips.surface(&window());
    QVERIFY(surface);
    QCOMPARE(surface->size(), QSize(165, 40));
    // The button is at (275, 6), and the tip starts 5 pixels right of its edge at the same height.
    QCOMPARE(surface->pos(), QPoint(275 + reload->width() + 5, 6));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(reload, &leave);
    // A hidden tip is moved to (-200, -200), outside the window, so this position is what the
    // tests take as not shown.
    QCOMPARE(surface->pos(), QPoint(-200, -200));
    // the first piece of the armour block
    QApplication::sendEvent(piece("11011"), &enter);
    // The piece is at (100, 100) and 28 pixels wide, so x = 100 + 28 + 5 = 133, and the offset of
    // -28 gives y = 72.
    QCOMPARE(surface->pos(), QPoint(133, 72));
    QCOMPARE(surface->height(), 20);
    // near the right edge: left of the anchor
    const std::string name = game_->equip_index_to_realname.at("33200");
    QApplication::sendEvent(piece("33200"), &enter);
    // The tip is 15 pixels wide per character and at least 15, so four characters give 60.
    const int width = std::max(15, 15 * QString::fromStdString(name).size());
    // The position is checked only if the tip would reach the window's width of 710 on the right
    // side. A short name would fit there and is left to the other cases.
    if (piece("33200")->x() + 28 + 5 + width >= 710) QCOMPARE(surface->x(), piece("33200")->x() - width - 5);
    // a tip that would pass the right edge goes left of its anchor
    tips.show_tip(&window(), QStringLiteral("一个很长很长的装备名字"), 650, 100, 28, -28);
    QCOMPARE(surface->pos(), QPoint(650 - 165 - 5, 72));
    // anchored in the top row with a negative offset: placed at the anchor's y
    tips.show_tip(&window(), QStringLiteral("名字"), 100, 10, 28, -28);
    QCOMPARE(surface->pos(), QPoint(133, 10));
    // the editor button: fixed anchor with offsets -40, -64
    QApplication::sendEvent(window().picture(FixedId::open_editor), &enter);
    QCOMPARE(surface->pos(), QPoint(500 - 40 + 5, 400 - 64));
    QCOMPARE(surface->size(), QSize(150, 40));
    // switched off: nothing is shown
    QApplication::sendEvent(piece("11011"), &leave);
    edit_config("[ui.show_equip_tips]\nenable = false");
    QApplication::sendEvent(piece("11011"), &enter);
    QCOMPARE(surface->pos(), QPoint(-200, -200));
  }

  void canvas_areas_and_replace_tip() {
    open(-1);
    Tooltips& tips = window().tooltips();
    // A second top-level window without a parent, so it gets a tooltip surface of its own. It is
    // deleted by hand at the end of the test.
    auto* result = new QWidget(nullptr);
    result->resize(585, 456);
    auto* canvas = new QWidget(result);
    canvas->setGeometry(0, 0, 585, 402);
    result->show();
    QVERIFY(QTest::qWaitForWindowExposed(result));
    // An area is given by its centre and reaches 14 pixels to each side: the centre (100, 100)
    // covers 86 to 114 in both directions.
    tips.bind_tip_on_canvas_area({result, canvas, 7, QStringLiteral("武器名"), 100, 100});
    tips.bind_tip_on_canvas_area({result, canvas, 8, QStringLiteral("上衣名"), 200, 100});
    QCOMPARE(tips.canvas_area_count(), std::size_t(2));
    // (114, 114) is the far corner of the first area, which still counts as inside.
    move_over(canvas, QPoint(114, 114));  // bounds included
    TooltipSurface* surface = tips.surface(result);
    QVERIFY(surface);
    QCOMPARE(surface->text(), QStringLiteral("武器名"));
    // The tip is placed from the area's top left corner (86, 86) as if a 28-pixel picture stood
    // there, which gives (119, 58).
    QCOMPARE(surface->pos(), QPoint(86 + 28 + 5, 86 - 28));
    // An empty text keeps the area but stops its tip: the next move lands inside the area and the
    // surface stays hidden.
    tips.replace_tip(canvas, 7, QString());
    move_over(canvas, QPoint(100, 101));
    QCOMPARE(surface->pos(), QPoint(-200, -200));
    tips.replace_tip(canvas, 8, QStringLiteral("新上衣"));
    move_over(canvas, QPoint(200, 100));
    QCOMPARE(surface->text(), QStringLiteral("新上衣"));
    // The areas must go with the window they were bound to. The tooltips belong to the main window
    // and live on, so a leftover area would point to a deleted canvas.
    delete result;
    QCOMPARE(tips.canvas_area_count(), std::size_t(0));
  }

  void closed_nested_window_is_tolerated() {
    open(3);
    const std::string name = "超界普雷";
    click(window().grid().nested_opener(name));
    NestedWindow* nested = window().grid().nested_window(name);
    QVERIFY(nested && nested->isVisible());
    QVERIFY(window().grid().piece_button("11470"));
    nested->close();
    // The close only queues the deletion, which normally waits for the event loop. Sending the
    // deferred deletes by hand makes the window and its buttons really go before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window().grid().nested_window(name));
    QVERIFY(!window().grid().piece_button("11470"));
    // The state comes from the model, so it can be read while the button is gone and compared
    // after the window is opened again.
    const int before = state("11470");
    click(window().grid().nested_opener(name));  // reopened, ticks survive
    QCOMPARE(state("11470"), before);
    window().grid().nested_window(name)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window().model().click_set("147", BatchFlags{});  // dead buttons: logged, states change
    // A set click turns the whole set round: a piece that was ticked is cleared, and one that
    // wasn't is ticked.
    QCOMPARE(state("11470"), before == 1 ? 0 : 1);
    // Check-all, the count and two ticks run while the pieces of this set have no buttons. They
    // must skip these instead of following pointers to deleted widgets.
    click(window().picture(FixedId::check_all));
    QVERIFY(!window().update_live_count().isEmpty());
    window().ticker().tick();
    window().ticker().tick();
  }

  void live_count_and_ticker() {
    open(3);
    const QString text = window().update_live_count();
    // The expected form is, for example, "12/34(35.29%) N=5": two whole numbers, their share with
    // exactly two decimals, and one more whole number.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+/\\d+\\(\\d+\\.\\d\\d%\\) N=\\d+$")).match(text).hasMatch(),
             qPrintable(text));
    QCOMPARE(window().text_label(FixedId::live_count)->text(), text);
    // a ticked god piece animates frame by frame; unticked it drops out
    PictureButton* god = piece("11011");
    QCOMPARE(state("11011"), 1);
    QVERIFY(window().ticker().contains(god));
    const std::vector<QPixmap>* frames = pictures_->gif_frames(QStringLiteral("11011n.gif"));
    QVERIFY(frames && frames->size() >= 2);
    // Read before the tick, because tick() shows the frame for the present count and then moves
    // on. With 2 frames and a count of 5 the first tick shows frame 1 and the second frame 0.
    const long long counter = window().ticker().counter();
    window().ticker().tick();
    // Equal cache keys mean that the button shows the stored frame itself; a pixmap decoded anew
    // would have another key.
    QCOMPARE(god->picture().cacheKey(), frames->at(counter % frames->size()).cacheKey());
    window().ticker().tick();
    QCOMPARE(god->picture().cacheKey(), frames->at((counter + 1) % frames->size()).cacheKey());
    // The click unticks the piece. After the next tick the button must show the still picture, so
    // the ticker may not paint another frame over it.
    click(god);
    window().ticker().tick();
    QCOMPARE(god->picture_file(), pictures_->unticked("11011")->file);
    QVERIFY(!god->picture_file().endsWith(".gif"));
  }

  void calculate_and_stop_hooks_by_buttons_and_keys() {
    open(0);
    int calls = 0;
    CalcInputs seen;
    window().set_calculate_handler([&](MainWindow& w) {
      ++calls;
      seen = w.calc_inputs();
    });
    // The button and F5 lead to the same handler, so two presses make two calls. The inputs
    // compared below are those of the second.
    click(window().picture(FixedId::calculate));
    QTest::keyClick(&window(), Qt::Key_F5);
    QCOMPARE(calls, 2);
    QCOMPARE(seen.job, std::string("极诣·剑魂"));
    QCOMPARE(seen.save_name, std::string("剑魂主号"));
    QCOMPARE(seen.weapons, window().weapon_picker()->get_selected_entrys());
    QCOMPARE(seen.select_item.at("tg11010"), state("11010"));
    // the stop button and Esc run the stop handler; an open picker takes its Esc
    int stops = 0;
    window().set_stop_handler([&stops] { ++stops; });
    click(window().picture(FixedId::stop));
    // With no list open, Esc reaches the window and counts as a stop, just like the button.
    QTest::keyClick(&window(), Qt::Key_Escape);
    QCOMPARE(stops, 2);
    Combopicker* picker = window().weapon_picker();
    QTest::mouseClick(picker, Qt::LeftButton);
    QVERIFY(picker->picker_shown());
    QTest::keyClick(picker, Qt::Key_Escape);
    QVERIFY(!picker->picker_shown());
    // The Esc that closed the list was used up there; if it also reached the window, closing a
    // list would stop a running calculation.
    QCOMPARE(stops, 2);
    // The handler refers to the local count, and the window lives on after this function returns,
    // so the handler is taken out again.
    window().set_stop_handler({});
  }

  void reload_failure_keeps_the_window() {
    open(0);
    const std::shared_ptr<const Config> before = config();
    // A table header without its closing bracket makes the whole file invalid, so the reload fails
    // in the parser before any value is used.
    std::ofstream("config.toml", std::ios::app) << "\n[ui\n";
    QVERIFY(!window().reload_config_and_setting());
    QCOMPARE(notifier_->boxes.back().title, std::string("出错啦"));
    QVERIFY(QString::fromStdString(notifier_->boxes.back().text).startsWith("读取config.toml文件出错"));
    // The pointers are compared, not the contents: the very same configuration must still be
    // published, so a reload may publish only after everything has been read.
    QCOMPARE(config().get(), before.get());
    QVERIFY(window().isVisible());
    // a broken settings file keeps the old configuration too
    fs::copy_file(kDemo / "config.toml", "config.toml", fs::copy_options::overwrite_existing);
    // The list opened with [ is never closed, which YAML can't parse.
    std::ofstream("setting/styles.yaml", std::ios::trunc) << "- names: [a\n";
    QVERIFY(!window().reload_config_and_setting());
    QCOMPARE(config().get(), before.get());
    // a good reload says so
    fs::copy_file(kDemo / "setting" / "styles.yaml", "setting/styles.yaml", fs::copy_options::overwrite_existing);
    // Both files are whole again, which shows that two failed reloads don't hinder a later good
    // one.
    QVERIFY(window().reload_config_and_setting());
    QCOMPARE(notifier_->boxes.back().text, std::string("配置已重载，可继续使用"));
  }
};

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
