#pragma once
// The control identifiers of the Win32 main window and the names they stand for. The window
// programs address their controls by these; the window's smoke test finds them by them.

namespace p2q::win32 {

// Window classes of the two windows.
inline constexpr wchar_t kFormMainClass[] = L"TFormMain";
inline constexpr wchar_t kPubProgressClass[] = L"TPubProgress";

enum FormMainControl : int {
    kGroupBox1 = 101,
    kLabel7,
    kEditGclFile,
    kSpeedButton2,
    kSpeedButton4,
    kLabel3,
    kEditGjFile,
    kSpeedButton1,
    kSpeedButton5,
    kLabel10,
    kCmbDeGz,
    kLabel5,
    kCmbGclGz,
    kGroupBox2,
    kLabel12,
    kCmbVersion,
    kLabel1,
    kCmbQdGcPath,
    kSpbSelPath,
    kLabel9,
    kEditGcBh,
    kLabel2,
    kCheckBox1,
    kCheckBox2,
    kPanel1,
    kSpdLoad,
    kSpeedButton3,
};

struct ControlName {
    int id;
    const char* name;
};

inline constexpr ControlName kFormMainControlNames[] = {
    {kGroupBox1, "GroupBox1"},     {kLabel7, "Label7"},           {kEditGclFile, "EditGclFile"},
    {kSpeedButton2, "SpeedButton2"}, {kSpeedButton4, "SpeedButton4"}, {kLabel3, "Label3"},
    {kEditGjFile, "EditGjFile"},   {kSpeedButton1, "SpeedButton1"}, {kSpeedButton5, "SpeedButton5"},
    {kLabel10, "Label10"},         {kCmbDeGz, "CmbDeGz"},         {kLabel5, "Label5"},
    {kCmbGclGz, "CmbGclGz"},       {kGroupBox2, "GroupBox2"},     {kLabel12, "Label12"},
    {kCmbVersion, "CmbVersion"},   {kLabel1, "Label1"},           {kCmbQdGcPath, "CmbQdGcPath"},
    {kSpbSelPath, "SpbSelPath"},   {kLabel9, "Label9"},           {kEditGcBh, "EditGcBh"},
    {kLabel2, "Label2"},           {kCheckBox1, "CheckBox1"},     {kCheckBox2, "CheckBox2"},
    {kPanel1, "Panel1"},           {kSpdLoad, "SpdLoad"},         {kSpeedButton3, "SpeedButton3"},
};

}  // namespace p2q::win32
