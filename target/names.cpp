/*
 * Builds the name sets of both storage generations and hands each out as one shared constant
 * object. Each accessor fills its set on the first call and returns the same reference from then
 * on, so callers may hold it while the program runs. The sets are separate even where their texts
 * agree, so a change to one generation's name has to be weighed for the other.
 */
#include "target/names.h"

#include "platform/text/codepage.h"

namespace p2q {

namespace {

ProjectDbNames MakeProjectNames() {
    ProjectDbNames n;
    n.billTable = "清单表"_cp;
    n.measuresTable = "措施表"_cp;
    n.resourceTable = "资源库"_cp;
    n.quotaTable = "定额库"_cp;
    n.itemTable = "项目库"_cp;
    // Plain ASCII has the same bytes in code page 936, so this needs no conversion.
    n.sort = "Sort";
    n.code = "编号"_cp;
    n.name = "名称"_cp;
    n.unit = "单位"_cp;
    n.materials = "材料"_cp;
    n.mark = "Mark";
    n.feeClass = "取费信息"_cp;
    n.basePrice = "基价"_cp;
    n.quantity = "工程量"_cp;
    n.formulaQuantity = "算式工程量"_cp;
    n.quotaLabour = "定额人工费"_cp;
    n.quotaMaterial = "定额材料费"_cp;
    n.quotaMachine = "定额机械费"_cp;
    n.labour = "人工费"_cp;
    n.material = "材料费"_cp;
    n.machine = "机械费"_cp;
    n.infoPrice = "信息价"_cp;
    n.threeMaterials = "三材"_cp;
    n.mixCode = "PbVa";
    n.basePrice1 = "基价1"_cp;
    n.labour1 = "人工费1"_cp;
    n.material1 = "材料费1"_cp;
    n.machine1 = "机械费1"_cp;
    return n;
}

LegacyNames MakeLegacyNames() {
    LegacyNames n;
    n.billTable = "001清单"_cp;
    n.measuresTable = "001措施"_cp;
    n.resourceTable = "资源库"_cp;
    n.quotaTable = "定额库"_cp;
    n.itemTable = "项目库"_cp;
    n.code = "编号"_cp;
    n.name = "名称"_cp;
    n.unit = "单位"_cp;
    n.quantity = "工程量"_cp;
    n.formulaQuantity = "算式工程量"_cp;
    n.materials = "材料"_cp;
    // Unlike the project database, where this column is "Mark", the legacy field has a Chinese
    // name.
    n.mark = "标志"_cp;
    n.feeClass = "取费信息"_cp;
    n.basePrice = "基价"_cp;
    n.quotaLabour = "定额人工费"_cp;
    n.quotaMaterial = "定额材料费"_cp;
    n.quotaMachine = "定额机械费"_cp;
    n.labour = "人工费"_cp;
    n.material = "材料费"_cp;
    n.machine = "机械费"_cp;
    n.compositeCharge = "综合费"_cp;
    n.extraCharge = "附加费"_cp;
    n.note = "附注信息"_cp;
    // The legacy resource library has its own fields for code and name, so the general ones above
    // don't serve there.
    n.resourceCode = "材料编号"_cp;
    n.resourceName = "材料名称"_cp;
    n.infoPrice = "信息价"_cp;
    n.threeMaterials = "三材"_cp;
    n.mixCode = "PbVa";
    n.quotaCode = "定额编号"_cp;
    n.quotaName = "定额名称"_cp;
    n.basePrice1 = "基价1"_cp;
    n.labour1 = "人工费1"_cp;
    n.material1 = "材料费1"_cp;
    n.machine1 = "机械费1"_cp;
    n.itemCode = "项目编号"_cp;
    n.itemName = "项目名称"_cp;
    return n;
}

}  // namespace

const ProjectDbNames& ProjectNames() {
    // A local static is initialized once, even when several threads make the first call together.
    static const ProjectDbNames names = MakeProjectNames();
    return names;
}

const LegacyNames& LegacyTableNames() {
    static const LegacyNames names = MakeLegacyNames();
    return names;
}

const RowKinds& Kinds() {
    // The texts are matched to the members by position alone. All members are strings, so a
    // changed order would still compile and silently swap the kinds.
    static const RowKinds kinds{"项"_cp, "描述"_cp, "部"_cp, "定额"_cp};
    return kinds;
}

const ResourceClasses& Classes() {
    // Here too the order must follow the struct's declaration.
    static const ResourceClasses classes{"主材"_cp, "设备"_cp, "机械"_cp, "机材"_cp, "乙供"_cp};
    return classes;
}

}  // namespace p2q
