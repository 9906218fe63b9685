/*
 * Keeps the port as typed text until applyChanges parses it and checks its range. A valid number
 * goes to the provider, which is then told to start the server again, and the snackbar signal
 * reports the result.
 */
#include "console/settings_state.hpp"

#include "console/app_provider.hpp"
#include "console/number_text.hpp"
#include "console/snackbars.hpp"

namespace tovra::ui {

SettingsState::SettingsState(QObject* parent) : SettingsState(*AppProvider::installed(), parent) {}

SettingsState::SettingsState(AppProvider& provider, QObject* parent)
    : QObject(parent), provider_(&provider), portText_(QString::number(provider.port())) {}

void SettingsState::setPortText(const QString& text) {
  // Equal text emits nothing, so a field bound both ways does not echo its own edit.
  if (text == portText_) return;
  portText_ = text;
  Q_EMIT portTextChanged();
}

void SettingsState::setRoot(QObject* root) {
  if (root == root_) return;
  root_ = root;
  Q_EMIT rootChanged();
}

void SettingsState::applyChanges() {
  const auto port = readInteger(portText_);
  if (!port || *port < kLowestPort || *port > kHighestPort || !provider_) {
    Q_EMIT snackbar(QStringLiteral("Please enter a valid port (1025-65534)"), Snackbars::Error);
    return;
  }
  // Stored first, since initServer is handed only the root and no port.
  provider_->setPort(static_cast<int>(*port));
  provider_->initServer(root_);
  Q_EMIT snackbar(QStringLiteral("Restarting server on port %1...").arg(*port), Snackbars::Default);
}

}  // namespace tovra::ui
