// The QML module Tovra.Console lives in this static library; this registers its types and makes
// its files reachable before a QML engine imports it.
#pragma once

class QQmlEngine;

namespace tovra::console {

void registerConsoleModule();
// Adds the import path under which the module's qmldir and QML files are found.
void addConsoleImportPath(QQmlEngine& engine);

}  // namespace tovra::console
