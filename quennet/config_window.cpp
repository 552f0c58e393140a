/*
 * Drives a form that edits the named items of a YAML settings file. Config::start reads the file,
 * loads the form, looks up its widgets, connects their signals and then fills the name box; after
 * that the signals lead the work, and a change of the name box reloads the form from disk. Saving
 * and deleting go through items_to_update and write_items, which keep the cached items and the
 * cached file text in step. Failures are shown through the Dialogs object and end the operation.
 */
#include "quennet/config_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <QtUiTools/QUiLoader>

#include <algorithm>

#include "quennet/entry_rules.h"
#include "quennet/form_layout.h"

namespace velk::quennet {
namespace {

const QString title_error = QStringLiteral("错误");
const QString new_item_name = QStringLiteral("新存档");

QString qt_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::string std_text(const QString& text) { return text.toUtf8().toStdString(); }

QString read_failure_text(const ReadResult& read) {
  return read.status == ReadResult::Status::missing
             ? QStringLiteral("找不到配置文件!")
             : QStringLiteral("配置文件格式有误!\n") + qt_text(read.error);
}

// A new item named `name`, without form state or entries yet.
YAML::Node named_item(const std::string& name) {
  YAML::Node item(YAML::NodeType::Map);
  YAML::Node names(YAML::NodeType::Sequence);
  names.push_back(text_node(name));
  item["names"] = names;
  return item;
}

// Null when the file cannot be opened and also when the loader cannot build a widget from it; the
// caller owns the result.
std::unique_ptr<QWidget> load_form(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  QUiLoader loader;
  return std::unique_ptr<QWidget>(loader.load(&file));
}

}  // namespace

// The form's widgets as entry-rule input.
class WidgetFormValues : public FormValues {
 public:
  // Keeps a reference, so it must not outlive the Config. The lookups use at(), which throws
  // std::out_of_range for a name that bind_widgets did not store.
  explicit WidgetFormValues(const Config& config) : config_(config) {}
  int combo_index(const std::string& name) const override {
    return config_.combos_.at(name)->currentIndex();
  }
  std::string combo_text(const std::string& name) const override {
    return std_text(config_.combos_.at(name)->currentText());
  }
  std::string field_text(const std::string& name) const override {
    return std_text(config_.fields_.at(name)->text());
  }
  bool is_checked(const std::string& name) const override {
    return config_.checks_.at(name)->isChecked();
  }

 private:
  const Config& config_;
};

void QtDialogs::information(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
}

void QtDialogs::critical(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
}

bool QtDialogs::confirm_delete() {
  QPushButton* remove = nullptr;
  const auto box = make_delete_warning_box(&remove);
  box->exec();
  return box->clickedButton() == remove;
}

bool QtDialogs::question(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton,
                  QApplication::activeWindow());
  QPushButton* yes = box.addButton(QStringLiteral("确定"), QMessageBox::YesRole);
  // Cancel is the default, so Enter declines; any end other than the yes button gives false.
  box.setDefaultButton(box.addButton(QStringLiteral("取消"), QMessageBox::NoRole));
  box.exec();
  return box.clickedButton() == yes;
}

std::unique_ptr<QMessageBox> make_delete_warning_box(QPushButton** remove) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("警告"),
                                           QStringLiteral("删除后无法恢复！"),
                                           QMessageBox::NoButton, QApplication::activeWindow());
  box->setInformativeText(QStringLiteral("确认删除?"));
  QPushButton* accept = box->addButton(QStringLiteral("删除"), QMessageBox::AcceptRole);
  QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::DestructiveRole);
  // Cancel is the default so that a stray Enter deletes nothing.
  box->setDefaultButton(cancel);
  if (remove) *remove = accept;
  return box;
}

std::unique_ptr<Config> Config::start(const EditorPaths& paths, Dialogs& dialogs) {
  ReadResult read = readyaml(paths.settings);
  if (read.status != ReadResult::Status::ok) {
    dialogs.critical(title_error, read_failure_text(read));
    return nullptr;
  }
  auto window = load_form(paths.form);
  if (!window) {
    dialogs.critical(title_error, QStringLiteral("找不到界面文件!\n") + paths.form);
    return nullptr;
  }
  std::unique_ptr<Config> config(new Config(paths, dialogs, std::move(read), std::move(window)));
  // Later code dereferences the stored widgets unchecked, so a form that lacks one is refused
  // before any signal is connected.
  if (const std::string missing = config->bind_widgets(); !missing.empty()) {
    dialogs.critical(title_error, QStringLiteral("界面文件缺少控件：") + qt_text(missing));
    return nullptr;
  }
  config->connect_operations();
  // The signals fire on a change, so the placeholders for the initially selected entries are set
  // by hand.
  config->change_attributes(config->combos_.at("attributesBox")->currentIndex());
  config->change_attack(config->combos_.at("attackBox")->currentIndex());

  const auto names = find_names(config->config_items_);
  if (!names.empty()) {
    // The signals are already connected, so change_config runs as soon as the first added name
    // becomes current. If the read below fails, its dialog is shown and the window is returned all
    // the same.
    config->refill_names(names);
    if (const auto fresh = config->read_items()) {
      const int index = config->combos_.at("nameBox")->currentIndex();
      if (index >= 0 && static_cast<std::size_t>(index) < fresh->size()) {
        config->read_config(*fresh, static_cast<std::size_t>(index));
      }
    }
  }
  return config;
}

Config::Config(EditorPaths paths, Dialogs& dialogs, ReadResult read,
               std::unique_ptr<QWidget> window)
    : paths_(std::move(paths)),
      dialogs_(dialogs),
      config_items_(std::move(read.items)),
      config_text_(std::move(read.text)),
      window_(std::move(window)) {}

Config::~Config() = default;

// Stores each widget under its field name and returns the first name that is absent, or an empty
// string when all were found. findChild also checks the class, so a widget of the right name but
// another type counts as absent. The pointers stay owned by window_ and are valid as long as it
// lives.
std::string Config::bind_widgets() {
  for (const auto& field : all_form_fields()) {
    const QString name = qt_text(field.name);
    bool found = false;
    switch (field.kind) {
      case FieldKind::combo:
        found = (combos_[field.name] = window_->findChild<QComboBox*>(name)) != nullptr;
        break;
      case FieldKind::text:
        found = (fields_[field.name] = window_->findChild<QLineEdit*>(name)) != nullptr;
        break;
      case FieldKind::check:
        found = (checks_[field.name] = window_->findChild<QCheckBox*>(name)) != nullptr;
        break;
      case FieldKind::button:
        found = (buttons_[field.name] = window_->findChild<QPushButton*>(name)) != nullptr;
        break;
    }
    if (!found) return field.name;
  }
  return {};
}

void Config::connect_operations() {
  const auto index_changed = qOverload<int>(&QComboBox::currentIndexChanged);
  connect(combos_.at("nameBox"), index_changed, this, [this] { change_config(); });
  connect(combos_.at("attributesBox"), index_changed, this, &Config::change_attributes);
  connect(combos_.at("attackBox"), index_changed, this, &Config::change_attack);
  connect(combos_.at("categoryBox"), index_changed, this, [this] { change_category(); });
  // `activated` also covers choosing the index that is already shown.
  for (const char* bulk : {"funcBox", "lvBox"}) {
    // Picking another entry emits both signals and runs the operation twice; the second run just
    // sets the same index again.
    const auto operation = std::string_view(bulk) == "funcBox" ? &Config::change_func
                                                                : &Config::change_lv;
    connect(combos_.at(bulk), index_changed, this, operation);
    connect(combos_.at(bulk), qOverload<int>(&QComboBox::activated), this, operation);
  }
  connect(buttons_.at("saveButton"), &QPushButton::clicked, this, [this] { save_button(); });
  connect(buttons_.at("addButton"), &QPushButton::clicked, this, [this] { add_button(); });
  connect(buttons_.at("minusButton"), &QPushButton::clicked, this, [this] { minus_button(); });
}

// nullopt means that the user has already been told, so callers simply return.
std::optional<ReadResult> Config::read_file() {
  ReadResult read = readyaml(paths_.settings);
  if (read.status == ReadResult::Status::ok) return read;
  dialogs_.critical(title_error, read_failure_text(read));
  return std::nullopt;
}

std::optional<SettingItems> Config::read_items() {
  auto read = read_file();
  if (!read) return std::nullopt;
  return std::move(read->items);
}

// Gives the caller a private copy to change. If the file's text differs from the text last read or
// written here, the file wins and replaces the cached items. YAML::Node copies share their data,
// so without the clone an edit would reach config_items_ even when the write then fails.
std::optional<SettingItems> Config::items_to_update() {
  auto read = read_file();
  if (!read) return std::nullopt;
  if (read->text != config_text_) {
    config_items_ = std::move(read->items);
    config_text_ = std::move(read->text);
  }
  return clone_items(config_items_);
}

bool Config::write_items(SettingItems items, const QString& what) {
  WriteResult written = writeyaml(paths_.settings, items);
  if (written.failure) {
    show_failure(what, *written.failure);
    return false;
  }
  // The cache changes only after a successful write, and items and text change together; with an
  // outdated config_text_ the next items_to_update would take this write for a change made
  // elsewhere.
  config_items_ = std::move(items);
  config_text_ = std::move(written.text);
  return true;
}

void Config::show_failure(const QString& what, const std::string& reason) {
  dialogs_.critical(title_error, what + QStringLiteral("，文件没有改动。\n") + qt_text(reason));
}

bool Config::confirm_replacing(const YAML::Node& item) {
  const std::size_t count = hand_written_entry_count(item);
  if (count == 0) return true;
  return dialogs_.question(
      QStringLiteral("警告"),
      QStringLiteral("存档【%1】是手工填写的，没有界面配置。\n保存会用界面上的内容替换它现有的 %2 "
                     "个词条，确定保存吗？")
          .arg(name_text())
          .arg(count));
}

// `failure` is either the name of a text field or a message to pass on unchanged. A field name
// also moves the focus to that field: petSkill holding "1x" gives 输入框 petSkill 的内容“1x”不是整数.
std::string Config::describe_entries_failure(const std::string& failure) {
  const auto field = fields_.find(failure);
  if (field == fields_.end()) return failure;
  field->second->setFocus();
  return "输入框 " + failure + " 的内容“" + std_text(field->second->text()) + "”不是整数";
}

QString Config::name_text() const { return combos_.at("nameBox")->currentText(); }

// clear() and the first addItem can both change the current index, so change_config may run during
// the refill; callers that want a certain entry select it afterwards.
void Config::refill_names(const std::vector<std::string>& names) {
  QComboBox* box = combos_.at("nameBox");
  box->clear();
  for (const auto& name : names) box->addItem(qt_text(name));
}

void Config::change_config() {
  const auto items = read_items();
  if (!items) return;
  const int current = combos_.at("nameBox")->currentIndex();
  // No current entry: the last item is taken.
  const long index = current < 0 ? static_cast<long>(items->size()) - 1 : current;
  // An entry that add_button appended has no item yet: with three items of one name each it sits
  // at index 3, and 3 >= 3 empties the form.
  if (index < 0 || static_cast<std::size_t>(index) >= items->size()) {
    clear_config();
    return;
  }
  // The index counts only if the item there bears the shown name; otherwise box and file disagree
  // and the form keeps its values.
  const auto names = item_names((*items)[static_cast<std::size_t>(index)]);
  if (std::find(names.begin(), names.end(), std_text(name_text())) != names.end()) {
    read_config(*items, static_cast<std::size_t>(index));
  }
}

void Config::set_placeholders(const std::vector<std::string>& names, const QString& text) {
  for (const auto& name : names) fields_.at(name)->setPlaceholderText(text);
}

// Changes placeholders and leaves typed text alone. A combo box without a current entry reports
// -1, which is ignored here.
void Config::change_attributes(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= attribute_names.size()) return;
  const QString name = qt_text(attribute_names[static_cast<std::size_t>(index)]);
  set_placeholders(main_attribute_fields(), name);
  fields_.at("perAttributes")->setPlaceholderText(name + "%");
}

void Config::change_attack(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= attack_kind_names.size()) return;
  const QString name = qt_text(attack_kind_names[static_cast<std::size_t>(index)]);
  set_placeholders(attack_fields(), name);
  fields_.at("petSkill")->setPlaceholderText(name + "%");
}

void Config::change_category() {
  const auto* types = weapon_types_of(std_text(combos_.at("categoryBox")->currentText()));
  if (!types) return;
  QComboBox* type = combos_.at("type");
  type->clear();
  for (const auto& name : *types) type->addItem(qt_text(name));
  type->setCurrentIndex(0);
}

void Config::change_func(int index) {
  for (const auto prefix : slot_prefixes) combos_.at(std::string(prefix) + "Type")->setCurrentIndex(index);
}

void Config::change_lv(int index) {
  for (const auto prefix : slot_prefixes) combos_.at(std::string(prefix) + "Box")->setCurrentIndex(index);
}

// `position` follows gui_config_fields(), the order in which collect_gui_config writes. A text
// field takes both kinds of value, the number 12 appearing as "12"; a combo or check box ignores a
// string, and for a check box any number but 0 means checked.
void Config::set_position(std::size_t position, const GuiValue& value) {
  const FormField& field = gui_config_fields()[position];
  const auto* number = std::get_if<std::int64_t>(&value);
  switch (field.kind) {
    case FieldKind::combo:
      if (number) combos_.at(field.name)->setCurrentIndex(static_cast<int>(*number));
      break;
    case FieldKind::text:
      fields_.at(field.name)->setText(number ? QString::number(*number)
                                             : qt_text(std::get<std::string>(value)));
      break;
    case FieldKind::check:
      if (number) checks_.at(field.name)->setChecked(*number != 0);
      break;
    case FieldKind::button:
      break;
  }
}

// Changes only what the item holds: without form state all widgets stay as they are, a shorter
// list leaves the later ones, an absent value leaves its own, and positions beyond gui_config_size
// are ignored.
void Config::read_config(const SettingItems& items, std::size_t index) {
  if (index >= items.size()) return;
  const auto values = gui_config_of(items[index]);
  if (!values) return;
  const std::size_t count = std::min(values->size(), gui_config_size);
  for (std::size_t position = 0; position < count; ++position) {
    if ((*values)[position]) set_position(position, *(*values)[position]);
  }
  // A category change refills the weapon types; restore the saved type after it.
  if (count > category_position && (*values)[weapon_type_position]) {
    set_position(weapon_type_position, *(*values)[weapon_type_position]);
  }
}

void Config::clear_config() {
  for (const auto& field : gui_config_fields()) {
    switch (field.kind) {
      case FieldKind::combo: combos_.at(field.name)->setCurrentIndex(0); break;
      case FieldKind::text: fields_.at(field.name)->clear(); break;
      case FieldKind::check: checks_.at(field.name)->setChecked(false); break;
      case FieldKind::button: break;
    }
  }
}

// The list is positional, so it must keep the order of gui_config_fields() that read_config relies
// on. Combo boxes give their index (-1 with nothing selected), check boxes 1 or 0, and text fields
// a string even for digits.
std::vector<GuiValue> Config::collect_gui_config() const {
  std::vector<GuiValue> values;
  values.reserve(gui_config_size);
  for (const auto& field : gui_config_fields()) {
    switch (field.kind) {
      case FieldKind::combo: values.emplace_back(std::int64_t{combos_.at(field.name)->currentIndex()}); break;
      case FieldKind::text: values.emplace_back(std_text(fields_.at(field.name)->text())); break;
      case FieldKind::check: values.emplace_back(std::int64_t{checks_.at(field.name)->isChecked() ? 1 : 0}); break;
      case FieldKind::button: break;
    }
  }
  return values;
}

void Config::save_button() { save_config(); }

void Config::save_config() {
  const QString failed = QStringLiteral("保存失败");
  const auto gui_config = collect_gui_config();
  const EntriesResult entries = build_entries(WidgetFormValues(*this));
  if (!entries.ok) {
    show_failure(failed, describe_entries_failure(entries.failure));
    return;
  }
  auto items = items_to_update();
  if (!items) return;

  // The name is the box's text, not its index, so a name that no item bears creates a new item and
  // leaves the one shown before in place.
  const std::string name = std_text(name_text());
  const auto existing = find_last_named(*items, name);
  if (existing && !confirm_replacing((*items)[*existing])) return;
  if (!existing) items->push_back(named_item(name));
  // `item` shares its data with the element in `items`, so the two assignments below alter the
  // list that is written. With three items and no match, the push makes four and index 3 is taken.
  YAML::Node item = (*items)[existing.value_or(items->size() - 1)];
  item["gui_config"] = gui_config_node(gui_config);
  item["entries"] = entries_node(entries.entries);
  if (!write_items(std::move(*items), failed)) return;

  // The item is on disk by now, so the reloads set off by refilling and selecting can find it. The
  // last entry is selected because the item was appended.
  if (!existing) {
    refill_names(find_names(config_items_));
    QComboBox* box = combos_.at("nameBox");
    box->setCurrentIndex(box->count() - 1);
  }
  dialogs_.information(QStringLiteral("通知"),
                       QStringLiteral("保存成功，在主程序中点击重载配置后存档生效。"));
}

void Config::add_button() {
  QComboBox* box = combos_.at("nameBox");
  // One entry of this name may exist at a time, whether it is still unsaved or was saved under it.
  if (box->findText(new_item_name) != -1) {
    dialogs_.critical(title_error,
                      QStringLiteral("已有新的存档，如需建立更新的存档，请删除或将新存档命名为其他"
                                     "名称后再建立新存档。"));
    return;
  }
  const auto items = read_items();
  if (!items) return;
  auto names = find_names(*items);
  // The new name exists only in the box; the file gains the item when it is saved.
  names.push_back(std_text(new_item_name));
  refill_names(names);
  box->setCurrentIndex(box->count() - 1);
  dialogs_.information(QStringLiteral("提示"),
                       QStringLiteral("已建立新的存档，修改完毕后保存即可。"));
}

void Config::minus_button() {
  if (!dialogs_.confirm_delete()) return;
  auto items = items_to_update();
  if (!items) return;
  QComboBox* box = combos_.at("nameBox");
  // A name without an item, such as one added but not yet saved, is just dropped from the box. If
  // the write fails, the return keeps the entry, so the box still shows what the file holds.
  if (const auto position = find_index(*items, std_text(name_text()))) {
    // Write before the name box moves on, so the entry it selects next is shown
    // from the file without the deleted item.
    if (!write_items(without_item(*items, *position), QStringLiteral("删除失败"))) return;
  }
  box->removeItem(box->currentIndex());
}

}  // namespace velk::quennet
