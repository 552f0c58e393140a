// The custom-values window and the links and tools of the main window on a copy
// of the demo installation, driven through the real widgets (QtTest,
// offscreen): the window's geometry, captions and fields, a save that changes
// both workbooks, a failing save that changes neither, the opening box without
// sheet "custom"; the six buttons with a recording opener in place of the
// desktop (a refused non-http address, the usage notes, the credits box, the
// editor started from its folder); the update check against a local server.
#include <QComboBox>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QtTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "common.h"
#include "config.h"
#include "custom_settings.h"
#include "game_data.h"
#include "http_test_server.h"
#include "links.h"
#include "log_capture.h"
#include "orlimar/app_state.h"
#include "orlimar/gui/custom_window.h"
#include "orlimar/gui/main_window.h"
#include "orlimar/gui/picture_button.h"
#include "orlimar/gui/picture_store.h"
#include "save_workbook.h"
#include "setting.h"
#include "window_state_fixture.h"
#include "window_geometry.h"
#include "xlsx.h"

namespace fs = std::filesystem;
using namespace velk;

namespace {

// This is the source of the copies. Tests write to workbooks and delete folders, so they must work
// in dir_ and leave this tree as the build made it, or later runs start from changed data.
const fs::path kDemo = fs::path(VELK_BINARY_DIR) / "demo";

// Records every box; answers the questions with `answer`. The update check
// calls it from its own thread.
class RecordingNotifier : public Notifier {
 public:
  struct Box {
    MessageIcon icon;
    std::string title;
    std::string text;
  };
  // The wait argument is ignored and the call returns at once, so a box can't block a test that
  // has nobody to close it. The lock is needed because the update check calls in from another
  // thread while the test polls boxes().
  void message(MessageIcon icon, const std::string& title, const std::string& text, Wait) override {
    std::lock_guard lock(mutex_);
    boxes_.push_back({icon, title, text});
  }
  // A question goes into the same list as the plain messages, with the information icon. The
  // counts in the tests therefore cover both: one update check that asks and then tells adds two
  // boxes.
  bool ask_yes_no(const std::string& title, const std::string& text) override {
    std::lock_guard lock(mutex_);
    boxes_.push_back({MessageIcon::information, title, text});
    return answer;
  }
  // This forwards without taking the lock itself. std::mutex is not recursive, so locking here as
  // well would hang in ask_yes_no.
  bool ask_ok_cancel(const std::string& title, const std::string& text) override { return ask_yes_no(title, text); }
  // Returns a copy made under the lock, so a test can index into it while another thread is still
  // adding boxes.
  std::vector<Box> boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
  }
  // One answer serves every question. It stays true throughout these tests, so each question is
  // taken as accepted.
  bool answer = true;

 private:
  mutable std::mutex mutex_;
  std::vector<Box> boxes_;
};

// Binary mode keeps the bytes as they are on disk, which the before-and-after comparison of the
// workbooks relies on. A file that can't be opened gives an empty string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A failed QVERIFY in a helper returns from the helper only. The test is marked as failed, but the
// calling function goes on with its next line.
void click(QWidget* widget) {
  QVERIFY(widget);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(widget->width() / 2, widget->height() / 2));
}

// The field must be a line edit or an editable combo box: whatever fails the first cast is treated
// as a combo box without a further check. The old content is selected and deleted first, so the
// text replaces the value instead of being added to it.
void type_into(QWidget* field, const QString& text) {
  QLineEdit* edit = qobject_cast<QLineEdit*>(field);
  if (!edit) edit = static_cast<QComboBox*>(field)->lineEdit();
  QVERIFY(edit);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  bool ascii = true;
  // One character from 0x80 upwards sends the whole text down the input method path. An empty text
  // counts as ASCII, types nothing and leaves the field cleared.
  for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
  if (ascii) {
    QTest::keyClicks(edit, text);
  } else {
    // Chinese text arrives as an input method's commit.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    // sendEvent delivers before it returns, so the event can live on the stack. A posted event
    // would have to be on the heap.
    QApplication::sendEvent(edit, &commit);
  }
}

// Text and position must both match, so a null result means that the caption is wrong, misplaced
// or absent. The position is relative to the label's own parent.
QLabel* label_at(QWidget* window, const QString& text, QPoint at) {
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->text() == text && label->pos() == at) return label;
  }
  return nullptr;
}

}  // namespace

class CustomLinksTest : public QObject {
  Q_OBJECT

  fs::path dir_;
  // The configuration as it was before the first open(). Each open() publishes it again, so links
  // or a readme address set by one test don't reach the next.
  std::shared_ptr<const Config> initial_config_;
  // Loaded once from the untouched copy and shared by all tests. Every window context points into
  // it, so it must not be reset while a window exists.
  std::optional<StartupGameData> game_;
  std::unique_ptr<PictureStore> pictures_;
  std::unique_ptr<AppState> app_;
  std::shared_ptr<RecordingNotifier> notifier_;
  // Declared after the game data, the pictures and the app state because members are destroyed in
  // reverse order: the window goes first, while the things it was given still exist.
  std::unique_ptr<MainWindow> window_;
  // Filled by the opener that open() installs in place of the desktop. It has no lock, so the
  // window has to call the opener on the thread that runs the test.
  std::vector<QUrl> opened_;

  MainWindow& window() { return *window_; }

  // A fresh window on a fresh copy of the demo, with `appended` at the end of
  // its configuration and `prepended` (top-level keys) at its start.
  void open(const std::string& appended = "", const std::string& prepended = "") {
    // The old window has to go before app_ is replaced further down, since its context holds a
    // plain pointer to that state.
    window_.reset();
    // The process steps out of dir_ before deleting it. Some systems refuse to remove a current
    // directory, and on others relative paths would stop working.
    QDir::setCurrent(QDir::tempPath());
    fs::remove_all(dir_);
    fs::copy(kDemo, dir_, fs::copy_options::recursive);
    QDir::setCurrent(QString::fromStdString(dir_.string()));
    const std::string demo_config = read_file("config.toml");
    // In TOML a key belongs to the last table header above it, so top-level keys must stand before
    // the demo's first table, while appended text may open a table of its own. The temporary
    // stream closes at the end of this statement, so the file is complete before it is loaded.
    std::ofstream("config.toml", std::ios::trunc) << prepended << "\n" << demo_config << "\n" << appended << "\n";
    publish_config(initial_config_);
    QVERIFY(testing_fixture::load_config_and_settings_here());
    notifier_ = std::make_shared<RecordingNotifier>();
    app_ = testing_fixture::prepared_app_state(*game_, notifier_);
    MainWindowContext context;
    // The context only borrows the state and the game data; this class goes on owning both.
    context.app_state = app_.get();
    context.game_data = &*game_;
    window_ = std::make_unique<MainWindow>(context, *pictures_);
    // An empty result means that the window was built; a value counts as a failure.
    QVERIFY(!window().build().has_value());
    opened_.clear();
    window().set_url_opener([this](const QUrl& url) { opened_.push_back(url); });
    window().show();
    // Mouse events are sent to positions in the widgets, so the window has to be on the screen
    // before a test clicks.
    QVERIFY(QTest::qWaitForWindowExposed(&window()));
  }

  // Throws std::out_of_range for a code that the demo's data doesn't have, which ends the test
  // instead of checking a wrong row.
  int row_of(const std::string& code) { return game_->equip_index_to_row_index.at(code); }

 private slots:
  void initTestCase() {
    // The skip comes before dir_ is set, so cleanupTestCase has no folder to remove in that case.
    if (!fs::exists(kDemo / "DATA.xlsx")) QSKIP("the demo installation is not built (target demo_install)");
    // The process id keeps test runs that go on at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("velk_custom_links_test_" + std::to_string(QCoreApplication::applicationPid()));
    fs::remove_all(dir_);
    fs::copy(kDemo, dir_, fs::copy_options::recursive);
    QDir::setCurrent(QString::fromStdString(dir_.string()));
    game_ = load_startup_game_data("DATA.xlsx");
    QVERIFY(game_.has_value());
    // The path is relative to the current directory, which was set to dir_ above. Each open() ends
    // in a folder of the same path again.
    pictures_ = std::make_unique<PictureStore>(QStringLiteral("."));
    initial_config_ = config();
  }

  void cleanupTestCase() {
    window_.reset();
    QDir::setCurrent(QDir::tempPath());
    // The check keeps remove_all away from an empty path when the setup was skipped.
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void custom_window_shows_the_stored_values_at_their_places() {
    open();
    // Read straight from the file before the window opens, so the comparison further down doesn't
    // lean on what the window itself loaded.
    const CustomValues stored = read_custom_values("preset.xlsx");
    click(window().picture(FixedId::custom_values));
    CustomWindow* custom = window().custom_window();
    QVERIFY(custom);
    QVERIFY(custom->isWindow());
    QCOMPARE(custom->parentWidget(), static_cast<QWidget*>(&window()));
    QVERIFY(custom->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(custom->windowTitle(), QStringLiteral("统一自定义"));
    // The position comes from the configured layout, while the size 620 by 400 is fixed and
    // doesn't follow the configuration.
    const WindowRect at = derive_window_geometry(config()->ui.layout).custom_values_window;
    QCOMPARE(custom->geometry(), QRect(at.x, at.y, 620, 400));
    QCOMPARE(custom->minimumSize(), custom->maximumSize());  // main_window_resizable is false

    const std::vector<CustomFieldSpec>& specs = custom_fields();
    for (std::size_t i = 0; i < specs.size(); ++i) {
      // The length is passed along with the pointer, so the conversion doesn't depend on a
      // terminating zero after the label.
      const QString label = QString::fromUtf8(specs[i].label.data(), int(specs[i].label.size()));
      QVERIFY2(label_at(custom, label, QPoint(specs[i].label_at.x, specs[i].label_at.y)), qPrintable(label));
      QWidget* field = custom->field(int(i));
      QCOMPARE(field->pos(), QPoint(specs[i].field_at.x, specs[i].field_at.y));
      QCOMPARE(bool(qobject_cast<QComboBox*>(field)), specs[i].kind == CustomFieldKind::drop_down);
    }
    QCOMPARE(custom->values(), stored);
    auto* element = qobject_cast<QComboBox*>(custom->field(cf_element));
    QCOMPARE(element->count(), 4);
    QVERIFY(element->isEditable());
    QVERIFY(label_at(custom, QStringLiteral("<属强提升>"), QPoint(410, 175)));
    QVERIFY(label_at(custom, QStringLiteral("补正辅助角色的表现"), QPoint(350, 33))->styleSheet().contains("red"));
    QCOMPARE(custom->save_button()->pos(), QPoint(190, 295));
    QCOMPARE(custom->save_button()->text(), QStringLiteral("保存"));

    // Opening again replaces the window.
    QPointer<CustomWindow> first = custom;
    click(window().picture(FixedId::custom_values));
    QVERIFY(first.isNull());
    QCOMPARE(window().findChildren<CustomWindow*>().size(), 1);
  }

  void saving_the_element_changes_both_workbooks() {
    open();
    click(window().picture(FixedId::custom_values));
    // Saving deletes the window, so a plain pointer would dangle in the wait below. The QPointer
    // can still be asked.
    QPointer<CustomWindow> custom = window().custom_window();
    QVERIFY(custom);
    type_into(custom->field(cf_element), QStringLiteral("光"));
    type_into(custom->field(cf_cooldown), QStringLiteral("50"));
    type_into(custom->field(cf_huanghu), QStringLiteral("13"));
    click(custom->save_button());
    // The deletion runs from the event loop, so this check keeps processing events until the
    // pointer is null or the time runs out.
    QTRY_VERIFY(custom.isNull());  // closed and deleted after the save
    const std::vector<RecordingNotifier::Box> boxes = notifier_->boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].title, std::string("通知"));
    QCOMPARE(boxes[0].text, std::string("保存完成"));

    xlsx::Workbook data = xlsx::Workbook::open("DATA.xlsx");
    const xlsx::Sheet& one = data.sheet("one");
    // Columns count from 1 with A as 1, which makes L 12 and N 14.
    const int column_l = 12;
    // row_of uses the table read from the demo before the save, so these checks also need the save
    // to leave every row where it was.
    QCOMPARE(one.cell(row_of("15150"), column_l).to_text(), std::string("24"));
    QCOMPARE(one.cell(row_of("13570"), column_l).to_text(), std::string("12"));
    QCOMPARE(one.cell(row_of("13150"), column_l).to_text(), std::string("0"));
    QCOMPARE(one.cell(row_of("21170"), 14).to_text(), std::string("17"));  // N
    const CustomValues saved = read_custom_values("preset.xlsx");
    QCOMPARE(saved[cf_element], std::string("光"));
    QCOMPARE(saved[cf_cooldown], std::string("50"));
    QVERIFY(load_startup_game_data("DATA.xlsx").has_value());  // the core still reads it
  }

  void a_failing_save_changes_nothing_and_keeps_the_window() {
    open();
    const std::string data_before = read_file("DATA.xlsx");
    const std::string save_before = read_file("preset.xlsx");
    click(window().picture(FixedId::custom_values));
    QPointer<CustomWindow> custom = window().custom_window();
    type_into(custom->field(cf_element), QStringLiteral("光"));
    // The element before it is valid and only this value is not a number. A save that wrote its
    // good values before finding the bad one would show up in the comparison of the files.
    type_into(custom->field(cf_cooldown), QStringLiteral("abc"));
    click(custom->save_button());
    // Gives the event loop time to carry out a pending deletion; without the wait, a window about
    // to be deleted would still pass the next check.
    QTest::qWait(50);
    QVERIFY(!custom.isNull());
    QVERIFY(custom->isVisible());
    const std::vector<RecordingNotifier::Box> boxes = notifier_->boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].icon, MessageIcon::error);
    QCOMPARE(boxes[0].title, std::string("错误"));
    QVERIFY2(boxes[0].text.starts_with("保存统一自定义出现错误，err="), boxes[0].text.c_str());
    // The files are compared byte by byte, so even rewriting a workbook with the same values would
    // be noticed.
    QVERIFY(read_file("DATA.xlsx") == data_before);
    QVERIFY(read_file("preset.xlsx") == save_before);
  }

  void without_the_save_workbook_a_box_instead_of_an_empty_window() {
    open();
    // The file need not be renamed back, since the next open() replaces the whole folder.
    fs::rename("preset.xlsx", "preset_elsewhere.xlsx");
    click(window().picture(FixedId::custom_values));
    QVERIFY(!window().custom_window());
    const std::vector<RecordingNotifier::Box> boxes = notifier_->boxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].icon, MessageIcon::error);
    QVERIFY2(boxes[0].text.starts_with("打开统一自定义出现错误"), boxes[0].text.c_str());
  }

  void web_buttons_open_only_http_addresses() {
    open("[links]\ndonate_page = \"file:///etc/passwd\"\nskelmor_page = \"javascript:alert(1)\"\n"
         "blog_page = \"https://blog.example.org/orlimar?p=1\"");
    velk::testing::LogCapture log;
    click(window().picture(FixedId::donate));
    click(window().picture(FixedId::video));
    // One check covers both refused clicks, and the two log lines below show that each was refused
    // for its address.
    QVERIFY(opened_.empty());
    QVERIFY(log.text().find("\"file:///etc/passwd\": only http and https") != std::string::npos);
    QVERIFY(log.text().find("\"javascript:alert(1)\": only http and https") != std::string::npos);
    click(window().picture(FixedId::blog));
    QCOMPARE(opened_.size(), std::size_t(1));
    QCOMPARE(opened_[0], QUrl(QStringLiteral("https://blog.example.org/orlimar?p=1")));
  }

  void usage_notes_credits_and_the_editor() {
    open();
    click(window().picture(FixedId::usage_notes));
    QCOMPARE(opened_.size(), std::size_t(1));
    QVERIFY(opened_[0].isLocalFile());
    // The opened address is absolute although the folder is named relative to the current
    // directory, so the expected path is made absolute too.
    QCOMPARE(fs::path(opened_[0].toLocalFile().toStdString()), fs::absolute("使用说明"));
    fs::remove_all("使用说明");
    click(window().picture(FixedId::usage_notes));
    QCOMPARE(opened_.size(), std::size_t(1));  // nothing visible without the notes

    click(window().picture(FixedId::credits));
    std::vector<RecordingNotifier::Box> boxes = notifier_->boxes();
    // A count of one also shows that the click without the notes brought up no box.
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].title, std::string(credits_title));
    QCOMPARE(boxes[0].text, credits_text());

    // A stand-in editor in the editor's folder notes where it ran; two presses, two editors.
    const fs::path folder = fs::absolute("velk_calc_quennet_py");
    fs::create_directories(folder);
    fs::remove(folder / "quennet");
    // The shell replaces $$ by its process id, so each start writes a file of its own and two
    // starts can be counted. The file holds the folder the script ran in.
    std::ofstream(folder / "quennet") << "#!/bin/sh\npwd > \"started.$$\"\n";
    fs::permissions(folder / "quennet", fs::perms::owner_all);
    click(window().picture(FixedId::open_editor));
    click(window().picture(FixedId::open_editor));
    int started = 0;
    // Polls for at most 100 times 50 ms, about five seconds. The count restarts at zero on each
    // pass because the whole folder is listed again; otherwise one file would be counted twice.
    for (int i = 0; i < 100 && started < 2; ++i) {
      QTest::qWait(50);
      started = 0;
      for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("started.")) {
          ++started;
          std::string cwd;
          std::getline(std::ifstream(entry.path()), cwd);
          // The shell creates the file before pwd writes to it, so an empty one can be met and is
          // only counted. Both paths are made canonical because the temporary folder may be
          // reached through a symbolic link.
          if (!cwd.empty()) QCOMPARE(fs::canonical(cwd), fs::canonical(folder));
        }
      }
    }
    QCOMPARE(started, 2);
    QCOMPARE(notifier_->boxes().size(), std::size_t(1));  // the editor shows no box

    fs::remove_all(folder);
    click(window().picture(FixedId::open_editor));  // without the folder: nothing visible
    QCOMPARE(notifier_->boxes().size(), std::size_t(1));
  }

  void update_check_runs_beside_the_window_and_refuses_a_foreign_link() {
    const std::string page_template =
        "<p>v9.9.9 2030.1.1</p>\n<p>链接: <a href=\"x\" rel=\"nofollow\">{LINK}</a> 提取码: ab12</p>\n"
        "<h1>更新公告</h1><ol><li>faster</li></ol>\n";
    std::string link = "https://pan.example.org/f";
    std::mutex link_mutex;
    velk::testing::HttpTestServer server([&](const velk::testing::HttpRequest&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a slow page
      std::lock_guard lock(link_mutex);
      std::string page = page_template;
      // 6 is the length of "{LINK}". The replacement works on a copy, so the template keeps its
      // placeholder for the next request.
      page.replace(page.find("{LINK}"), 6, link);
      return velk::testing::HttpAnswer{200, page, ""};
    });
    // The server must exist before open(), since its address goes into the configuration. The key
    // is top-level, so it is passed as the part that precedes the demo's tables.
    open("", "readme_page = \"" + server.url("/README.html") + "\"");
    velk::testing::LogCapture log;  // before any task runs: the sinks are not changed under it
    QCOMPARE(config()->readme_page, server.url("/README.html"));

    const auto started = std::chrono::steady_clock::now();
    window().start_update_check();
    // The limit of 1000 ms lies below the page's delay of 1500 ms, so a check that fetched the
    // page on this thread would fail here.
    QVERIFY(std::chrono::steady_clock::now() - started < std::chrono::milliseconds(1000));  // not the page's 1.5 s
    QTRY_COMPARE_WITH_TIMEOUT(opened_.size(), std::size_t(1), 10000);
    QCOMPARE(opened_[0], QUrl(QStringLiteral("https://pan.example.org/f")));
    // The two boxes are the question whether to update and the message with the extraction code,
    // in that order.
    QTRY_COMPARE_WITH_TIMEOUT(notifier_->boxes().size(), std::size_t(2), 10000);
    const std::vector<RecordingNotifier::Box> boxes = notifier_->boxes();
    QCOMPARE(boxes[0].title, std::string("更新"));
    QVERIFY2(boxes[0].text.starts_with("当前版本为4.0.2，已有最新版本9.9.9. 你需要更新吗?\n1. faster"),
             boxes[0].text.c_str());
    QCOMPARE(boxes[1].text, std::string("蓝奏云网盘提取码为： ab12"));

    // A page naming another kind of address: asked and told, but nothing opened.
    {
      std::lock_guard lock(link_mutex);
      link = "file:///etc/passwd";
    }
    // No refusal has been logged so far, so the one found below must come from the second check.
    QVERIFY(log.text().find("refused to open") == std::string::npos);
    window().start_update_check();
    // Two boxes from the first check and two from the second make four: the refused address still
    // gets its question and its message.
    QTRY_COMPARE_WITH_TIMEOUT(notifier_->boxes().size(), std::size_t(4), 10000);
    // Leaves time for a late call of the opener, which would raise the count checked next.
    QTest::qWait(100);
    QCOMPARE(opened_.size(), std::size_t(1));
    QVERIFY(log.text().find("refused to open the address \"file:///etc/passwd\"") != std::string::npos);
  }
};

QTEST_MAIN(CustomLinksTest)
#include "custom_links_test.moc"
