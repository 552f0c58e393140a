// quennet: the per-account bonus settings editor. Runs in the directory that
// holds "UI/config.ui" and edits "../setting/account_other_bonus_attributes.yaml".
#include <QApplication>
#include <QWidget>

#include "quennet/config_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  velk::quennet::QtDialogs dialogs;
  const auto config = velk::quennet::Config::start({}, dialogs);
  if (!config) return 1;
  config->window()->show();
  return QApplication::exec();
}
