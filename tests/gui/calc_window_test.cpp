// The calculation from the main window on a copy of the demo installation,
// through the real widgets, the real run and a pool of two workers (this
// executable is also their worker program): calculate and the result window
// with its rows, detail buttons, navigation, tooltips and names box; the buffer
// rankings; a GIF piece animating; the export's box without an owner; custom
// values that are not whole numbers ending a run with their box; stop on the
// long search with partial results and the next run whole; closing the window
// during a run.
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <chrono>
#include <csignal>
#include <filesystem>

#include "common.h"
#include "config.h"
#include "game_data.h"
#include "orlimar/app_state.h"
#include "export.h"
#include "orlimar/gui/calc_controller.h"
#include "orlimar/gui/gui_notifier.h"
#include "orlimar/gui/main_window.h"
#include "orlimar/gui/animation_ticker.h"
#include "orlimar/gui/picture_button.h"
#include "orlimar/gui/picture_store.h"
#include "orlimar/gui/result_window.h"
#include "orlimar/gui/result_window_owner.h"
#include "orlimar/gui/save_slot_controls.h"
#include "orlimar/gui/tooltips.h"
#include "save_workbook.h"
#include "setting.h"
#include "window_state_fixture.h"
#include "xlsx.h"
#include "window_geometry.h"

namespace fs = std::filesystem;
using namespace velk;

namespace {

// Built by a separate target. The tests never run in it but in a copy, since they edit the save
// workbook and write an export.
const fs::path kDemo = fs::path(VELK_BINARY_DIR) / "demo";
constexpr int kWorkers = 2;

// Collects message boxes as "title: text" instead of showing them, because a modal box would block
// the test, and agrees to every question. The list grows over the whole run, so a test that counts
// boxes has to clear it first.
class QuietNotifier : public Notifier {
 public:
  void message(MessageIcon, const std::string& title, const std::string& text, Wait) override {
    boxes.push_back(title + ": " + text);
  }
  bool ask_yes_no(const std::string&, const std::string&) override { return true; }
  bool ask_ok_cancel(const std::string&, const std::string&) override { return true; }
  std::vector<std::string> boxes;
};

// The shown results of a finished run, cut to `ranks` ranks.
ShownResults shown_of(const CalcOutcome& outcome, std::size_t ranks) {
  ShownResults shown;
  shown.kind = outcome.kind;
  shown.ele_skill = outcome.ele_skill;
  for (const RankingResult& ranking : outcome.rankings) {
    std::vector<ScoredRecord> top;
    std::vector<RankDisplay> texts;
    // Entries and display texts are parallel, so one index serves both. A ranking with fewer
    // entries than asked for is copied whole: two entries with ranks = 3 give two rows.
    for (std::size_t r = 0; r < ranking.entries.size() && r < ranks; ++r) {
      top.emplace_back(ranking.entries[r].score, ranking.entries[r].record);
      texts.push_back(ranking.display[r]);
    }
    shown.rankings.push_back(std::move(top));
    shown.display.push_back(std::move(texts));
  }
  return shown;
}

QString q(const std::string& text) { return QString::fromStdString(text); }

// The export's information box: a top-level box without an owner.
QMessageBox* find_unowned_box() {
  // Hidden boxes do not count, and the result is null until the box appears, so callers have to
  // poll.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QStringLiteral("unowned_box") && widget->isVisible()) {
      return qobject_cast<QMessageBox*>(widget);
    }
  }
  return nullptr;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and they share one window,
// controller and worker pool. Whatever a test changes, such as the speed choice, the configuration
// or the save workbook, is there for the next one, and the last test takes the shared objects down
// itself.
class CalcWindowTest : public QObject {
  Q_OBJECT

  fs::path dir_;
  // Members are destroyed in reverse order, so the controller goes before the window, and the game
  // data, to which the window's context keeps a raw pointer, outlives both.
  std::optional<StartupGameData> game_;
  std::unique_ptr<PictureStore> pictures_;
  std::unique_ptr<AppState> app_;
  std::shared_ptr<QuietNotifier> notifier_;
  std::unique_ptr<testing_fixture::CalcRig> rig_;  // the pool of kWorkers workers
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<CalcController> controller_;

  MainWindow& window() { return *window_; }

  // Brings the combo box and the application state to the same slot before the checklist is
  // loaded. A failed QVERIFY leaves only this helper; the calling test goes on.
  void load_slot(int slot) {
    window().combo(FixedId::save_slot)->setCurrentIndex(slot);
    app_->set_current_save_index(slot);
    QVERIFY(window().saves().load_checklist_noconfirm(slot));
  }

  // Presses calculate and waits for the run's end; the outcome.
  const CalcOutcome& calculate_and_wait(int timeout_ms = 120000) {
    // The spy must be connected before the click, or the end of a very short run could be missed.
    QSignalSpy ended(controller_.get(), &CalcController::run_ended);
    QTest::mouseClick(window().picture(FixedId::calculate), Qt::LeftButton);
    // QVERIFY expands to a plain return on failure, which does not compile in a function that
    // returns a reference, hence the lambda.
    [&] { QVERIFY(ended.wait(timeout_ms)); }();
    return *controller_->last_outcome();
  }

 private slots:
  void initTestCase() {
    // Skipping here skips the test slots as well. dir_ is still empty then, which cleanupTestCase
    // takes into account.
    if (!fs::exists(kDemo / "DATA.xlsx")) QSKIP("the demo installation is not built (target demo_install)");
    // The process id keeps parallel runs of this program out of each other's folders.
    dir_ = fs::temp_directory_path() / ("velk_calc_window_test_" + std::to_string(QCoreApplication::applicationPid()));
    fs::remove_all(dir_);
    fs::copy(kDemo, dir_, fs::copy_options::recursive);
    // The configuration, DATA.xlsx and the picture folder "." are all found relative to the
    // current directory, so this has to come before any of them is loaded.
    QDir::setCurrent(QString::fromStdString(dir_.string()));
    QVERIFY(testing_fixture::load_config_and_settings_here());
    game_ = load_startup_game_data("DATA.xlsx");
    QVERIFY(game_.has_value());
    pictures_ = std::make_unique<PictureStore>(QStringLiteral("."));
    notifier_ = std::make_shared<QuietNotifier>();
    app_ = testing_fixture::prepared_app_state(*game_, notifier_);
    rig_ = std::make_unique<testing_fixture::CalcRig>(*game_, kWorkers);
    QCOMPARE(rig_->pool.worker_count(), kWorkers);

    MainWindowContext context;
    // The context takes plain pointers; this class stays the owner of the state and the game data.
    context.app_state = app_.get();
    context.game_data = &*game_;
    window_ = std::make_unique<MainWindow>(context, *pictures_);
    // build() gives back a value only when it fails, so an empty optional means success.
    QVERIFY(!window().build().has_value());
    controller_ = std::make_unique<CalcController>(window(), rig_->env, *pictures_,
                                                   derive_window_geometry(config()->ui.layout));
    window().show();
    // The tests send mouse and key events to the window, so they wait until it is really on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
  }

  void cleanupTestCase() {
    // The controller was given the window and the rig's environment, so it goes first, and the
    // pool goes last. After the closing test these pointers are already null and the resets do
    // nothing.
    controller_.reset();
    window_.reset();
    rig_.reset();
    // The process leaves the folder before deleting it. The check for an empty path covers a
    // skipped run, where no folder was made.
    QDir::setCurrent(QDir::tempPath());
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void damage_dealer_run_shows_the_run_s_ranks_and_navigates() {
    load_slot(0);
    const CalcOutcome& outcome = calculate_and_wait();
    QVERIFY2(outcome.finished, outcome.message.c_str());
    QVERIFY(!outcome.stopped);
    QVERIFY(window().picture(FixedId::calculate)->isEnabled());
    QVERIFY(window().text_label(FixedId::status)->text().startsWith(QStringLiteral("输出完成时间 = ")));
    // the progress label keeps the run's final count, however short the run was
    QVERIFY(window().text_label(FixedId::progress)->text().endsWith(
        QStringLiteral("已计算有效搭配=%1").arg(outcome.rankings.at(0).processed_result_count)));
    ResultWindow* result = controller_->result_window();
    QVERIFY(result != nullptr);
    QVERIFY(result->isVisible());
    QVERIFY(!result->windowTitle().contains(QStringLiteral("部分结果")));
    const RankingResult& ranking = outcome.rankings.at(0);
    // The window shows at most five ranks, fewer if the run found fewer.
    const int ranks = std::min<int>(5, static_cast<int>(ranking.entries.size()));
    QCOMPARE(result->rank_count(), ranks);
    QCOMPARE(result->detail_button_count(), ranks);
    // the window shows exactly the texts of the headless document of the run
    for (int r = 0; r < ranks; ++r) QCOMPARE(result->row_score(r), q(ranking.display[r].row_score));
    // Rank 0 is selected when the window opens, so the detail area must match the first entry.
    QCOMPARE(result->detail_score(), q(ranking.display[0].detail_score));
    QCOMPARE(result->detail_stats(), q(ranking.display[0].stats));
    QCOMPARE(result->summary(), q(ranking.display[0].summary));
    QCOMPARE(result->names_text(), q(ranking.display[0].names));
    const auto& names = game_->equip_index_to_realname;
    // equips[0] is the weapon; the other pieces follow from index 1.
    QCOMPARE(result->detail_tip("weapon"), q(names.at(ranking.entries[0].record.equips[0])));

    // a detail button redraws the detail area from that rank's data
    QVERIFY(ranks >= 2);
    QTest::mouseClick(result->detail_button(1), Qt::LeftButton);
    QCOMPARE(result->current_rank(), 1);
    QCOMPARE(result->detail_score(), q(ranking.display[1].detail_score));
    QCOMPARE(result->detail_skills(), q(ranking.display[1].skills));
    QCOMPARE(result->summary(), q(ranking.display[1].summary));
    QCOMPARE(result->names_text(), q(ranking.display[1].names));
    // The weapon is left out by subspan(1), since its tip is checked separately and the slot names
    // are derived from the remaining pieces.
    const auto slot_names = get_slot_names_dict(
        names, std::span<const std::string>(ranking.entries[1].record.equips).subspan(1));
    for (const auto& [slot, name] : slot_names) QCOMPARE(result->detail_tip(slot), q(name));
    QCOMPARE(result->has_detail_shapeshifter(), ranking.entries[1].record.baibianguai.has_value());
    // the rows stay
    QCOMPARE(result->row_score(0), q(ranking.display[0].row_score));
    // the names box follows the shown rank
    QTest::mouseClick(result->findChild<QPushButton*>(QStringLiteral("names_button")), Qt::LeftButton);
    // The click returns while the box is still open, so the box can be looked up by name, checked
    // and closed here.
    auto* box = result->findChild<QMessageBox*>(QStringLiteral("names_box"));
    QVERIFY(box != nullptr);
    QCOMPARE(box->windowTitle(), QStringLiteral("装备详细信息"));
    QCOMPARE(box->text(), q(ranking.display[1].names));
    box->close();

    // three results: three rows and three detail buttons
    ResultWindowContext context;
    context.pictures = pictures_.get();
    context.tooltips = &window().tooltips();
    context.names = &names;
    context.geometry = derive_window_geometry(config()->ui.layout).result_window;
    // Built straight from the data without another run; only the cut to three ranks differs from
    // the window above.
    ResultWindow three(&window(), context, shown_of(outcome, 3));
    QCOMPARE(three.rank_count(), 3);
    QCOMPARE(three.detail_button_count(), 3);
    // Index 3 is one past the last row and gives an empty string, not an error.
    QCOMPARE(three.row_score(3), QString());

    // a GIF piece of a rank animates through the window's ticker
    ShownResults with_gif = shown_of(outcome, 3);
    // with_gif is a copy, so changing its first record leaves the run's outcome as it was.
    ResultRecord& first = with_gif.rankings.at(0).at(0).second;
    // The first two characters of an equipment code name its slot, so a replacement has to start
    // with the same two to land in the same place.
    const std::string slot = first.equips.at(1).substr(0, 2);
    std::string gif_code;
    // Looks for a five-character code of that slot whose ticked picture is a GIF; if there are
    // several, the last one found is used.
    for (const auto& [code, name] : names) {
      const Picture* picture = pictures_->ticked(code);
      if (code.size() == 5 && code.substr(0, 2) == slot && picture && picture->is_gif()) gif_code = code;
    }
    QVERIFY2(!gif_code.empty(), "the demo has a GIF piece in the first piece's slot");
    first.equips[1] = gif_code;
    // The replacement must not be listed as not owned, since this test wants it drawn as an owned
    // piece.
    std::erase(first.not_owned_equips, gif_code);
    context.ticker = &window().ticker();
    ResultWindow animated(&window(), context, with_gif);
    QVERIFY(animated.detail_picture_file(slot).endsWith(QStringLiteral(".gif")));
    // A pixmap's cache key changes when another image is set, so comparing keys shows a change of
    // frame without comparing pixels. The ticks are given by hand, so the test need not wait for a
    // timer.
    const qint64 shown_frame = animated.detail_pixmap(slot).cacheKey();
    window().ticker().tick();
    window().ticker().tick();
    QVERIFY(animated.detail_pixmap(slot).cacheKey() != shown_frame);
  }

  void export_box_shows_without_owner_after_the_result_window() {
    // the export switched on, writing into the test's folder
    const std::shared_ptr<const Config> before = config();
    // The published configuration is shared and const, so the change is made on a copy that is
    // then published as a whole; the old pointer is kept to restore it.
    auto with_export = std::make_shared<Config>(*before);
    with_export->export_result_as_excel.enable = true;
    with_export->export_result_as_excel.export_file_name = (dir_ / "export_test.xlsx").string();
    publish_config(with_export);
    // The quiet notifier would only record the text. A GuiNotifier creates the real box, whose
    // missing owner is checked here.
    auto boxes = std::make_shared<GuiNotifier>();
    route_export_boxes_to(boxes);
    load_slot(0);
    const CalcOutcome& outcome = calculate_and_wait();
    QVERIFY2(outcome.finished, outcome.message.c_str());
    QMessageBox* box = nullptr;
    // The export's box can appear after the run has ended, so it is polled for up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT((box = find_unowned_box()) != nullptr, 30000);
    QCOMPARE(box->windowTitle(), QStringLiteral("排行结果已导出"));
    QVERIFY(box->parent() == nullptr);
    QVERIFY(box->text().contains(QString::fromStdString(with_export->export_result_as_excel.export_file_name)));
    QVERIFY(controller_->result_window() != nullptr && controller_->result_window()->isVisible());
    QVERIFY(fs::exists(dir_ / "export_test.xlsx"));
    box->close();
    // The hook and the configuration are global to the process; without this the later tests would
    // export too and open boxes that no one closes.
    set_export_info_hook({});
    publish_config(before);
  }

  void buffer_custom_values_that_are_not_whole_end_the_run_with_the_box() {
    const fs::path save = dir_ / save_workbook_file;
    const fs::path kept = dir_ / "preset_kept.xlsx";
    // A copy of the save workbook is kept aside, because the edit below is made in the file that
    // the run reads.
    fs::copy_file(save, kept, fs::copy_options::overwrite_existing);
    {
      xlsx::Workbook workbook = xlsx::Workbook::open(save);
      // Row 3, column 8 is H3. It is stored as text, and 2.5 is a number but not a whole one,
      // which is the case the run must refuse.
      workbook.set_text(save_sheet_custom, 3, 8, "2.5");
      workbook.save();
    }
    // Boxes from earlier tests are dropped, so the count of one below belongs to this run.
    notifier_->boxes.clear();
    load_slot(2);
    const CalcOutcome& outcome = calculate_and_wait();
    QVERIFY(!outcome.finished);
    QCOMPARE(outcome.message, std::string(msg_buf_custom_not_whole));
    QCOMPARE(notifier_->boxes.size(), std::size_t{1});
    QVERIFY(notifier_->boxes[0].find(std::string(msg_buf_custom_not_whole)) != std::string::npos);
    // The result window of the test before must be gone as well, or its ranks would seem to belong
    // to the failed run.
    QVERIFY(controller_->result_window() == nullptr);
    QVERIFY(window().picture(FixedId::calculate)->isEnabled());  // the program stays usable
    // Renaming replaces the edited file with the original; the next test calculates on the same
    // slot and needs whole values.
    fs::rename(kept, save);
  }

  void buffer_run_switches_through_the_four_rankings() {
    load_slot(2);
    const CalcOutcome& outcome = calculate_and_wait();
    QVERIFY2(outcome.finished, outcome.message.c_str());
    QCOMPARE(outcome.kind, JobKind::buf);
    ResultWindow* result = controller_->result_window();
    QVERIFY(result != nullptr);
    // Ranking types count from 1 and the window opens on type 3, which is rankings[2].
    QCOMPARE(result->rank_type_buf(), 3);
    QCOMPARE(result->ranking_label(), QStringLiteral("综合标准"));
    QCOMPARE(result->detail_score(), q(outcome.rankings[2].display[0].detail_score));
    const char* labels[] = {"祝福标准", "一觉标准", "综合标准", "面板标准"};
    for (int type = 1; type <= 4; ++type) {
      const RankingResult& ranking = outcome.rankings.at(static_cast<std::size_t>(type - 1));
      // Buttons, labels and rankings are indexed from 0, hence type - 1: type 4 uses button 3 and
      // rankings[3].
      QTest::mouseClick(result->ranking_button(type - 1), Qt::LeftButton);
      QCOMPARE(result->rank_type_buf(), type);
      // The pass before may have left rank 1 selected by its detail button, so this shows that
      // switching the ranking goes back to the first rank.
      QCOMPARE(result->current_rank(), 0);
      QCOMPARE(result->ranking_label(), QString::fromUtf8(labels[type - 1]));
      QCOMPARE(result->detail_score(), q(ranking.display[0].detail_score));
      QCOMPARE(result->passive_text(), q(ranking.display[0].passive));
      QCOMPARE(result->bless_line(), q(ranking.display[0].bless));
      QCOMPARE(result->sun_line(), q(ranking.display[0].sun));
      QCOMPARE(result->summary(), q(ranking.display[0].summary));
      for (int r = 0; r < result->rank_count(); ++r) {
        QCOMPARE(result->row_score(r), q(ranking.display[r].row_score));
        QCOMPARE(result->has_row_shapeshifter(r), ranking.entries[r].record.baibianguai.has_value());
        QCOMPARE(result->row_tip(r, "weapon"),
                 q(game_->equip_index_to_realname.at(ranking.entries[r].record.equips[0])));
      }
      // A ranking with a single row has no second detail button to press.
      if (result->rank_count() > 1) {
        QTest::mouseClick(result->detail_button(1), Qt::LeftButton);
        QCOMPARE(result->detail_score(), q(ranking.display[1].detail_score));
        QCOMPARE(result->names_text(), q(ranking.display[1].names));
      }
    }
  }

  void stop_ends_the_long_search_with_partial_results_and_the_next_run_is_whole() {
    load_slot(3);
    // The slow setting makes the search large enough to be still going when stop is pressed.
    window().combo(FixedId::speed)->setCurrentText(QStringLiteral("超慢速"));
    QSignalSpy ended(controller_.get(), &CalcController::run_ended);
    QTest::mouseClick(window().picture(FixedId::calculate), Qt::LeftButton);
    QVERIFY(controller_->running());
    QVERIFY(!window().picture(FixedId::calculate)->isEnabled());
    // A second run started by this key would show later as a second end signal, which the count of
    // one below rules out.
    QTest::keyClick(&window(), Qt::Key_F5);  // ignored while the run goes
    // the progress label moves: some combinations are scored
    QTRY_VERIFY_WITH_TIMEOUT(!window().text_label(FixedId::progress)->text().endsWith(QStringLiteral("=0")), 60000);
    QVERIFY(window().text_label(FixedId::progress)->text().startsWith(QStringLiteral("用时=")));
    // The steady clock is not affected by changes of the system time. The measured time is only
    // logged; the limit that can fail the test is the ten-second wait.
    const auto pressed = std::chrono::steady_clock::now();
    QTest::mouseClick(window().picture(FixedId::stop), Qt::LeftButton);
    QVERIFY(ended.wait(10000));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    qInfo("stop to run end: %.3f s", seconds);
    QCOMPARE(ended.count(), 1);
    const CalcOutcome& outcome = *controller_->last_outcome();
    // A stopped run still counts as finished: finished says that it ended without an error,
    // stopped says that its results are partial.
    QVERIFY2(outcome.finished, outcome.message.c_str());
    QVERIFY(outcome.stopped);
    QCOMPARE(rig_->shared.exit_calc().load(), 1);
    // Stopping must not cost any workers or leave items behind in the pool, because the next run
    // uses the same processes.
    QCOMPARE(rig_->pool.worker_count(), kWorkers);
    QCOMPARE(rig_->pool.unfinished_items(), 0);
    QVERIFY(window().text_label(FixedId::status)->text().startsWith(q(std::string(txt_status_stopped))));
    ResultWindow* result = controller_->result_window();
    QVERIFY(result != nullptr);
    QVERIFY(result->windowTitle().contains(QStringLiteral("部分结果")));
    // the progress label stays frozen after the run
    const QString frozen = window().text_label(FixedId::progress)->text();
    // Long enough for a progress timer that was left running to change the label.
    QTest::qWait(250);
    QCOMPARE(window().text_label(FixedId::progress)->text(), frozen);

    // The stop flag was still 1 after the stopped run. Starting has to clear it, or this run would
    // end at once with partial results as well.
    load_slot(0);
    const CalcOutcome& next = calculate_and_wait();
    QVERIFY(next.finished && !next.stopped);
    QVERIFY(!controller_->result_window()->windowTitle().contains(QStringLiteral("部分结果")));
  }

  void closing_the_window_during_a_run_ends_run_and_workers() {
    load_slot(3);
    window().combo(FixedId::speed)->setCurrentText(QStringLiteral("超慢速"));
    QSignalSpy ended(controller_.get(), &CalcController::run_ended);
    QSignalSpy closed(&window(), &MainWindow::closed);
    QTest::mouseClick(window().picture(FixedId::calculate), Qt::LeftButton);
    // Closing waits until at least five items were produced, so that the run is really under way
    // and not just starting.
    QTRY_VERIFY_WITH_TIMEOUT(rig_->board.produced_items.load() >= 5, 60000);
    // close() returns false when the window ignores the close event. The window goes only after
    // the run's end, and the closed signal must then come exactly once.
    QVERIFY(!window().close());  // deferred until the run has ended
    QVERIFY(ended.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
    QVERIFY(!window().isVisible());
    // A result window may be absent or hidden; if one is visible, it has to come from a run marked
    // as stopped.
    QVERIFY(controller_->result_window() == nullptr || !controller_->result_window()->isVisible() ||
            controller_->last_outcome()->stopped);
    // the program's end: the pool goes and no worker process is left
    const std::vector<pid_t> pids = rig_->pool.worker_pids();
    // The process ids are taken before the pool is destroyed, since nothing could name the workers
    // afterwards.
    QCOMPARE(static_cast<int>(pids.size()), kWorkers);
    controller_.reset();
    window_.reset();
    rig_.reset();
    // Signal 0 is not delivered but only tests whether the process exists. A child that has ended
    // but was not waited for still exists, so this also requires the pool to collect its workers.
    for (pid_t pid : pids) QVERIFY(::kill(pid, 0) != 0);
  }
};

int main(int argc, char** argv) {
  // The pool starts this same executable with worker arguments. That case has to be handled before
  // QApplication is created, because a worker needs no display and must not run the tests again.
  if (auto worker = velk::parse_worker_args(argc, argv)) return velk::run_worker(*worker, velk::search_work_routine);
  QApplication app(argc, argv);
  // Created after the application and destroyed before it, as widgets may exist only while a
  // QApplication does.
  CalcWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "calc_window_test.moc"
