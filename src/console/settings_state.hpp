// The Settings tab's port (operator_::PortSettings) as its tab sees it: the port field's text,
// filled once from the app state's port, and Apply Changes, which stores a valid port and
// restarts the print service on it.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include "engine/operator/port_settings.hpp"

namespace tovra::console {

class AppProvider;

class SettingsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString portText READ portText WRITE setPortText NOTIFY portTextChanged)
  // The console's root view, whose presence the restart's result is stored for.
  Q_PROPERTY(QObject* root READ root WRITE setRoot NOTIFY rootChanged)

 public:
  static constexpr int kLowestPort = operator_::PortSettings::kLowestPort;
  static constexpr int kHighestPort = operator_::PortSettings::kHighestPort;

  // Reads the port of the app state installed for the view tree.
  explicit SettingsState(QObject* parent = nullptr);
  explicit SettingsState(AppProvider& provider, QObject* parent = nullptr);

  QString portText() const { return QString::fromStdString(settings_.portText()); }
  void setPortText(const QString& text);
  QObject* root() const { return root_; }
  void setRoot(QObject* root);

  // A port from 1025 to 65534 is stored and the service restarts on it, without waiting; the
  // outcome shows on the status tab. Anything else changes nothing. Either way a floating
  // snackbar says what happened.
  Q_INVOKABLE void applyChanges();

 Q_SIGNALS:
  void portTextChanged();
  void rootChanged();
  // A message for the main screen's snackbars; `tone` is a Snackbars::Tone.
  void snackbar(const QString& text, int tone);

 private:
  operator_::PortSettings settings_;
  QPointer<QObject> root_;
};

}  // namespace tovra::console
