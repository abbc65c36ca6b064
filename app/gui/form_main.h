#pragma once
// The main window: the source file, the quota rule set, the quantity basis, the target version,
// the save path, the project number and two options, and the buttons that browse, clear, import
// and close.
//
// The controls and handlers keep the system's own names. What each one is:
//
//   name          control                    text, and what it does
//   ------------  -------------------------  --------------------------------------------------
//   GroupBox1     group box                  "源文件路径（PKPM算量钢筋软件）": the source area
//   Label7        label                      "PKPM算量数据路径："
//   EditGclFile   edit                       the source file (*.tdb) that is imported
//   SpeedButton2  speed button, folder icon  browses for the source file, then guesses its rule set
//   SpeedButton4  speed button               "清 空": clears EditGclFile
//   Label3        label                      "PKPM钢筋数据路径："
//   EditGjFile    edit                       the rebar file (*.FNM); never read by the import
//   SpeedButton1  speed button, folder icon  browses for the rebar file
//   SpeedButton5  speed button               "清 空": clears EditGjFile
//   Label10       label                      "定额规则："
//   CmbDeGz       combo box                  the rule set: "建筑2013", "建筑2005"
//   Label5        label                      "工程量规则："
//   CmbGclGz      combo box                  the quantity basis: "清单" (by bill), "定额" (by quota)
//   GroupBox2     group box                  "目标文件路径（Quelo清单计价软件）": the target area
//   Label12       label                      "软件版本："
//   CmbVersion    combo box                  the target version: "2014+", "2012"; never read by the import
//   Label1        label                      "工程保存路径："
//   CmbQdGcPath   editable combo box         the save path, in which the project folder is made
//   SpbSelPath    speed button, folder icon  chooses the save path with the folder chooser
//   Label9        label                      "文件名（工程号）："
//   EditGcBh      edit                       the project number: the new project folder's name
//   Label2        label                      "选择文件类型："
//   CheckBox1     check box                  "导入到分部分项": import into the project (else only make it)
//   CheckBox2     check box                  "导入到算式工程量": read only by the legacy route's checks
//   Panel1        panel                      the button area
//   SpdLoad       speed button               "导 入": runs the import command (SpdLoadClick, SpdSLClick)
//   SpeedButton3  speed button               "关  闭": closes the window
//
// Handlers are named after their control: SpeedButton2Click, CmbDeGzChange and so on. BitBtn1 is
// the progress window's cancel button (pub_progress.h).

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
    // True while the import command runs: its button is disabled meanwhile.
    bool ImportRunning() const;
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
    bool detecting_ = false;  // the rule-set detection reads the source file
    bool closeAfterImport_ = false;
    bool shown_ = false;
    StartUpPlacement* placement_ = nullptr;
    std::string lastChosenFolder_;  // native, of the last file chosen in a file dialog
};

}  // namespace p2q
