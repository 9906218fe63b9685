// Where the QML engine's warnings go: to standard error as Qt writes them, except what the view
// already shows the operator.
#pragma once

class QQmlEngine;

namespace tovra::console {

// From here on, `engine` writes its warnings itself, leaving out the preview image's failures to
// load: the preview shows them as its broken-image glyph, and an operator who starts the console
// without a network, or types a wrong URL, is not told again in Qt's words.
void writeQmlWarnings(QQmlEngine& engine);

}  // namespace tovra::console
