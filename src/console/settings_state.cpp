#include "console/settings_state.hpp"

#include "console/app_provider.hpp"
#include "console/snackbars.hpp"

namespace tovra::console {

SettingsState::SettingsState(QObject* parent) : SettingsState(*AppProvider::installed(), parent) {}

SettingsState::SettingsState(AppProvider& provider, QObject* parent)
    : QObject(parent), settings_(provider.state()) {}

void SettingsState::setPortText(const QString& text) {
  if (text == portText()) return;
  settings_.setPortText(text.toStdString());
  Q_EMIT portTextChanged();
}

void SettingsState::setRoot(QObject* root) {
  if (root == root_) return;
  root_ = root;
  Q_EMIT rootChanged();
}

void SettingsState::applyChanges() {
  const operator_::Message message =
      settings_.applyChanges([root = root_] { return !root.isNull(); });
  Q_EMIT snackbar(QString::fromStdString(message.text), Snackbars::toneOf(message.tone));
}

}  // namespace tovra::console
