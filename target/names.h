#pragma once
// Table and column names of the target project and of the rule set's libraries, in both storage
// generations, and the row kinds and resource classes stored in them. Every name is a system text
// (code page 936), converted once on first use; this is the one home of these names.

#include <string>

namespace p2q {

// Project database generation (rule set "建筑2013"): the project tables 清单表 and 措施表 in
// 工程库.DB, the libraries 资源库, 定额库 and 项目库 in the rule library database.
struct ProjectDbNames {
    // Tables.
    std::string billTable;       // 清单表
    std::string measuresTable;   // 措施表
    std::string resourceTable;   // 资源库
    std::string quotaTable;      // 定额库
    std::string itemTable;       // 项目库

    // Columns shared by several tables.
    std::string sort;            // Sort: whole-number row order
    std::string code;            // 编号
    std::string name;            // 名称
    std::string unit;            // 单位
    std::string materials;       // 材料: resource list, composition or material lines
    std::string mark;            // Mark: row kind (project tables) or resource class (资源库)
    std::string feeClass;        // 取费信息
    std::string basePrice;       // 基价

    // Project tables only.
    std::string quantity;        // 工程量
    std::string formulaQuantity; // 算式工程量
    std::string quotaLabour;     // 定额人工费
    std::string quotaMaterial;   // 定额材料费
    std::string quotaMachine;    // 定额机械费
    std::string labour;          // 人工费
    std::string material;        // 材料费
    std::string machine;         // 机械费

    // Resource library only.
    std::string infoPrice;       // 信息价
    std::string threeMaterials;  // 三材
    std::string mixCode;         // PbVa: the mix code the mix coding adds

    // Quota library only (price variant 1; variant 2 is never read).
    std::string basePrice1;      // 基价1
    std::string labour1;         // 人工费1
    std::string material1;       // 材料费1
    std::string machine1;        // 机械费1
};

// Legacy generation (rule set "建筑2005"): table files in the project folder and the rule
// library folder, and their field names where they differ from the project database's.
struct LegacyNames {
    // Table files (base names; the template files share the bill table's name).
    std::string billTable;       // 001清单
    std::string measuresTable;   // 001措施
    std::string resourceTable;   // 资源库
    std::string quotaTable;      // 定额库
    std::string itemTable;       // 项目库

    // Bill and measures tables.
    std::string code;            // 编号
    std::string name;            // 名称
    std::string unit;            // 单位
    std::string quantity;        // 工程量
    std::string formulaQuantity; // 算式工程量
    std::string materials;       // 材料
    std::string mark;            // 标志
    std::string feeClass;        // 取费信息
    std::string basePrice;       // 基价
    std::string quotaLabour;     // 定额人工费
    std::string quotaMaterial;   // 定额材料费
    std::string quotaMachine;    // 定额机械费
    std::string labour;          // 人工费
    std::string material;        // 材料费
    std::string machine;         // 机械费
    std::string compositeCharge; // 综合费
    std::string extraCharge;     // 附加费
    std::string note;            // 附注信息

    // Resource library.
    std::string resourceCode;    // 材料编号
    std::string resourceName;    // 材料名称
    std::string infoPrice;       // 信息价
    std::string threeMaterials;  // 三材
    std::string mixCode;         // PbVa

    // Quota library.
    std::string quotaCode;       // 定额编号
    std::string quotaName;       // 定额名称
    std::string basePrice1;      // 基价1
    std::string labour1;         // 人工费1
    std::string material1;       // 材料费1
    std::string machine1;        // 机械费1

    // Item library.
    std::string itemCode;        // 项目编号: the 9-digit standard item code
    std::string itemName;        // 项目名称
};

// Row kinds of the bill and measures tables (column Mark / field 标志).
struct RowKinds {
    std::string item;         // 项: bill item
    std::string description;  // 描述: one line of a bill item's description
    std::string division;     // 部: division heading
    std::string quota;        // 定额: quota
};

// Resource classes and the fixed texts of material lines.
struct ResourceClasses {
    std::string mainMaterial;     // 主材
    std::string equipment;        // 设备
    std::string machine;          // 机械
    std::string machineMaterial;  // 机材: class of every component of a machine
    std::string supply;           // 乙供: the supply field of every material line
};

const ProjectDbNames& ProjectNames();
const LegacyNames& LegacyTableNames();
const RowKinds& Kinds();
const ResourceClasses& Classes();

}  // namespace p2q
