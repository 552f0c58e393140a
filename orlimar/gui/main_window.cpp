/*
 * Builds the main window from a table of fixed rows and links it to the tick-state model, the save
 * slots and the calculation handlers. The constructor makes the shared services, build() creates
 * the widgets and with them the pickers, saves_ and calc_callbacks_, and start_background_tasks()
 * comes last because it uses all of these. Button clicks pass through run_action. Widgets are
 * looked up by id, and window_choices and apply_choices translate between their texts and one
 * plain struct.
 */
#include "orlimar/gui/main_window.h"

#include <QKeyEvent>

#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QUrl>
#include <fmt/format.h>

#include <cstdlib>

#include "common.h"
#include "config.h"
#include "equip_layout.h"
#include "orlimar/gui/animation_ticker.h"
#include "orlimar/gui/combo_picker.h"
#include "orlimar/gui/custom_window.h"
#include "orlimar/gui/equipment_grid.h"
#include "orlimar/gui/picture_button.h"
#include "orlimar/gui/picture_store.h"
#include "orlimar/gui/result_window_owner.h"
#include "orlimar/gui/tooltips.h"
#include "orlimar/gui/update_task.h"
#include "orlimar/gui/window_calc_callbacks.h"
#include "orlimar/model/live_count.h"
#include "orlimar/model/option_texts.h"
#include "orlimar/model/picker_selection.h"
#include "links.h"
#include "setting.h"
#include "settings_editor.h"
#include "version.h"
#include "window_geometry.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

QColor colour_of(const RgbColour& rgb) { return QColor(QString::fromStdString(from_rgb(rgb[0], rgb[1], rgb[2]))); }

// Only the exact weight "bold" gives a bold font; other weight texts leave it normal.
QFont font_of(const FontConfig& font) {
  QFont result(QString::fromStdString(font.family));
  result.setPointSize(font.size);
  result.setBold(font.weight == "bold");
  return result;
}

// Null means the source has no fixed table. choices_of then asks the game data or the save state
// instead, and build_row preselects entry 0 rather than the table's own initial entry.
const OptionTable* option_table(ChoiceSource source) {
  switch (source) {
    case ChoiceSource::speed: return &speed_options();
    case ChoiceSource::fight_time: return &fight_time_options();
    case ChoiceSource::cooldown: return &cooldown_options();
    case ChoiceSource::baibianguai: return &baibianguai_options();
    case ChoiceSource::work_uniforms: return &work_uniform_options();
    case ChoiceSource::transfer_count: return &transfer_count_options();
    case ChoiceSource::legend: return &legend_options();
    default: return nullptr;
  }
}

constexpr const char* kReloadDone = "配置已重载，可继续使用";
constexpr const char* kTitleHint = "提示";
constexpr const char* kEmptyWeapon = "empty_wep.png";

}  // namespace

// Replaces each placeholder, continuing the search behind the inserted text so that a version
// containing the placeholder could not loop forever. With "X $version$" and a five-character
// version, the match is at 2 and the next search starts at 7.
std::string format_title(std::string title) {
  const std::string placeholder = "$version$";
  for (std::size_t at = title.find(placeholder); at != std::string::npos;
       at = title.find(placeholder, at + now_version.size())) {
    title.replace(at, placeholder.size(), now_version);
  }
  return title;
}

MainWindow::MainWindow(MainWindowContext context, const PictureStore& pictures)
    : QWidget(nullptr), context_(std::move(context)), pictures_(pictures) {
  // The layout, colours and guide font are copied out of the configuration here. A later reload
  // publishes a new configuration but does not refresh these members.
  const std::shared_ptr<const Config> cfg = config();
  layout_ = cfg->ui.layout;
  dark_main_ = colour_of(cfg->ui.background.main);
  dark_sub_ = colour_of(cfg->ui.background.sub);
  guide_font_ = font_of(cfg->ui.fonts.guide_font);

  // step 1: title, geometry, resizable flags, background, icon
  setObjectName(QStringLiteral("main_window"));
  setWindowTitle(QString::fromStdString(format_title(layout_.title)));
  resize(layout_.window_width, layout_.window_height);
  move(layout_.window_x_offset, layout_.window_y_offset);
  // Each direction is fixed separately, so a window may be resizable in width and not in height,
  // or the reverse.
  if (!layout_.window_width_resizable) setFixedWidth(layout_.window_width);
  if (!layout_.window_height_resizable) setFixedHeight(layout_.window_height);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, dark_main_);
  setPalette(palette);
  setWindowIcon(QIcon(pictures_.root() + QStringLiteral("/ext_img/icon.ico")));

  // step 2: the tooltip picture and the fonts
  tooltips_ = std::make_unique<Tooltips>(pictures_.fixed(QStringLiteral("tips.png")), dark_main_, guide_font_);
  ticker_ = std::make_unique<AnimationTicker>(pictures_, model_);
  // The grid receives references to the tooltips and the ticker, so both must exist before it is
  // created.
  grid_ = new EquipmentGrid(this, pictures_, model_, *tooltips_, *ticker_,
                            context_.game_data->equip_index_to_realname, dark_main_);
  model_.set_view(grid_);
  results_ = new ResultWindowOwner(this);

  // Web links and the usage notes are both opened through this member, so replacing it redirects
  // them together.
  url_opener_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  // Only the interval is set here; the timer starts in start_background_tasks.
  live_count_timer_.setInterval(1000);
  connect(&live_count_timer_, &QTimer::timeout, this, &MainWindow::update_live_count);

  // keyboard: Ctrl+S save, Ctrl+L load, F5 calculate, Esc stop (keyPressEvent:
  // an open picker takes its Esc first and closes)
  connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this), &QShortcut::activated, this,
          [this] { saves_->save_checklist(); });
  // The save_slot row in build_row creates saves_, so build() must have finished before the event
  // loop can deliver this shortcut. The lambda reads the pointer when the key is pressed, not now.
  connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+L")), this), &QShortcut::activated, this,
          [this] { saves_->load_checklist(); });
  connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, &MainWindow::calculate);
}

// The model is detached from the grid first, so it holds no view pointer while the window is taken
// apart. saves_ was built with this window and its slot box, and is released while both still
// exist.
MainWindow::~MainWindow() {
  model_.set_view(nullptr);
  saves_.reset();
}

// Creates the widgets in table order, with the grid built at its own place in that order. An
// unsupported block ends the loop: rows before it stay built, rows after it are not created, and
// the block's type goes back to the caller.
std::optional<std::string> MainWindow::build() {
  for (const FixedWidget& row : main_window_widgets()) {
    if (row.kind == FixedKind::grid) {
      if (auto unsupported = grid_->build(this, layout_, true)) return unsupported;
      continue;
    }
    build_row(row);
  }
  return std::nullopt;
}

// Lists are read at the time of the call, so save names are those known at that moment. A source
// without a list gives an empty one, and the box or picker starts empty.
std::vector<std::string> MainWindow::choices_of(ChoiceSource source) const {
  if (const OptionTable* table = option_table(source)) return table->texts;
  switch (source) {
    case ChoiceSource::jobs: return context_.game_data->jobs;
    case ChoiceSource::styles: return styles();
    case ChoiceSource::creatures: return creatures();
    case ChoiceSource::save_names: return context_.app_state->save_names();
    case ChoiceSource::other_accounts: return get_other_account_names();
    default: return {};
  }
}

// The switch creates one widget, and the shared tail names, places, shows and registers it, then
// does the wiring that depends on its id. weapon_labels returns early because it makes several
// widgets; these live in weapon_labels_ and cannot be found through widgets_.
void MainWindow::build_row(const FixedWidget& row) {
  const QColor background = row.background == FixedBackground::sub ? dark_sub_ : dark_main_;
  QWidget* widget = nullptr;
  switch (row.kind) {
    case FixedKind::picture_label:
    case FixedKind::picture_button: {
      auto* button = new PictureButton(this, background);
      // The length is passed explicitly so that the conversion does not depend on a terminating
      // zero.
      const QString file = QString::fromUtf8(row.content.data(), static_cast<int>(row.content.size()));
      button->set_picture(pictures_.fixed(file), file);
      if (row.kind == FixedKind::picture_button) {
        const FixedAction action = row.action;
        connect(button, &PictureButton::clicked, this, [this, action] { run_action(action); });
      }
      widget = button;
      break;
    }
    case FixedKind::weapon_labels: {
      for (int i = 0; i < weapon_label_count; ++i) {
        auto* label = new PictureButton(this, dark_main_);
        label->setObjectName(QStringLiteral("weapon_label_%1").arg(i));
        label->set_picture(pictures_.fixed(kEmptyWeapon), kEmptyWeapon);
        // Labels stand in one line at a fixed step: with i = 2 the label is at row.x + 2 *
        // weapon_label_step.
        label->move(row.x + weapon_label_step * i, row.y);
        label->show();
        weapon_labels_.push_back(label);
      }
      return;
    }
    case FixedKind::combo_box: {
      auto* box = new QComboBox(this);
      // Editable so that set_box_text can show a text that is not in the list; NoInsert keeps
      // typed texts from being added to it.
      box->setEditable(true);
      box->setInsertPolicy(QComboBox::NoInsert);
      // width in characters of the default font, plus the arrow (as a Tk combobox measures it)
      box->setFixedWidth(row.width * box->fontMetrics().averageCharWidth() + 24);
      for (const std::string& text : choices_of(row.choices)) box->addItem(QString::fromStdString(text));
      if (const OptionTable* table = option_table(row.choices)) {
        box->setCurrentIndex(static_cast<int>(table->initial));
      } else if (box->count() > 0) {
        box->setCurrentIndex(0);
      }
      // long texts show their beginning, as the list shows them
      connect(box, &QComboBox::currentTextChanged, box, [box] {
        // The focus test leaves the cursor alone while the user is typing; without it every
        // keystroke would send the cursor back to the start.
        if (box->lineEdit() && !box->lineEdit()->hasFocus()) box->lineEdit()->setCursorPosition(0);
      });
      if (box->lineEdit()) box->lineEdit()->setCursorPosition(0);
      // The width is already fixed, so this can only change the height.
      box->adjustSize();
      widget = box;
      if (row.action == FixedAction::job_change) {
        // activated is emitted for a choice by the user, not for setCurrentIndex or setEditText.
        // Code that changes the job box itself, such as apply_choices, must therefore call
        // set_job_weapons on its own.
        connect(box, QOverload<int>::of(&QComboBox::activated), this, [this] { on_job_selected(); });
      }
      break;
    }
    case FixedKind::picker: {
      auto* picker = new Combopicker(this, choices_of(row.choices), row.width);
      // Any picker row with another id becomes the account picker, so a third picker needs its own
      // branch here.
      if (row.id == FixedId::weapon_picker) {
        weapon_picker_ = picker;
        picker->on_change = [this] { on_weapon_change(); };
      } else {
        account_picker_ = picker;
      }
      widget = picker;
      break;
    }
    case FixedKind::text_label: {
      auto* label = new QLabel(this);
      QString text = QString::fromUtf8(row.content.data(), static_cast<int>(row.content.size()));
      if (row.id == FixedId::version) {
        // The two-argument arg() fills both places in one pass, so a percent sign in the version
        // text is not taken for a place marker.
        text = QStringLiteral("V %1\n%2").arg(QString::fromUtf8(now_version.data(), int(now_version.size())),
                                              QString::fromUtf8(ver_time.data(), int(ver_time.size())));
      }
      label->setText(text);
      label->setFont(guide_font_);
      label->setStyleSheet(QStringLiteral("color: white; background-color: %1;").arg(background.name()));
      label->adjustSize();
      widget = label;
      break;
    }
    case FixedKind::grid:
      return;
  }
  widget->setObjectName(QStringLiteral("fixed_%1").arg(row.row));
  widget->move(row.x, row.y);
  widget->show();
  // combo, text_label and picture search this map; a second row with the same id would replace the
  // first.
  widgets_[row.id] = widget;
  if (row.tip) {
    tooltips_->bind_tip(widget, QString::fromUtf8(row.tip->text.data(), static_cast<int>(row.tip->text.size())),
                        row.tip->x, row.tip->y, row.tip->x_offset, row.tip->y_offset, row.tip->automatic);
  }
  // Fills the weapon picker for the initially selected job. This has an effect only if the
  // picker's row came earlier in the table; otherwise set_job_weapons returns at once.
  if (row.id == FixedId::job) set_job_weapons();
  // The cast is unchecked, so the save_slot row must be a combo box. In the same way the status
  // row below must be a text label.
  if (row.id == FixedId::save_slot) {
    saves_ = std::make_unique<SaveSlotControls>(static_cast<QComboBox*>(widget), *context_.app_state, *this,
                                                context_.save_path);
  }
  if (row.id == FixedId::status) {
    calc_callbacks_ = new WindowCalcCallbacks(static_cast<QLabel*>(widget), context_.app_state->notifier(),
                                              *results_, this);
  }
}

void MainWindow::run_action(FixedAction action) {
  switch (action) {
    case FixedAction::reset: reset(); break;
    case FixedAction::check_all: check_all(); break;
    case FixedAction::calculate: calculate(); break;
    case FixedAction::stop: stop(); break;
    case FixedAction::reload: reload_config_and_setting(); break;
    case FixedAction::save: saves_->save_checklist(); break;
    case FixedAction::load: saves_->load_checklist(); break;
    case FixedAction::rename: saves_->change_save_name(); break;
    case FixedAction::usage_notes: show_usage(); break;
    case FixedAction::custom_values: costum(); break;
    case FixedAction::donate: donate(); break;
    case FixedAction::open_editor: open_quennet_editor(); break;
    case FixedAction::video: skelmor(); break;
    case FixedAction::blog: blog(); break;
    case FixedAction::credits: grenlow(); break;
    // Actions that have no button handler, such as job_change, which build_row connects to the box
    // itself, end here without effect.
    default: break;
  }
}

// ---- links and tools ----

bool MainWindow::open_link(const std::string& address) {
  // The opener runs only if open_web_address calls back with the address. StrictMode makes QUrl
  // reject malformed text where its default mode would try to repair it, and a rejected address is
  // logged and not opened.
  return open_web_address(address, [this](const std::string& checked) {
    const QUrl url(QString::fromStdString(checked), QUrl::StrictMode);
    if (!url.isValid()) {
      LOG_WARNING("refused to open the address: {}", url.errorString().toStdString());
      return;
    }
    url_opener_(url);
  });
}

void MainWindow::show_usage() {
  const fs::path notes = fs::absolute(usage_notes_entry);
  std::error_code error;
  // The error_code overload does not throw on a file system error; it returns false, so an
  // unreadable path is treated like a missing file.
  if (!fs::exists(notes, error)) {
    LOG_INFO("{} not found, nothing to open", notes.string());
    return;
  }
  url_opener_(QUrl::fromLocalFile(QString::fromStdString(notes.string())));
}

void MainWindow::donate() { open_link(config()->links.donate_page); }
void MainWindow::skelmor() { open_link(config()->links.skelmor_page); }
void MainWindow::blog() { open_link(config()->links.blog_page); }

void MainWindow::grenlow() {
  app_state().notifier().message(MessageIcon::information, std::string(credits_title), credits_text());
}

void MainWindow::open_quennet_editor() { open_quennet(fs::current_path()); }

void MainWindow::costum() {
  // At most one custom window exists. Deleting the old one clears the guarded pointer, and it is
  // gone even if reading the values below fails and no new window opens.
  if (custom_window_) delete custom_window_.data();
  Notifier& notifier = app_state().notifier();
  const std::optional<CustomValues> values =
      open_custom_settings(context_.save_path, [&notifier](bool is_error, const std::string& title,
                                                           const std::string& text) {
        notifier.message(is_error ? MessageIcon::error : MessageIcon::information, title, text);
      });
  if (!values) return;
  const std::shared_ptr<const Config> cfg = config();
  CustomWindowContext context;
  context.target.game_data_path = context_.game_data_path;
  context.target.save_path = context_.save_path;
  // This points into the game data, which therefore has to stay alive as long as the custom window
  // uses it.
  context.target.row_of_code = &context_.game_data->equip_index_to_row_index;
  context.notifier = &notifier;
  // The geometry comes from the layout kept at construction, while resizable and mid_font come
  // from the current configuration and so follow a reload.
  context.geometry = derive_window_geometry(layout_).custom_values_window;
  context.resizable = cfg->main_window_resizable;
  context.guide_font = guide_font_;
  context.mid_font = font_of(cfg->ui.fonts.mid_font);
  custom_window_ = new CustomWindow(this, std::move(context), *values);
  custom_window_->show();
  custom_window_->raise();
  custom_window_->activateWindow();
}

void MainWindow::start_update_check() {
  // The check is detached and may finish after the window is gone; the guarded pointer then reads
  // null and no link is opened.
  QPointer<MainWindow> self(this);
  auto open = [self](const std::string& url) {
    if (self) self->open_link(url);
  };
  velk::start_update_check(update_check_options(), app_state().notifier_ptr(), this, std::move(open)).detach();
}

// Null covers two cases: no widget with this id, or a widget of another type. box_text turns both
// into an empty string, and set_box_text does nothing.
QComboBox* MainWindow::combo(FixedId id) const {
  auto it = widgets_.find(id);
  return it == widgets_.end() ? nullptr : qobject_cast<QComboBox*>(it->second);
}

QLabel* MainWindow::text_label(FixedId id) const {
  auto it = widgets_.find(id);
  return it == widgets_.end() ? nullptr : qobject_cast<QLabel*>(it->second);
}

PictureButton* MainWindow::picture(FixedId id) const {
  auto it = widgets_.find(id);
  return it == widgets_.end() ? nullptr : qobject_cast<PictureButton*>(it->second);
}

PictureButton* MainWindow::weapon_label(int i) const {
  return i >= 0 && i < static_cast<int>(weapon_labels_.size()) ? weapon_labels_[i] : nullptr;
}

std::string MainWindow::box_text(FixedId id) const {
  QComboBox* box = combo(id);
  return box ? box->currentText().toStdString() : std::string();
}

// A listed text is selected by index so that the list position matches what is shown.
void MainWindow::set_box_text(FixedId id, const std::string& text) {
  QComboBox* box = combo(id);
  if (!box) return;
  const QString qtext = QString::fromStdString(text);
  const int index = box->findText(qtext, Qt::MatchExactly);
  if (index >= 0) {
    box->setCurrentIndex(index);
  } else {
    box->setEditText(qtext);  // a saved text goes in as it was, unchecked
  }
}

// ---- selection ----

std::vector<std::string> MainWindow::get_job_allowed_weapons(const std::string& job) const {
  return get_job_weapons(*context_.game_data, job);
}

// Prefers the weapons last chosen for this job over the first allowed one. With allowed weapons A
// and B: nothing remembered selects A, remembered B selects B, a remembered single empty text
// counts as nothing and selects A, and a remembered empty list stays empty.
void MainWindow::set_job_weapons() {
  if (!weapon_picker_) return;
  const std::string job = box_text(FixedId::job);
  const std::vector<std::string> allowed = get_job_allowed_weapons(job);
  weapon_picker_->set_values(allowed);
  std::vector<std::string> selection;
  if (!allowed.empty()) selection.push_back(allowed.front());
  auto remembered = job_selected_weapons_.find(job);
  if (remembered != job_selected_weapons_.end() &&
      !(remembered->second.size() == 1 && remembered->second.front().empty())) {
    selection = remembered->second;
  }
  weapon_picker_->set(selection);
}

void MainWindow::on_job_selected() { set_job_weapons(); }

void MainWindow::on_weapon_change() {
  const std::vector<std::string> selection = weapon_picker_->get_selected_entrys();
  // Stored under the job the box shows now, so the box must already hold the job that this
  // selection belongs to.
  job_selected_weapons_[box_text(FixedId::job)] = selection;
  // All labels go back to the placeholder first, so a shorter selection leaves no picture,
  // animation or tip from the previous one.
  for (PictureButton* label : weapon_labels_) {
    ticker_->remove(label);
    label->set_picture(pictures_.fixed(kEmptyWeapon), kEmptyWeapon);
    tooltips_->unbind_tip(label);
  }
  const auto& codes = context_.game_data->weapon_name_to_index;
  // Weapons beyond the number of labels are remembered but not shown. A name without a code or
  // picture leaves its own label empty and the rest do not move up: if only the second of three is
  // unknown, labels 0 and 2 are filled.
  for (std::size_t i = 0; i < selection.size() && i < weapon_labels_.size(); ++i) {
    auto code = codes.find(selection[i]);
    if (code == codes.end()) continue;
    const Picture* picture = pictures_.ticked(code->second);
    if (!picture) continue;
    PictureButton* label = weapon_labels_[i];
    label->set_picture(*picture);
    ticker_->add(label);
    // The tip's place is worked out from constants, not from the label's position, so these must
    // agree with the x and y of the row that build_row used.
    const int x = weapon_label_x + weapon_label_step * static_cast<int>(i);
    tooltips_->bind_tip(label, QString::fromStdString(selection[i]), x, weapon_label_y, 28, -28, false, true);
  }
}

void MainWindow::reset() {
  const BatchFlags flags = batch_flags_of(*config());
  if (auto unsupported = model_.reset_all_equips(layout_, flags)) {
    notify_error(true, unsupported_block_message(*unsupported));
    std::exit(0);
  }
  // These boxes go to the first text of their table, which need not be the initial entry that
  // build_row selected. Other boxes, such as job, title and pet, keep their values.
  set_box_text(FixedId::baibianguai, baibianguai_options().texts.front());
  set_box_text(FixedId::work_uniforms, work_uniform_options().texts.front());
  set_box_text(FixedId::transfer_count, transfer_count_options().texts.front());
  account_picker_->set(nullptr);
  // Without this flag the weapon selection survives a reset; with it, the first weapon allowed for
  // the current job is selected, or none if the job has no weapons.
  if (flags.reset_including_weapon) {
    const std::vector<std::string> allowed = get_job_allowed_weapons(box_text(FixedId::job));
    std::vector<std::string> first;
    if (!allowed.empty()) first.push_back(allowed.front());
    weapon_picker_->set(first);
  }
}

void MainWindow::check_all() {
  const BatchFlags flags = batch_flags_of(*config());
  if (auto unsupported = model_.check_all(layout_, flags)) {
    notify_error(true, unsupported_block_message(*unsupported));
    std::exit(0);
  }
  // Selects every weapon allowed for the current job. Unlike reset, this method leaves the option
  // boxes alone.
  if (flags.check_all_including_weapon) weapon_picker_->set(get_job_allowed_weapons(box_text(FixedId::job)));
}

std::vector<std::string> MainWindow::get_other_account_names() const {
  const std::vector<std::string> names = context_.app_state->save_names();
  const int current = context_.app_state->current_save_index();
  // An index outside the list excludes nobody: with three names, -1 or 3 returns all three.
  if (current < 0 || current >= static_cast<int>(names.size())) return names;
  // The qualifier is required, since the member of the same name would otherwise hide the free
  // function.
  return velk::get_other_account_names(names, current);
}

bool MainWindow::reload_config_and_setting() {
  // Keeps the old configuration alive so that it can be put back if the settings, read second,
  // turn out to be bad.
  const std::shared_ptr<const Config> previous = config();
  const ConfigLoadOutcome loaded = try_load_config("config.toml", true);
  if (!loaded.ok) {
    // with a window open a failed reload keeps the program running and the old values in use
    notify_error(true, loaded.message);
    return false;
  }
  const SettingsLoadOutcome settings = read_settings(".");
  if (!settings.ok) {
    // Rolls the configuration back so that new configuration values are never combined with old
    // settings.
    publish_config(previous);
    notify_error(true, settings.message);
    return false;
  }
  publish_settings(settings.settings);
  LOG_INFO("setting loaded");
  LOG_INFO("reload_config_and_setting");
  context_.app_state->notifier().message(MessageIcon::information, kTitleHint, kReloadDone);
  return true;
}

// ---- live count ----

QString MainWindow::update_live_count() {
  QLabel* label = text_label(FixedId::live_count);
  // This runs as a timer slot, and an exception must not escape into Qt's event loop. On failure
  // the label keeps its last text and the caller gets an empty string.
  try {
    LiveCountOptions options{box_text(FixedId::speed), box_text(FixedId::baibianguai),
                             box_text(FixedId::work_uniforms), box_text(FixedId::legend)};
    const TickStateMap states = model_.snapshot();
    const LiveCount count = live_count(states, layout_, model_.grid_piece_count(), options);
    const QString text = QString::fromStdString(live_count_text(count));
    // The label is optional: the count is still worked out and returned without it.
    if (label) {
      label->setText(text);
      label->adjustSize();
    }
    return text;
  } catch (const std::exception& e) {
    LOG_WARNING("display_realtime_counting_info except: {}", e.what());
    return {};
  }
}

void MainWindow::start_background_tasks(std::function<void(bool loaded)> first_load_done) {
  if (QLabel* progress = text_label(FixedId::progress)) {
    progress->setText(QStringLiteral("用时=0s\n已计算有效搭配=0"));
    progress->adjustSize();
  }
  // The first tick comes a second later, so the load callback below also updates the count itself,
  // whether or not the load succeeded.
  live_count_timer_.start();
  saves_->load_checklist_on_start([this, first_load_done](bool loaded) {
    update_live_count();
    if (first_load_done) first_load_done(loaded);
  });
  ticker_->start();
  tooltips_->start_binder();
}

// ---- the conversion point ----

MainWindowChoices MainWindow::window_choices() const {
  MainWindowChoices choices;
  choices.job = box_text(FixedId::job);
  // Both pickers are used without a null check, so their rows must have been built; a missing
  // combo box merely gives an empty text.
  choices.weapons = weapon_picker_->get_selected_entrys();
  choices.fight_time = box_text(FixedId::fight_time);
  choices.title = box_text(FixedId::title);
  choices.pet = box_text(FixedId::pet);
  choices.cd = box_text(FixedId::cooldown);
  choices.speed = box_text(FixedId::speed);
  choices.has_baibianguai = box_text(FixedId::baibianguai);
  choices.can_upgrade_work_uniforms_nums = box_text(FixedId::work_uniforms);
  choices.transfer_from = account_picker_->get_selected_entrys();
  choices.max_transfer_count = box_text(FixedId::transfer_count);
  choices.use_pulei_legend_by_default = box_text(FixedId::legend);
  return choices;
}

void MainWindow::apply_choices(const MainWindowChoices& choices) {
  // The job goes first because set_job_weapons reads it from the box to fill the weapon list. The
  // saved weapons are set after that, replacing the selection set_job_weapons has just made.
  set_box_text(FixedId::job, choices.job);
  set_job_weapons();
  weapon_picker_->set(choices.weapons);
  set_box_text(FixedId::fight_time, choices.fight_time);
  set_box_text(FixedId::title, choices.title);
  set_box_text(FixedId::pet, choices.pet);
  set_box_text(FixedId::cooldown, choices.cd);
  set_box_text(FixedId::speed, choices.speed);
  set_box_text(FixedId::baibianguai, choices.has_baibianguai);
  set_box_text(FixedId::work_uniforms, choices.can_upgrade_work_uniforms_nums);
  // The list of other accounts depends on the current save slot, so it is rebuilt before the saved
  // accounts are selected in it.
  account_picker_->set_values(get_other_account_names());
  account_picker_->set(choices.transfer_from);
  set_box_text(FixedId::transfer_count, choices.max_transfer_count);
  set_box_text(FixedId::legend, choices.use_pulei_legend_by_default);
}

// ---- SaveSlotHost ----

TickStateMap MainWindow::tick_snapshot() const { return model_.snapshot(); }

SaveChoiceLists MainWindow::choice_lists() const {
  return save_choice_lists(*context_.game_data, styles(), creatures());
}

void MainWindow::apply_loaded_slot(const TickStateMap& ticks, const MainWindowChoices& choices) {
  apply_choices(choices);
  model_.apply_loaded_ticks(ticks);
}

void MainWindow::hide_result_window() { results_->hide_result_window_if_exists(); }

// ---- the calculation seam ----

CalcInputs MainWindow::calc_inputs() const {
  const int slot = context_.app_state->current_save_index();
  return calc_inputs_from(window_choices(), context_.app_state->save_name(slot), model_.snapshot());
}

void MainWindow::calculate() {
  // Calling an empty std::function would throw, so a missing handler is only logged; stop() does
  // the same.
  if (!calculate_handler_) {
    LOG_INFO("calculate: the calculation from the window is not wired in this build");
    return;
  }
  calculate_handler_(*this);
}

void MainWindow::stop() {
  if (!stop_handler_) {
    LOG_INFO("stop: no calculation is wired in this build");
    return;
  }
  stop_handler_();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Qt passes a key that the focused child ignores up to its parent, which is how Escape gets here
  // from a box. It is consumed, while other keys go on to the base class.
  if (event->key() == Qt::Key_Escape) {
    stop();
    return;
  }
  QWidget::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A guard that returns false keeps the window open and closed() is not emitted; with no guard
  // set, closing is always allowed.
  if (close_guard_ && !close_guard_()) {
    event->ignore();
    return;
  }
  event->accept();
  // Emitted from inside the close event, so receivers run while the window and its widgets still
  // exist.
  emit closed();
}

}  // namespace velk
