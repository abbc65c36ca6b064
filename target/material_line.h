#pragma once
// The text forms of a quota's resources that both routes produce: the resource list with price
// variant 1 kept, the ten-field material line, and the unit rules of quotas and items.

#include <string>
#include <string_view>

#include "platform/text/text_list.h"

namespace p2q {

// The fields of one material line, as the resource library returns them (no reformatting); the
// texts are the caller's, and must outlive the composition.
struct MaterialFields {
    std::string_view code;            // 编号
    std::string_view name;            // 名称
    std::string_view unit;            // 单位
    std::string_view basePrice;       // 基价
    std::string_view infoPrice;       // 信息价
    std::string_view amount;          // amount text of the resource list or composition line
    std::string_view threeMaterials;  // 三材
    std::string_view resourceClass;   // class (Mark, overridden, or 机材)
};

// The ten fields level, code, name, unit, base price, information price, amount, 三材, 乙供 and
// class, joined by the material separator (code page 936 0xAA 0xD0); no separator at either end.
std::string ComposeMaterialLine(int level, const MaterialFields& fields);
// The same line appended to `out`.
void AppendMaterialLine(std::string& out, int level, const MaterialFields& fields);

// Whether a resource of `resourceClass` belongs to the second group of material lines (主材, 设备).
bool IsMainMaterialOrEquipment(std::string_view resourceClass);

// Keeps price variant 1 of a quota's resource list: every non-empty line holding "/2" is deleted,
// the first "/1" of every other line is removed; empty lines stay.
void KeepPriceVariant1(TextList& resources);
// The text form of the list `list` (a text) after KeepPriceVariant1.
std::string PriceVariant1Text(std::string_view list);

// The unit up to its first "|" (an empty unit stays empty).
std::string FirstUnitAlternative(std::string_view unit);

// 1, or 10, 100, 1000 or 10000 when `unit` begins with these digits (the longest match wins):
// a quota row's quantity is the summed quantity divided by it.
double UnitFactor(std::string_view unit);

}  // namespace p2q
