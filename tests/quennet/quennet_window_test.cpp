// Drives the editor window over the real form "UI/config.ui".
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "alias_bomb.h"
#include "quennet/config_window.h"
#include "quennet/form_layout.h"
#include "setting.h"

using namespace velk::quennet;
namespace fs = std::filesystem;

namespace {

// One dialog call as recorded; title and text stay empty for the delete warning, whose call passes
// neither.
struct Box {
  QString kind;
  QString title;
  QString text;
};

// Stands in for the modal boxes: it records each call in order and answers at once from preset
// flags, so a click on save or delete runs to its end without waiting for a user. Both answers
// default to yes; a test that wants a refusal sets the flag before the click.
class RecordingDialogs : public Dialogs {
 public:
  void information(const QString& title, const QString& text) override {
    shown.push_back({"information", title, text});
  }
  void critical(const QString& title, const QString& text) override {
    shown.push_back({"critical", title, text});
  }
  bool confirm_delete() override {
    shown.push_back({"warning", "", ""});
    return answer;
  }
  bool question(const QString& title, const QString& text) override {
    shown.push_back({"question", title, text});
    return question_answer;
  }
  // Comparing the whole list also catches a box that should not have appeared.
  QStringList kinds() const {
    QStringList list;
    for (const auto& box : shown) list << box.kind;
    return list;
  }
  std::vector<Box> shown;
  bool answer = true;
  bool question_answer = true;
};

// The two kinds of item the editor meets. The first has entries but no gui_config, plus a
// deal_equip_fixup map that saves must carry over. The second has an alias and a gui_config of ten
// positions, numbers for boxes and texts for fields: position 0 sets attributesBox to 1, position
// 1 attackBox to 3, position 4 weaponBox to 12, position 6 weaponAttack to 30.
const char* const two_items =
    "# 账号其余加成\n"
    "- names:\n"
    "    - 所有账号共用\n"
    "  entries:\n"
    "    - strength_and_intelligence: 100\n"
    "  deal_equip_fixup:\n"
    "    11150:\n"
    "      - index_deal_extra_dark_resistance: 5\n"
    "- names: [大号, 别名]\n"
    "  gui_config: [1, 3, 0, 1, 12, '', '30', '', 8, 2]\n";

// Runs as an ordinary user while alive, so that permission bits bind even
// when the tests run as root.
class OrdinaryUser {
 public:
  // Only the effective user changes, so root can be taken back later. When the tests already run
  // as an ordinary user, or the switch fails, dropped_ stays false and the destructor does
  // nothing.
  OrdinaryUser() : dropped_(::geteuid() == 0 && ::seteuid(nobody) == 0) {}
  ~OrdinaryUser() {
    // Going on without root would make later tests fail for reasons of their own, so the run ends
    // here.
    if (dropped_ && ::seteuid(0) != 0) qFatal("cannot return to root");
  }

 private:
  static constexpr uid_t nobody = 65534;
  bool dropped_;
};

std::string read_file(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// Reads the item back from disk, not from the editor's memory. Each entry is a map with a single
// key inside a list, so the order and repeated names survive, as when the same attack power name
// appears twice. An unknown name gives an empty list, which then fails the comparison in the test.
std::vector<Entry> entries_in_file(const fs::path& path, const std::string& name) {
  const auto items = readyaml(path).items;
  std::vector<Entry> entries;
  const auto index = find_last_named(items, name);
  if (!index) return entries;
  for (const auto& entry : items[*index]["entries"]) {
    const auto pair = *entry.begin();
    entries.push_back({pair.first.Scalar(), pair.second.as<std::int64_t>()});
  }
  return entries;
}

// Loads the setting directory under `root` as the calculator does at start-up,
// beside small title and pet files.
velk::SettingsLoadOutcome load_as_calculator(const fs::path& root) {
  // The stream is a temporary, so the file is complete before read_settings opens it.
  std::ofstream(root / "setting" / "styles.yaml")
      << "- names: [称号甲]\n  entries:\n    - extra_percent_attack_speed: 3\n";
  std::ofstream(root / "setting" / "creatures.yaml")
      << "- names: [宠物甲]\n  entries:\n    - strength_and_intelligence: 50\n";
  return velk::read_settings(root);
}

// Entries of the loaded item, values as the calculator evaluates them.
std::vector<std::pair<std::string, double>> loaded_entries(const YAML::Node& item) {
  std::vector<std::pair<std::string, double>> entries;
  for (const auto& entry : item["entries"]) {
    const auto pair = *entry.begin();
    // A value that cannot be evaluated becomes -1 and shows up as a mismatch instead of throwing.
    entries.emplace_back(pair.first.Scalar(), velk::evaluate_setting_value(pair.second).value_or(-1));
  }
  return entries;
}

}  // namespace

// Each private slot is one test, run by Qt Test on a single object, so the fields below are shared
// and init has to reset them. A test writes a settings file, starts Config on it, works the
// widgets by their object names, and then compares the file on disk, the recorded dialogs and the
// form. The helpers stand under plain private, since Qt Test would run them as tests if they were
// slots.
class QuennetWindowTest : public QObject {
  Q_OBJECT

 private:
  // Lives for the whole run; only its setting folder is rebuilt between tests.
  QTemporaryDir dir_;
  fs::path settings_;
  // Declared before config_ and so destroyed after it, because clicks on the window keep reporting
  // here for as long as config_ lives.
  RecordingDialogs dialogs_;
  std::unique_ptr<Config> config_;

  // Puts the text on disk first, because Config reads the file while starting and refuses to start
  // without it.
  void start(const std::string& text) {
    std::ofstream(settings_) << text;
    config_ = Config::start({QStringLiteral(QUENNET_FORM_PATH), settings_}, dialogs_);
    QVERIFY(config_);
  }
  QComboBox* combo(const char* name) const {
    // Looks up the object name set in the form; a name that is not there gives a null pointer.
    return config_->window()->findChild<QComboBox*>(name);
  }
  QLineEdit* field(const char* name) const {
    return config_->window()->findChild<QLineEdit*>(name);
  }
  QCheckBox* check(const char* name) const {
    return config_->window()->findChild<QCheckBox*>(name);
  }
  QStringList name_entries() const {
    QStringList names;
    for (int i = 0; i < combo("nameBox")->count(); ++i) names << combo("nameBox")->itemText(i);
    return names;
  }
  void click(const char* button) {
    // click() runs the connected slots before it returns, so file and dialogs can be checked on
    // the next line.
    config_->window()->findChild<QPushButton*>(button)->click();
  }

 private slots:
  // Qt Test calls this before each test, and cleanup after each, even when a check has failed.
  void init() {
    QVERIFY(dir_.isValid());
    const fs::path root = dir_.path().toStdString();
    // QTemporaryDir creates its folder for the owner alone. Without this, OrdinaryUser could not
    // even reach the settings file, and the tests would fail at the wrong step.
    fs::permissions(root, fs::perms(0755));  // open to the ordinary user
    fs::remove_all(root / "setting");
    fs::create_directories(root / "setting");
    settings_ = root / "setting" / "account_other_bonus_attributes.yaml";
    dialogs_.shown.clear();
    dialogs_.answer = true;
    dialogs_.question_answer = true;
  }

  void cleanup() {
    // The window goes first, while the dialogs and the folder it uses still exist.
    config_.reset();
    // A test may leave the folder read-only, and then a run without root could not empty it for
    // the next test.
    fs::permissions(settings_.parent_path(), fs::perms(0755));
  }

  void formHasEveryWidgetAndFitsTheScreen() {
    start(two_items);
    QCOMPARE(gui_config_fields().size(), gui_config_size);
    // Levels 0 to 20, the same range as the formula tables, where 21 is refused. The forge box
    // likewise stops at 8.
    QCOMPARE(combo("weaponBox")->count(), 21);
    QCOMPARE(combo("earrringBox")->count(), 21);
    QCOMPARE(combo("weaponForge")->count(), 9);
    QCOMPARE(combo("attributesBox")->count(), 4);
    QCOMPARE(combo("attackBox")->count(), 4);
    QCOMPARE(combo("titleSkill")->count(), 7);
    QCOMPARE(combo("titleBox")->count(), 7);
    QCOMPARE(combo("dressSkill1")->count(), 4);
    // funcBox copies its index into the Type boxes, so both need the same choices.
    QCOMPARE(combo("funcBox")->count(), combo("coatType")->count());
    QCOMPARE(combo("lvBox")->count(), 21);
    // The text matters, not just the position: 武器计算 gives 849 for 物理 but 826 for a near match such
    // as 物攻.
    QCOMPARE(combo("attackBox")->itemText(1), QStringLiteral("物理"));
    QVERIFY(combo("nameBox")->isEditable());
    // The size below which the layout cannot shrink, so a widget added to the form can break this
    // limit.
    const QSize needed = config_->window()->minimumSizeHint();
    QVERIFY2(needed.width() <= 1280 && needed.height() <= 770,
             qPrintable(QString("%1 x %2").arg(needed.width()).arg(needed.height())));
  }

  void startShowsTheFirstOfTheItems() {
    start(two_items);
    // The box lists first names only; the alias 别名 is left out.
    QCOMPARE(name_entries(), QStringList({"所有账号共用", "大号"}));
    QCOMPARE(combo("nameBox")->currentIndex(), 0);
    QCOMPARE(combo("attackBox")->currentIndex(), 0);
    // Changing the index from code loads the item just as a user's choice does, and the other
    // tests rely on this to switch items.
    combo("nameBox")->setCurrentIndex(1);
    QCOMPARE(combo("attributesBox")->currentIndex(), 1);
    QCOMPARE(combo("attackBox")->currentIndex(), 3);
    QCOMPARE(combo("weaponBox")->currentIndex(), 12);
    QCOMPARE(field("weaponAttack")->text(), QStringLiteral("30"));
    QCOMPARE(combo("type")->currentText(), QStringLiteral("巨剑"));
    QVERIFY(dialogs_.shown.empty());
  }

  void missingFileStopsTheStart() {
    // Called directly because start() would create the file; init has left the folder empty.
    const auto config = Config::start({QStringLiteral(QUENNET_FORM_PATH), settings_}, dialogs_);
    QVERIFY(!config);
    QCOMPARE(dialogs_.shown.size(), 1u);
    QCOMPARE(dialogs_.shown[0].title, QStringLiteral("错误"));
    QCOMPARE(dialogs_.shown[0].text, QStringLiteral("找不到配置文件!"));
  }

  void placeholdersNameAttributeAndAttackKind() {
    start(two_items);
    // The first attribute is named before anything is chosen. Later changes have to reach every
    // field in the two lists, so the loops check them all.
    QCOMPARE(field("coatBadge")->placeholderText(), QStringLiteral("力量"));
    combo("attributesBox")->setCurrentIndex(2);
    combo("attackBox")->setCurrentIndex(3);
    for (const auto& name : main_attribute_fields()) {
      QCOMPARE(field(name.c_str())->placeholderText(), QStringLiteral("体力"));
    }
    for (const auto& name : attack_fields()) {
      QCOMPARE(field(name.c_str())->placeholderText(), QStringLiteral("独立"));
    }
    QCOMPARE(field("perAttributes")->placeholderText(), QStringLiteral("体力%"));
    QCOMPARE(field("petSkill")->placeholderText(), QStringLiteral("独立%"));
    QCOMPARE(main_attribute_fields().size(), 36u);
    QCOMPARE(attack_fields().size(), 34u);
  }

  void categoryAndBulkBoxes() {
    start(two_items);
    combo("categoryBox")->setCurrentText(QStringLiteral("魔枪士"));
    QCOMPARE(combo("type")->count(), 4);
    // A new category refills the type box and selects its first entry, which is why loading an
    // item has to set the category before the type.
    QCOMPARE(combo("type")->currentText(), QStringLiteral("战戟"));
    QCOMPARE(combo("type")->itemText(3), QStringLiteral("暗矛"));

    combo("funcBox")->setCurrentIndex(1);
    combo("lvBox")->setCurrentIndex(7);
    combo("coatType")->setCurrentIndex(0);
    // setCurrentIndex(1) would signal nothing, since 1 is already shown. A user picking the same
    // entry does emit activated, and that must reset coatType, changed to 0 just above, along with
    // the other pieces.
    emit combo("funcBox")->activated(1);  // choosing the shown index again
    for (const auto prefix : slot_prefixes) {
      QCOMPARE(combo((std::string(prefix) + "Type").c_str())->currentIndex(), 1);
      QCOMPARE(combo((std::string(prefix) + "Box").c_str())->currentIndex(), 7);
    }
  }

  void saveWritesEntriesInRuleOrder() {
    start(two_items);
    // Sets every piece to type 1 before coatType goes back to 0. Left at type 0, the other pieces
    // would each add an entry of 7 even at level 0. The order counts, because funcBox overwrites
    // coatType too.
    combo("funcBox")->setCurrentIndex(1);
    combo("coatType")->setCurrentIndex(0);
    combo("coatBox")->setCurrentIndex(10);
    // Switches the coat from 史诗 to 神话: at level 100 and +10 that is 47 instead of 44, the same
    // numbers as in the formula tests. The box is set back further down and the entry drops to 44.
    combo("mythBox")->setCurrentIndex(1);
    combo("attackBox")->setCurrentIndex(3);
    combo("weaponBox")->setCurrentIndex(5);
    combo("weaponForge")->setCurrentIndex(8);
    check("contractCheck")->setChecked(true);
    field("darkResistance")->setText("5");
    field("skill")->setText("12");
    click("saveButton");

    const char* K = "physical_magical_independent_attack_power";
    QCOMPARE(entries_in_file(settings_, "所有账号共用"),
             (std::vector<Entry>{{K, 517},
                                 {"strength_and_intelligence", 47},
                                 {"other_rate_like_extra_percent_skill_attack_power", 12},
                                 {K, 40},
                                 {"extra_dark_resistance", 5}}));
    QCOMPARE(dialogs_.kinds(), QStringList({"question", "information"}));  // item 0 was hand-written
    QCOMPARE(dialogs_.shown[1].title, QStringLiteral("通知"));
    QCOMPARE(dialogs_.shown[1].text, QStringLiteral("保存成功，在主程序中点击重载配置后存档生效。"));

    combo("mythBox")->setCurrentIndex(0);
    click("saveButton");
    // Position 1 again: the second save replaces the entries and does not append to them.
    QCOMPARE(entries_in_file(settings_, "所有账号共用")[1],
             (Entry{"strength_and_intelligence", 44}));

    // Other keys survive.
    const auto items = readyaml(settings_).items;
    QCOMPARE(items.size(), 2u);
    // The save rewrites entries and gui_config only, so this nested map has to come through two
    // saves unchanged.
    QCOMPARE(items[0]["deal_equip_fixup"]["11150"][0]["index_deal_extra_dark_resistance"].as<int>(), 5);
    QCOMPARE(gui_config_of(items[0])->size(), gui_config_size);

    // The calculator loads the written file cleanly and sees the saved entries.
    const auto loaded = load_as_calculator(settings_.parent_path().parent_path());
    QVERIFY2(loaded.ok, loaded.message.c_str());
    const auto item = velk::get_setting(*loaded.settings,
                                        velk::setting_account_other_bonus_attributes, "所有账号共用");
    QVERIFY(item);
    QCOMPARE(loaded_entries(*item), (std::vector<std::pair<std::string, double>>{
                                        {K, 517},
                                        {"strength_and_intelligence", 44},
                                        {"other_rate_like_extra_percent_skill_attack_power", 12},
                                        {K, 40},
                                        {"extra_dark_resistance", 5}}));
    // The item that was not saved keeps its second name, and the calculator finds it by that name.
    QVERIFY(velk::get_setting(*loaded.settings, velk::setting_account_other_bonus_attributes, "别名"));
  }

  void badNumberStopsTheSaveWithABox() {
    start(two_items);
    const std::string before = read_file(settings_);
    // Digits followed by a letter: taking the leading 12 would save a wrong number without notice,
    // so the whole text must be an integer.
    field("medalAttack")->setText("12点");
    click("saveButton");
    QCOMPARE(read_file(settings_), before);
    // No question came first, although this item is hand-written, so the fields are checked before
    // the user is asked to confirm.
    QCOMPARE(dialogs_.kinds(), QStringList({"critical"}));
    QCOMPARE(dialogs_.shown[0].text,
             QStringLiteral("保存失败，文件没有改动。\n输入框 medalAttack 的内容“12点”不是整数"));
    QCOMPARE(field("medalAttack")->text(), QStringLiteral("12点"));
    // The save stopped before touching the disk, so there is no backup either.
    QVERIFY(!fs::exists(backup_path(settings_)));
  }

  void saveIntoReadOnlyFolderShowsTheReasonAndKeepsTheForm() {
    start(two_items);
    combo("nameBox")->setCurrentIndex(1);
    field("crit")->setText("7");
    // The file itself stays writable; what is denied is creating files beside it, which saving and
    // deleting both need for their copies.
    fs::permissions(settings_.parent_path(), fs::perms(0555));
    {
      // Root would pass the permission check, so the clicks run as an ordinary user. The block
      // ends before the checks, which puts the rights back even if one of them fails.
      OrdinaryUser user;
      click("saveButton");
      click("minusButton");
    }
    QCOMPARE(dialogs_.kinds(), QStringList({"critical", "warning", "critical"}));
    for (const auto& [box, what] : {std::pair{dialogs_.shown[0], QStringLiteral("保存失败")},
                                    std::pair{dialogs_.shown[2], QStringLiteral("删除失败")}}) {
      QCOMPARE(box.title, QStringLiteral("错误"));
      QVERIFY2(box.text.startsWith(what + QStringLiteral("，文件没有改动。\n")), qPrintable(box.text));
      QVERIFY2(box.text.contains(QString::fromUtf8(std::strerror(EACCES))), qPrintable(box.text));
    }
    QCOMPARE(read_file(settings_), std::string(two_items));
    QCOMPARE(field("crit")->text(), QStringLiteral("7"));
    // A failed delete must not drop the item from the name box, or the window would show less than
    // the file holds.
    QCOMPARE(name_entries(), QStringList({"所有账号共用", "大号"}));
    QCOMPARE(combo("nameBox")->currentText(), QStringLiteral("大号"));
  }

  void itemsAddedElsewhereSurviveSavesAndDeletes() {
    start(two_items);
    // A second editor on the same file adds an item.
    RecordingDialogs other_dialogs;
    auto other = Config::start({QStringLiteral(QUENNET_FORM_PATH), settings_}, other_dialogs);
    QVERIFY(other);
    other->window()->findChild<QComboBox*>("nameBox")->setEditText(QStringLiteral("小号"));
    other->window()->findChild<QLineEdit*>("crit")->setText("9");
    other->save_button();
    // And a hand edit appends another.
    std::ofstream(settings_, std::ios::app) << "- names: [手写]\n  entries:\n    - extra_dark_resistance: 3\n";

    // This window loaded only two items. Its save has to read the file again and change just its
    // own item; writing its list from memory would lose 小号 and 手写.
    combo("nameBox")->setCurrentIndex(1);
    field("crit")->setText("7");
    click("saveButton");
    const auto items = readyaml(settings_).items;
    QCOMPARE(find_names(items), (std::vector<std::string>{"所有账号共用", "大号", "小号", "手写"}));
    QCOMPARE(entries_in_file(settings_, "小号").back(), (Entry{"extra_percent_crit_damage", 9}));
    QCOMPARE(entries_in_file(settings_, "手写"), (std::vector<Entry>{{"extra_dark_resistance", 3}}));
    QCOMPARE(entries_in_file(settings_, "大号").back(), (Entry{"extra_percent_crit_damage", 7}));
    QVERIFY(items[0]["deal_equip_fixup"].IsMap());

    // Deleting follows the same rule: only 大号 goes, and the items this window did not load at the
    // start remain.
    click("minusButton");
    QCOMPARE(find_names(readyaml(settings_).items),
             (std::vector<std::string>{"所有账号共用", "小号", "手写"}));
  }

  void savedFormComesBackWithItsWeaponType() {
    start(two_items);
    combo("nameBox")->setCurrentIndex(1);
    combo("categoryBox")->setCurrentText(QStringLiteral("魔枪士"));
    // Index 2 means 光枪 only within this category, so both boxes have to be restored together.
    combo("type")->setCurrentIndex(2);
    // Kept as text: stored as a number, it would come back as 12 and lose its zeros.
    field("petequipmentEnh")->setText("0012");
    combo("titleBox")->setCurrentIndex(4);
    const auto saved = config_->collect_gui_config();
    click("saveButton");

    combo("nameBox")->setCurrentIndex(0);  // no gui_config: the form stays
    QVERIFY(config_->collect_gui_config() == saved);
    // Empties the form so that the later match must come from the file, not from values left in
    // the widgets.
    config_->clear_config();
    QCOMPARE(field("petequipmentEnh")->text(), QString());
    QCOMPARE(combo("categoryBox")->currentIndex(), 0);
    combo("nameBox")->setCurrentIndex(1);
    QCOMPARE(combo("type")->currentText(), QStringLiteral("光枪"));
    QCOMPARE(field("petequipmentEnh")->text(), QStringLiteral("0012"));
    QVERIFY(config_->collect_gui_config() == saved);
  }

  void shortGuiConfigSetsOnlyItsPositions() {
    std::string list;
    for (int i = 0; i < 100; ++i) list += i ? ", 0" : "0";
    start(std::string("- names: [甲]\n- names: [乙]\n  gui_config: [") + list + "]\n");
    field("coatEnh")->setText("9");         // position 14, inside the list
    field("dressBadge")->setText("8");      // position 103, beyond it
    check("contractCheck")->setChecked(true);
    combo("nameBox")->setCurrentIndex(1);
    // The number 0 in the list counts as a value and replaces the 9. Positions past the end of the
    // list leave their widgets alone, so a file with a shorter list does not wipe the rest of the
    // form.
    QCOMPARE(field("coatEnh")->text(), QStringLiteral("0"));
    QCOMPARE(field("dressBadge")->text(), QStringLiteral("8"));
    QVERIFY(check("contractCheck")->isChecked());
  }

  void handWrittenItemAsksBeforeItsEntriesAreReplaced() {
    start(two_items);
    // Loads item 1 and then returns to item 0. Having no gui_config, item 0 leaves the form as it
    // is, so the window now shows one item's values under another's name, and a save would put
    // them there.
    combo("nameBox")->setCurrentIndex(1);
    combo("nameBox")->setCurrentIndex(0);
    QCOMPARE(combo("attackBox")->currentIndex(), 3);
    QCOMPARE(combo("weaponForge")->currentIndex(), 8);
    dialogs_.question_answer = false;
    click("saveButton");
    QCOMPARE(dialogs_.kinds(), QStringList({"question"}));
    QCOMPARE(dialogs_.shown[0].title, QStringLiteral("警告"));
    QCOMPARE(dialogs_.shown[0].text,
             QStringLiteral("存档【所有账号共用】是手工填写的，没有界面配置。\n保存会用界面上的内容替换它现有的 "
                            "1 个词条，确定保存吗？"));
    QCOMPARE(read_file(settings_), std::string(two_items));
    // A refusal comes before any write, so not even the backup is made.
    QVERIFY(!fs::exists(backup_path(settings_)));
    QCOMPARE(combo("weaponForge")->currentIndex(), 8);

    dialogs_.question_answer = true;
    click("saveButton");
    QCOMPARE(dialogs_.kinds(), QStringList({"question", "question", "information"}));
    // The shown form is item 1's: forged weapon, reinforced with extra attack,
    // the other pieces amplified at level 0.
    const char* K = "physical_magical_independent_attack_power";
    // 517 is forging level 8 at level 100 史诗, as in the formula tests, and 30 comes from the
    // weaponAttack field. The eleven entries of 7 are the remaining pieces at +0, where
    // amplification already gives 7.
    std::vector<Entry> expected{{K, 517}, {K, 30}};
    expected.insert(expected.end(), 11, Entry{"strength_and_intelligence", 7});
    QCOMPARE(entries_in_file(settings_, "所有账号共用"), expected);
    // The form still came from 大号, but only its values are taken over, not its names.
    QCOMPARE(item_names(readyaml(settings_).items[0]),
             (std::vector<std::string>{"所有账号共用"}));
  }

  void newItemThenSaveAndAskAgain() {
    start(two_items);
    field("coatAttack")->setText("3");
    // The new item exists only in the window until it is saved.
    click("addButton");
    QCOMPARE(name_entries(), QStringList({"所有账号共用", "大号", "新存档"}));
    QCOMPARE(combo("nameBox")->currentText(), QStringLiteral("新存档"));
    QCOMPARE(field("coatAttack")->text(), QString());  // emptied
    QCOMPARE(dialogs_.shown.back().title, QStringLiteral("提示"));
    QCOMPARE(dialogs_.shown.back().text, QStringLiteral("已建立新的存档，修改完毕后保存即可。"));

    // The name is taken as soon as it stands in the name box, even though the file does not hold
    // it yet.
    click("addButton");
    QCOMPARE(dialogs_.shown.back().kind, QStringLiteral("critical"));
    QCOMPARE(dialogs_.shown.back().title, QStringLiteral("错误"));
    QCOMPARE(dialogs_.shown.back().text,
             QStringLiteral("已有新的存档，如需建立更新的存档，请删除或将新存档命名为其他名称后再建立新存档。"));

    field("ringEnh")->setText("6");
    click("saveButton");
    const auto items = readyaml(settings_).items;
    QCOMPARE(find_names(items), (std::vector<std::string>{"所有账号共用", "大号", "新存档"}));
    QCOMPARE(name_entries(), QStringList({"所有账号共用", "大号", "新存档"}));
    QCOMPARE(combo("nameBox")->currentIndex(), 2);
    QCOMPARE(field("ringEnh")->text(), QStringLiteral("6"));
    // A save writes every position, unlike the short hand-made list of item 1.
    QVERIFY(items[2]["gui_config"].size() == gui_config_size);
  }

  void typedNameSavesANewItem() {
    start(two_items);
    // A name that matches no item makes the save append one instead of renaming the item shown.
    combo("nameBox")->setEditText(QStringLiteral("2024"));
    click("saveButton");
    const std::string text = read_file(settings_);
    // Without quotes the name would read back as a number.
    QVERIFY2(text.find("- '2024'") != std::string::npos, text.c_str());
    QCOMPARE(name_entries(), QStringList({"所有账号共用", "大号", "2024"}));
    QCOMPARE(combo("nameBox")->currentText(), QStringLiteral("2024"));
  }

  void deleteWarningBox() {
    // Set by the call to the button that confirms. The box owns it, so it is valid only while the
    // box lives.
    QPushButton* remove = nullptr;
    const auto box = make_delete_warning_box(&remove);
    QCOMPARE(box->windowTitle(), QStringLiteral("警告"));
    QCOMPARE(box->text(), QStringLiteral("删除后无法恢复！"));
    QCOMPARE(box->informativeText(), QStringLiteral("确认删除?"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->buttons().size(), 2);
    QCOMPARE(remove->text(), QStringLiteral("删除"));
    QCOMPARE(box->buttonRole(remove), QMessageBox::AcceptRole);
    // Enter presses the default button, so a hasty key press deletes nothing.
    QCOMPARE(box->defaultButton()->text(), QStringLiteral("取消"));
    QCOMPARE(box->buttonRole(box->defaultButton()), QMessageBox::DestructiveRole);

    // The modal box answers true only for "删除".
    for (const bool choose_remove : {true, false}) {
      // confirm_delete blocks in the box's own event loop. The timer is set before the call and
      // fires inside that loop, when the box is already the active modal widget, and its click
      // ends the wait.
      QTimer::singleShot(0, [choose_remove] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(shown);
        for (auto* button : shown->buttons()) {
          // For true this picks the button labelled 删除, for false the other one.
          if ((button->text() == QStringLiteral("删除")) == choose_remove) {
            button->click();
            return;
          }
        }
      });
      QtDialogs dialogs;
      QCOMPARE(dialogs.confirm_delete(), choose_remove);
    }
  }

  void deleteRemovesTheItemAndShowsTheNext() {
    // The third item has its own short gui_config, so the values on the form tell which item is
    // shown after the delete.
    start(two_items +
          std::string("- names: [小号]\n  gui_config: [3, 2]\n"));
    combo("nameBox")->setCurrentIndex(1);
    dialogs_.answer = false;
    click("minusButton");
    QCOMPARE(readyaml(settings_).items.size(), 3u);

    dialogs_.answer = true;
    click("minusButton");
    QCOMPARE(find_names(readyaml(settings_).items),
             (std::vector<std::string>{"所有账号共用", "小号"}));
    QCOMPARE(name_entries(), QStringList({"所有账号共用", "小号"}));
    QCOMPARE(combo("nameBox")->currentText(), QStringLiteral("小号"));
    // The item after the deleted one takes its place, and its list [3, 2] sets the attribute and
    // attack boxes.
    QCOMPARE(combo("attributesBox")->currentIndex(), 3);  // the next item is shown
    QCOMPARE(combo("attackBox")->currentIndex(), 2);
    QCOMPARE(config_->items().size(), 2u);

    // An unsaved new entry only leaves the name box.
    const std::string before = read_file(settings_);
    // The new entry has no item in the file, so deleting it by position there would hit another
    // item or none.
    click("addButton");
    click("minusButton");
    QCOMPARE(read_file(settings_), before);
    QCOMPARE(name_entries(), QStringList({"所有账号共用", "小号"}));
  }

  void backupsHoldTheOriginalAndTheVersionBeforeTheLatestSave() {
    start(two_items);
    QVERIFY(!fs::exists(backup_path(settings_)));
    click("saveButton");
    const std::string first_save = read_file(settings_);
    // After one save both copies hold the text from before it; they part at the second save.
    QCOMPARE(read_file(backup_path(settings_)), std::string(two_items));
    QCOMPARE(read_file(previous_version_path(settings_)), std::string(two_items));
    field("crit")->setText("7");
    click("saveButton");
    QCOMPARE(read_file(backup_path(settings_)), std::string(two_items));
    QCOMPARE(read_file(previous_version_path(settings_)), first_save);
    QVERIFY(read_file(settings_).find("extra_percent_crit_damage: 7") != std::string::npos);

    const std::string second_save = read_file(settings_);
    combo("nameBox")->setCurrentIndex(1);
    // A delete is a write like any other: it moves the previous version on and leaves the original
    // backup as it was.
    click("minusButton");
    QCOMPARE(read_file(backup_path(settings_)), std::string(two_items));
    QCOMPARE(read_file(previous_version_path(settings_)), second_save);
  }

  void saveKeepsPermissionBitsAndRefusesAReadOnlyFile() {
    start(two_items);
    // A save puts a new file in place of the old one, and a new file gets default bits, so the old
    // ones have to be carried over. The copy gets them too, or it could be readable by more users
    // than the file.
    fs::permissions(settings_, fs::perms(0640));
    click("saveButton");
    QCOMPARE(dialogs_.kinds().back(), QStringLiteral("information"));
    QCOMPARE(fs::status(settings_).permissions(), fs::perms(0640));
    QCOMPARE(fs::status(previous_version_path(settings_)).permissions(), fs::perms(0640));

    const std::string saved = read_file(settings_);
    // Putting a new file in place needs rights on the folder only, and root ignores the bit
    // anyway. The read-only mark therefore has to be checked explicitly, and the message names it
    // as the reason.
    fs::permissions(settings_, fs::perms(0444));
    field("crit")->setText("7");
    dialogs_.shown.clear();
    click("saveButton");
    QCOMPARE(dialogs_.kinds(), QStringList({"critical"}));
    QVERIFY2(dialogs_.shown[0].text.contains(QStringLiteral("是只读的")),
             qPrintable(dialogs_.shown[0].text));
    QCOMPARE(read_file(settings_), saved);
    QCOMPARE(fs::status(settings_).permissions(), fs::perms(0444));
    QCOMPARE(field("crit")->text(), QStringLiteral("7"));
  }

  void symlinkedFileHasItsTargetReplaced() {
    const fs::path elsewhere = settings_.parent_path().parent_path() / "elsewhere";
    // init empties only the setting folder, so this one beside it is cleared here.
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    const fs::path target = elsewhere / "bonus.yaml";
    std::ofstream(target) << two_items;
    fs::create_symlink(target, settings_);
    config_ = Config::start({QStringLiteral(QUENNET_FORM_PATH), settings_}, dialogs_);
    QVERIFY(config_);

    field("crit")->setText("7");
    click("saveButton");
    QCOMPARE(dialogs_.kinds().back(), QStringLiteral("information"));
    // Renaming a new file over the link would leave a plain file here and the target unchanged.
    // The link has to be resolved first and the target replaced.
    QVERIFY(fs::is_symlink(settings_));
    QCOMPARE(fs::read_symlink(settings_), target);
    QVERIFY(read_file(target).find("extra_percent_crit_damage: 7") != std::string::npos);
    // The backup stands beside the link, where the user opened the file, not beside the target.
    QCOMPARE(read_file(backup_path(settings_)), std::string(two_items));
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(elsewhere)) left.insert(entry.path().filename());
    // Neither copies nor temporary files may be left in the target's folder.
    QCOMPARE(left, std::set<std::string>{"bonus.yaml"});
  }

  void aliasBombIsRefusedAtOpening() {
    // Aliases can point at lists of further aliases, so a short text may unfold into a huge tree.
    // The file has to be refused while opening, before a window is built on it.
    std::ofstream(settings_) << alias_bomb(5);
    const auto config = Config::start({QStringLiteral(QUENNET_FORM_PATH), settings_}, dialogs_);
    QVERIFY(!config);
    QCOMPARE(dialogs_.kinds(), QStringList({"critical"}));
    QVERIFY2(dialogs_.shown[0].text.startsWith(QStringLiteral("配置文件格式有误!\n")),
             qPrintable(dialogs_.shown[0].text));
    QVERIFY(dialogs_.shown[0].text.contains(QStringLiteral("100000")));
  }

  void attributeBoxWithoutSelectionGivesThePhysicalAndMentalEntry() {
    // 7 is beyond the four choices of the attribute box, and QComboBox answers such an index with
    // no selection, -1. The save still has to name an attribute for its entries.
    start("- names: [甲]\n  gui_config: [7, 0, 0, 1]\n");
    QCOMPARE(combo("attributesBox")->currentIndex(), -1);
    click("saveButton");
    const auto entries = entries_in_file(settings_, "甲");
    // The loop below would pass on an empty list, so this makes sure there is something to check.
    QVERIFY(!entries.empty());
    for (const auto& entry : entries) QCOMPARE(entry.name, std::string("physical_and_mental_strength"));
  }
};

// Creates the QApplication that widgets need before the slots run. The include after it brings in
// the code moc generates, needed here because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(QuennetWindowTest)
#include "quennet_window_test.moc"
