#pragma once
// What the program does before its window is created: Qt's own dialogs in Chinese, the font of the
// designed layout.

class QApplication;

namespace p2q {

// Installs the Chinese translations of Qt's own dialogs and buttons (when they are installed) and
// the application's font. Never fails: a missing translation leaves Qt's English texts.
void PrepareApplication(QApplication& application);

}  // namespace p2q
