#pragma once
// The main window: the source file, the quota rule set, the quantity basis, the target version,
// the save path, the project number and two options, and the buttons that browse, clear, import
// and close.

#include <QWidget>
#include <memory>

#include "app/gui/form_main_seams.h"
#include "app/gui/qt_ui.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace p2q {

class TFormMain : public QWidget {
    Q_OBJECT
public:
    // Builds the window and runs its start-up (save-path discovery, combo filling).
    explicit TFormMain(FormMainSeams seams, QWidget* parent = nullptr);
    ~TFormMain() override;

    QGroupBox* GroupBox1;
    QLabel* Label7;
    QLineEdit* EditGclFile;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton4;
    QLabel* Label3;
    QLineEdit* EditGjFile;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton5;
    QLabel* Label10;
    QComboBox* CmbDeGz;
    QLabel* Label5;
    QComboBox* CmbGclGz;

    QGroupBox* GroupBox2;
    QLabel* Label12;
    QComboBox* CmbVersion;
    QLabel* Label1;
    QComboBox* CmbQdGcPath;
    QToolButton* SpbSelPath;
    QLabel* Label9;
    QLineEdit* EditGcBh;
    QLabel* Label2;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;

    QFrame* Panel1;
    QToolButton* SpdLoad;
    QToolButton* SpeedButton3;

    // Handlers, as the controls run them.
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpbSelPathClick();
    void CmbVersionChange();
    void CmbDeGzChange();
    void SpdLoadClick();
    void SpeedButton3Click();
    // Selects the first save path of the rule set at `index`; nothing changes when none matches.
    void SelectSavePathForRuleSet(int index);

    // True while the import command runs.
    bool ImportRunning() const { return importRunning_; }
    // The fields that the import command reads, taken from the controls.
    ImportFields Fields() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildSourceArea();
    void BuildTargetArea();
    void BuildButtonArea();
    void SetTabOrder();
    void ConnectHandlers();
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void SelectSavePath(int index);
    void KeepOnScreen();

    FormMainSeams seams_;
    QtMessageSink ownMessages_;
    QtProgressSink ownProgress_;
    QtMessagePump ownPump_;
    Ui ui_;
    bool importRunning_ = false;
    bool closeAfterImport_ = false;
    bool shown_ = false;
};

}  // namespace p2q
