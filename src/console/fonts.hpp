// The fonts the console bundles as Qt resources: Inter in its weights and the rounded Material
// icon font. Nothing is read from the system for them.
#pragma once

#include <QString>

namespace tovra::console {

inline const QString kTextFamily = QStringLiteral("Inter");
inline const QString kIconFamily = QStringLiteral("Material Icons Round");

// Registers every bundled font with the application and makes Inter its default font. Needs a
// QGuiApplication. Returns false when a font could not be loaded.
bool loadBundledFonts();

}  // namespace tovra::console
