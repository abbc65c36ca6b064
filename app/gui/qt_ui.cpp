/*
 * Carries the core's messages, progress steps and event turns over to Qt. Texts arrive in code
 * page 936 and pass through QtText on their way into a box; the three kinds of message differ in
 * icon and caption and share ShowBox.
 */
#include "app/gui/qt_ui.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "app/gui/event_turns.h"
#include "app/gui/pub_progress.h"
#include "app/form_main_common.h"
#include "app/gui/qt_text.h"

namespace p2q {

namespace {

void ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    // exec runs an event loop of its own: the caller waits here until the box is closed, while
    // timers and repaints go on.
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

}  // namespace

QString ApplicationTitle() { return QtText(ApplicationTitleText()); }

void QtMessageSink::InformationBox(const std::string& text, const std::string& caption) {
    ShowBox(owner_, QMessageBox::Information, QtText(caption), QtText(text));
}

void QtMessageSink::PlainMessage(const std::string& text) {
    ShowBox(owner_, QMessageBox::NoIcon, ApplicationTitle(), QtText(text));
}

void QtMessageSink::ErrorMessage(const std::string& text) {
    ShowBox(owner_, QMessageBox::Critical, ApplicationTitle(), QtText(text));
}

// The window's answer (no window, or closed by the user) changes nothing for the import.
void QtProgressSink::ShowProgress(const std::string& caption, const std::string& label, int base,
                                  int maximum, int position, int mode) {
    // The qualifier is needed: the bare name would find this member first and call itself without
    // end.
    p2q::ShowProgress(caption, label, base, maximum, position, mode);
}

void QtMessagePump::ProcessMessages() { TurnEventLoopWhenDue(); }

}  // namespace p2q
