/*
 * Registers each font file found in the resources and sets the application's default font at 14
 * pixels.
 */
#include "console/fonts.hpp"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace tovra::console {

bool loadBundledFonts() {
  bool loaded = true;
  const QDir fonts(QStringLiteral(":/tovra/fonts"));
  const QStringList files = fonts.entryList(QDir::Files);
  if (files.isEmpty()) return false;
  for (const QString& file : files) {
    // One file that fails makes the result false, but the remaining files are still registered.
    if (QFontDatabase::addApplicationFont(fonts.filePath(file)) < 0) loaded = false;
  }
  QFont font(kTextFamily);
  font.setPixelSize(14);
  QGuiApplication::setFont(font);
  return loaded;
}

}  // namespace tovra::console
