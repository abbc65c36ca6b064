#pragma once
// The window's fields that an import reads, as plain values: the window fills them from its
// controls, the command line from its options, and the routes take what they need from them.

#include <string>

namespace p2q {

// Every text is a system text (code page 936).
struct ImportFields {
    std::string sourceFile;        // EditGclFile
    int ruleSetIndex = 0;          // index of CmbDeGz: 0 "建筑2013", 1 "建筑2005"
    std::string ruleSet;           // text of CmbDeGz
    std::string quantityBasis;     // text of CmbGclGz: "清单" or "定额"
    std::string savePath;          // text of CmbQdGcPath
    std::string projectNumber;     // text of EditGcBh
    bool importItems = true;       // CheckBox1 "导入到分部分项"
    bool importFormulas = false;   // CheckBox2 "导入到算式工程量"
    std::string executableFolder;  // folder of the executable, with its trailing separator
};

}  // namespace p2q
