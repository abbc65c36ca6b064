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

class StartUpPlacement;

class TFormMain : public QWidget {
    Q_OBJECT
public:
    // Builds the window and runs its start-up (save-path discovery, combo filling).
    explicit TFormMain(FormMainSeams seams, QWidget* parent = nullptr);
    ~TFormMain() override;

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* EditGclFile = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* EditGjFile = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QLabel* Label10 = nullptr;
    QComboBox* CmbDeGz = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* CmbGclGz = nullptr;

    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label12 = nullptr;
    QComboBox* CmbVersion = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* CmbQdGcPath = nullptr;
    QToolButton* SpbSelPath = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* EditGcBh = nullptr;
    QLabel* Label2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;

    QFrame* Panel1 = nullptr;
    QToolButton* SpdLoad = nullptr;
    QToolButton* SpeedButton3 = nullptr;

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

    // True once the window has its start-up size and place on screen.
    bool Placed() const;
    // True while the import command runs.
    bool ImportRunning() const { return importRunning_; }
    // The fields that the import command reads, taken from the controls.
    ImportFields Fields() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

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
    void FitSavePathList();
    std::string StartFolderFor(const QLineEdit* field) const;
    std::optional<std::string> PickFileFor(const QLineEdit* field, FileDialogRequest request);

    FormMainSeams seams_;
    QtMessageSink ownMessages_;
    QtProgressSink ownProgress_;
    QtMessagePump ownPump_;
    Ui ui_;
    bool importRunning_ = false;
    bool detecting_ = false;  // the rule-set detection reads the source file
    bool closeAfterImport_ = false;
    bool shown_ = false;
    StartUpPlacement* placement_ = nullptr;
    std::string lastChosenFolder_;  // native, of the last file chosen in a file dialog
};

}  // namespace p2q
