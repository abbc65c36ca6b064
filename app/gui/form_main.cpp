#include "app/gui/form_main.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>
#include <QToolButton>
#include <algorithm>
#include <exception>
#include <iterator>

#include "app/gui/event_turns.h"
#include "app/gui/pub_progress.h"
#include "app/gui/qt_text.h"
#include "app/gui/window_placement.h"
#include "app/startup/rule_set_selection.h"
#include "app/startup/save_path_discovery.h"
#include "app/startup/windows_path.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace p2q {

namespace {

// The designed window: outer size 572 x 401, of which a usual frame leaves a client area of
// 556 x 363 for three areas stacked from the top. The areas follow the client width, and the last
// one takes what the frame of this window system leaves below the first two.
constexpr int kOuterWidth = 572;
constexpr int kOuterHeight = 401;
constexpr int kClientWidth = 556;
constexpr int kSourceAreaHeight = 153;
constexpr int kTargetAreaHeight = 160;
constexpr int kButtonAreaHeight = 50;
constexpr int kControlsRight = 516;  // right edge of the rightmost control
constexpr int kDesignedLeft = 521;
constexpr int kDesignedTop = 256;

QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

template <typename Widget>
Widget* Place(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// A speed button: it never takes the keyboard focus.
QToolButton* PlaceSpeedButton(QWidget* parent, const char* name, int left, int top, int width,
                              int height) {
    auto* button = Place<QToolButton>(parent, name, left, top, width, height);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QToolButton* PlaceFolderButton(QWidget* parent, const char* name, int left, int top,
                               const QString& hint) {
    auto* button = PlaceSpeedButton(parent, name, left, top, 23, 22);
    button->setIcon(parent->style()->standardIcon(QStyle::SP_DirOpenIcon));
    button->setToolTip(hint);
    return button;
}

QComboBox* PlaceComboBox(QWidget* parent, const char* name, int left, int top, int width,
                         bool editable) {
    auto* combo = Place<QComboBox>(parent, name, left, top, width, 21);
    combo->setEditable(editable);
    if (editable) combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

void FillCombo(QComboBox* combo, const std::vector<std::string>& items, int selected) {
    for (const std::string& item : items) combo->addItem(QtText(item));
    combo->setCurrentIndex(selected);
}

std::vector<std::string> ComboItems(const QComboBox& combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo.count(); ++i) items.push_back(SystemText(combo.itemText(i)));
    return items;
}

}  // namespace

TFormMain::TFormMain(FormMainSeams seams, QWidget* parent)
    : QWidget(parent, Qt::Window),
      seams_(std::move(seams)),
      ownMessages_(this),
      ui_{seams_.messages ? *seams_.messages : ownMessages_,
          seams_.progress ? *seams_.progress : ownProgress_,
          seams_.pump ? *seams_.pump : ownPump_} {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(ApplicationTitle());
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);
    BuildSourceArea();
    BuildTargetArea();
    BuildButtonArea();
    setFixedSize(kClientWidth, kSourceAreaHeight + kTargetAreaHeight + kButtonAreaHeight);
    // The outer size stays the designed one: the client area is what the frame leaves of it. A
    // frame that leaves less than the controls need is not one this layout can follow.
    placement_ = new StartUpPlacement(*this, {kDesignedLeft, kDesignedTop}, {kOuterWidth, kOuterHeight},
                                      {kControlsRight, kSourceAreaHeight + kTargetAreaHeight});
    placement_->BeforeShow();
    SetTabOrder();
    ConnectHandlers();
    FormCreate();
}

TFormMain::~TFormMain() { FormDestroy(); }

void TFormMain::BuildSourceArea() {
    GroupBox1 = Place<QGroupBox>(this, "GroupBox1", 0, 0, kClientWidth, kSourceAreaHeight);
    GroupBox1->setTitle(QStringLiteral("源文件路径（PKPM算量钢筋软件）"));
    QWidget* area = GroupBox1;
    Label7 = PlaceLabel(area, "Label7", QStringLiteral("PKPM算量数据路径："), 30, 29);
    EditGclFile = Place<QLineEdit>(area, "EditGclFile", 160, 24, 265, 21);
    SpeedButton2 = PlaceFolderButton(area, "SpeedButton2", 430, 21, QStringLiteral("选择工程量目录"));
    SpeedButton4 = PlaceSpeedButton(area, "SpeedButton4", 456, 21, 60, 22);
    SpeedButton4->setText(QStringLiteral("清 空"));
    Label3 = PlaceLabel(area, "Label3", QStringLiteral("PKPM钢筋数据路径："), 30, 61);
    EditGjFile = Place<QLineEdit>(area, "EditGjFile", 160, 58, 265, 21);
    SpeedButton1 = PlaceFolderButton(area, "SpeedButton1", 430, 52, QStringLiteral("选择工程量目录"));
    SpeedButton5 = PlaceSpeedButton(area, "SpeedButton5", 455, 52, 60, 22);
    SpeedButton5->setText(QStringLiteral("清 空"));
    Label10 = PlaceLabel(area, "Label10", QStringLiteral("定额规则："), 88, 90);
    CmbDeGz = PlaceComboBox(area, "CmbDeGz", 160, 86, 267, false);
    Label5 = PlaceLabel(area, "Label5", QStringLiteral("工程量规则："), 74, 120);
    CmbGclGz = PlaceComboBox(area, "CmbGclGz", 160, 116, 267, false);
}

void TFormMain::BuildTargetArea() {
    GroupBox2 = Place<QGroupBox>(this, "GroupBox2", 0, kSourceAreaHeight, kClientWidth,
                                 kTargetAreaHeight);
    GroupBox2->setTitle(QStringLiteral("目标文件路径（Quelo清单计价软件）"));
    QWidget* area = GroupBox2;
    Label12 = PlaceLabel(area, "Label12", QStringLiteral("软件版本："), 88, 24);
    CmbVersion = PlaceComboBox(area, "CmbVersion", 160, 22, 272, false);
    Label1 = PlaceLabel(area, "Label1", QStringLiteral("工程保存路径："), 58, 54);
    CmbQdGcPath = PlaceComboBox(area, "CmbQdGcPath", 160, 52, 272, true);
    SpbSelPath = PlaceFolderButton(area, "SpbSelPath", 433, 50, QStringLiteral("选择目录"));
    Label9 = PlaceLabel(area, "Label9", QStringLiteral("文件名（工程号）："), 30, 87);
    EditGcBh = Place<QLineEdit>(area, "EditGcBh", 159, 83, 270, 21);
    Label2 = PlaceLabel(area, "Label2", QStringLiteral("选择文件类型："), 57, 122);
    CheckBox1 = Place<QCheckBox>(area, "CheckBox1", 169, 123, 128, 17);
    CheckBox1->setText(QStringLiteral("导入到分部分项"));
    CheckBox1->setChecked(true);
    CheckBox2 = Place<QCheckBox>(area, "CheckBox2", 316, 123, 139, 17);
    CheckBox2->setText(QStringLiteral("导入到算式工程量"));
    CheckBox2->setChecked(false);
}

void TFormMain::BuildButtonArea() {
    const int top = kSourceAreaHeight + kTargetAreaHeight;
    Panel1 = Place<QFrame>(this, "Panel1", 0, top, kClientWidth, kButtonAreaHeight);
    Panel1->setFrameShape(QFrame::NoFrame);
    SpdLoad = PlaceSpeedButton(Panel1, "SpdLoad", 302, 10, 72, 28);
    SpdLoad->setText(QStringLiteral("导 入"));
    SpdLoad->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    SpdLoad->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButton3 = PlaceSpeedButton(Panel1, "SpeedButton3", 428, 10, 72, 28);
    SpeedButton3->setText(QStringLiteral("关  闭"));
}

// Tab order: the source area, then the target area, each in its designed order.
void TFormMain::SetTabOrder() {
    QWidget* const order[] = {EditGjFile,  EditGclFile, CmbDeGz,    CmbGclGz, CmbQdGcPath,
                              EditGcBh,    CmbVersion,  CheckBox2,  CheckBox1};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void TFormMain::ConnectHandlers() {
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(SpbSelPath, &QToolButton::clicked, this, [this] { SpbSelPathClick(); });
    connect(SpdLoad, &QToolButton::clicked, this, [this] { SpdLoadClick(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    // Only the user's picks steer the other selections; the program's own selections do not.
    connect(CmbVersion, &QComboBox::activated, this, [this] { CmbVersionChange(); });
    connect(CmbDeGz, &QComboBox::activated, this, [this] { CmbDeGzChange(); });
    // A path longer than the field is read in full from its hint.
    connect(CmbQdGcPath, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { CmbQdGcPath->setToolTip(text); });
}

void TFormMain::FormCreate() {
    const SavePathDiscovery found = DiscoverSavePaths(seams_.drives, seams_.executableFolder);
    // Shown as the Quelo software names them, on its drives.
    for (const std::string& item : found.items) CmbQdGcPath->addItem(QtText(WindowsPathOf(item, seams_.drives)));
    FitSavePathList();
    // Adding items selects the first; the save path starts unselected until a rule applies.
    CmbQdGcPath->setCurrentIndex(-1);
    if (found.fromInstallation) {
        CmbQdGcPath->setEditText(QtText(WindowsPathOf(found.text, seams_.drives)));
        CmbQdGcPath->lineEdit()->setCursorPosition(0);
    } else if (!found.items.empty()) {
        SelectSavePathForRuleSet(0);
    }
    FillCombo(CmbVersion, VersionItems(), kInitialVersionIndex);
    FillCombo(CmbDeGz, RuleSetItems(), kInitialRuleSetIndex);
    FillCombo(CmbGclGz, QuantityBasisItems(), kInitialQuantityBasisIndex);
}

bool TFormMain::Placed() const { return placement_->Done(); }

void TFormMain::FormShow() { EditGcBh->setFocus(Qt::OtherFocusReason); }

// The window holds no connection of its own (the import command and the detection close theirs);
// what may outlive a run is the progress window.
void TFormMain::FormDestroy() {
    if (PubProgress) ShowProgress(std::string(), std::string(), 0, 0, 0, ProgressClose);
}

void TFormMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        placement_->Shown();
        FormShow();
    }
}

void TFormMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!Panel1) return;
    GroupBox1->setGeometry(0, 0, width(), kSourceAreaHeight);
    GroupBox2->setGeometry(0, kSourceAreaHeight, width(), kTargetAreaHeight);
    const int top = kSourceAreaHeight + kTargetAreaHeight;
    Panel1->setGeometry(0, top, width(), std::max(0, height() - top));
}

// While an import runs, its loop is still on the stack: the window closes when it returns.
void TFormMain::closeEvent(QCloseEvent* event) {
    if (ImportRunning() || detecting_) {
        closeAfterImport_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// The folder a file dialog opens in: that of the file in the field, else that of the last file
// chosen; empty when neither is known.
std::string TFormMain::StartFolderFor(const QLineEdit* field) const {
    return p2q::StartFolderFor(SystemText(field->text()), lastChosenFolder_, seams_.drives);
}

// Asks for a file with `request`, starting in the folder StartFolderFor(field); the chosen file as a
// native path, remembered for the next dialog.
std::optional<std::string> TFormMain::PickFileFor(const QLineEdit* field, FileDialogRequest request) {
    request.startFolder = StartFolderFor(field);
    auto chosen = seams_.pickFile(request);
    if (chosen) lastChosenFolder_ = ExtractFilePath(*chosen);
    return chosen;
}

void TFormMain::SpeedButton1Click() {
    const auto chosen = PickFileFor(EditGjFile, RebarFileRequest());
    if (chosen) EditGjFile->setText(QtText(WindowsPathOf(*chosen, seams_.drives)));
}

void TFormMain::SpeedButton2Click() {
    if (detecting_ || ImportRunning()) return;
    const auto chosen = PickFileFor(EditGclFile, SourceFileRequest());
    if (!chosen) return;
    EditGclFile->setText(QtText(WindowsPathOf(*chosen, seams_.drives)));
    if (!seams_.detectRuleSet) return;
    // The detection reads the file: the window goes on answering meanwhile, busy, starting no
    // import and no other detection.
    detecting_ = true;
    setCursor(Qt::WaitCursor);
    struct Done {
        TFormMain& form;
        ~Done() {
            form.detecting_ = false;
            form.unsetCursor();
            if (form.closeAfterImport_) form.close();
        }
    } done{*this};
    const std::optional<RuleSetGuess> guess = DetectShowingErrors(
        seams_, ui_.messages, *chosen, [](const std::function<RuleSetGuess()>& work) { return RunBesideEventLoop(work); });
    if (!guess) return;
    const int ruleSet = RuleSetIndex(guess->ruleSet);
    CmbDeGz->setCurrentIndex(ruleSet);
    CmbVersion->setCurrentIndex(VersionIndexForRuleSet(ruleSet));
    SelectSavePathForRuleSet(ruleSet);
}

void TFormMain::SpeedButton4Click() { EditGclFile->clear(); }

void TFormMain::SpeedButton5Click() { EditGjFile->clear(); }

// The chooser starts at the current save path.
void TFormMain::SpbSelPathClick() {
    std::string path = SystemText(CmbQdGcPath->currentText());
    if (!seams_.browseForFolder(SavePathChooserTitle(), std::string(kSavePathChooserRoot), path)) return;
    if (Trim(path).empty()) return;
    CmbQdGcPath->insertItem(0, QtText(path));
    FitSavePathList();
    SelectSavePath(0);
}

// The list opens wide enough for its longest path, whatever the width of the field.
void TFormMain::FitSavePathList() {
    int widest = 0;
    const QFontMetrics metrics = CmbQdGcPath->view()->fontMetrics();
    for (int i = 0; i < CmbQdGcPath->count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(CmbQdGcPath->itemText(i)));
    }
    CmbQdGcPath->view()->setMinimumWidth(widest + 2 * metrics.averageCharWidth() +
                                         CmbQdGcPath->view()->verticalScrollBar()->sizeHint().width());
}

void TFormMain::CmbVersionChange() {
    CmbDeGz->setCurrentIndex(RuleSetIndexForVersion(CmbVersion->currentIndex()));
    SelectSavePathForRuleSet(CmbDeGz->currentIndex());
}

void TFormMain::CmbDeGzChange() {
    CmbVersion->setCurrentIndex(VersionIndexForRuleSet(CmbDeGz->currentIndex()));
    SelectSavePathForRuleSet(CmbDeGz->currentIndex());
}

void TFormMain::SelectSavePathForRuleSet(int index) {
    const int found = SavePathIndexForRuleSet(ComboItems(*CmbQdGcPath), index);
    if (found >= 0) SelectSavePath(found);
}

// A long path shows its beginning, where the drive and the version are.
void TFormMain::SelectSavePath(int index) {
    CmbQdGcPath->setCurrentIndex(index);
    CmbQdGcPath->lineEdit()->setCursorPosition(0);
}

ImportFields TFormMain::Fields() const {
    ImportFields fields;
    fields.sourceFile = SystemText(EditGclFile->text());
    fields.ruleSet = RuleSetAt(CmbDeGz->currentIndex());
    fields.quantityBasis = SystemText(CmbGclGz->currentText());
    fields.savePath = SystemText(CmbQdGcPath->currentText());
    fields.projectNumber = SystemText(EditGcBh->text());
    fields.importItems = CheckBox1->isChecked();
    fields.importFormulas = CheckBox2->isChecked();
    fields.executableFolder = seams_.executableFolder;
    fields.drives = seams_.drives;
    return fields;
}

bool TFormMain::ImportRunning() const { return !SpdLoad->isEnabled(); }

void TFormMain::SpdLoadClick() {
    // The import lets events through while it works. Its button is disabled meanwhile, so a second
    // click is not delivered and a call that reaches this handler does nothing; the command itself
    // refuses to start twice whoever calls it (SpdSLClick). No import starts while the rule-set
    // detection reads a file.
    if (ImportRunning() || detecting_ || !seams_.runImport) return;
    SpdLoad->setEnabled(false);
    // Busy over the main window only: the progress window and the messages answer as usual.
    setCursor(Qt::WaitCursor);
    try {
        seams_.runImport(Fields(), ui_);
    } catch (const std::exception& error) {
        ui_.messages.ErrorMessage(error.what());
    } catch (...) {
        ui_.messages.ErrorMessage("未知错误"_cp);
    }
    unsetCursor();
    // A run that ended early may have left its progress window open.
    if (PubProgress) ShowProgress(std::string(), std::string(), 0, 0, 0, ProgressClose);
    SpdLoad->setEnabled(true);
    if (closeAfterImport_) close();
}

void TFormMain::SpeedButton3Click() { close(); }

}  // namespace p2q
