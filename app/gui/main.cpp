// pkpm2quelo: the window. Started without arguments; closing the window ends the program.

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "app/gui/application.h"
#include "app/gui/form_main.h"
#include "app/gui/qt_text.h"
#include "app/import_command.h"
#include "platform/fs/heap_pages.h"
#include "source/rule_set_detection.h"

int main(int argc, char* argv[]) {
    p2q::GrowHeapInLargePages();
    QApplication application(argc, argv);
    p2q::PrepareApplication(application);
    try {
        p2q::FormMainSeams seams = p2q::PlatformSeams();
        seams.runImport = p2q::SpdSLClick;
        seams.detectRuleSet = p2q::DetectRuleSet;
        p2q::TFormMain form(std::move(seams));
        form.show();
        return QApplication::exec();
    } catch (const std::exception& error) {
        // An error during start-up is shown like any other, and the program ends.
        QMessageBox::critical(nullptr, p2q::ApplicationTitle(), p2q::QtText(error.what()));
        return 1;
    }
}
