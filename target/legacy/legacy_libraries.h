#pragma once
// The rule set's three library tables in the rule library folder, open for one legacy import:
// 定额库 (TableDek), 资源库 (TableClk) and 项目库 (TableXmk). The imports locate quotas and items in
// them, the material lines and the mix replacements locate resources.
//
// The resources that the material lines read are kept once read (the library does not change
// while an import runs, and a quota list names the same resources again and again); the mix
// replacements locate in the table itself, since they move its cursor as the route expects. For
// the same reason the material lines of a resource list are composed once: a quota that comes
// again gets the lines composed for it before.

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/paradox/px_table.h"
#include "target/legacy/lines_alongside.h"
#include "target/material_lines.h"

namespace p2q {

class LegacyLibraries : public ResourceLibrary {
public:
    // Opens 定额库, 资源库 and 项目库 of `ruleLibraryFolder`, in this order. Throws Error naming the
    // file that cannot be opened.
    // `turn`, when given, is called between the tables (each is read whole).
    explicit LegacyLibraries(std::string_view ruleLibraryFolder, const std::function<void()>& turn = {});

    ParadoxTable& Quotas() { return quotas_; }        // TableDek
    ParadoxTable& Resources() { return resources_; }  // TableClk
    ParadoxTable& Items() { return items_; }          // TableXmk

    // ResourceLibrary: the 资源库 record whose 材料编号 is exactly `code`, read whole (材料编号,
    // 材料名称, 单位, 基价, 信息价, 三材, 材料, 标志); a missing resource or component is left out.
    // Throws Error when 资源库 lacks one of these fields.
    const ResourceRecord* Find(const std::string& code) override;
    bool PassOverMissingResource() override { return true; }
    bool PassOverMissingComponent() override { return true; }
    ComponentLines* KeptComponentLines() override { return &componentLines_; }

    // Reads every record of 资源库 at once, in table order (the first of a code is the one Find
    // finds), for an import that is to look up most of them: Find then looks in the table no more.
    // Throws like Find; the records read so far are kept then.
    void KeepAllResources();
    bool AllResourcesKept() const { return allKept_; }
    // The kept resource of `code` (null when none is kept), without ever reading the table: once
    // every resource is kept, a second thread may ask this while the import uses the library.
    const ResourceRecord* FindKept(std::string_view code) const { return found_.Find(code); }
    // Builds the indexes of the fields the imports locate by (定额编号, 材料编号 and PbVa, 项目编号)
    // that the tables have: each table's first search builds its index otherwise, in the middle of
    // the import. Moves the cursors.
    void IndexLookups();

    // The text of the material lines of `resources` with `replacements` at `level` (the lines of
    // ComposeMaterialLines with this library, each followed by CR LF), composed at their first use,
    // or taken from `ComposeAlongside`'s lines when they are among them.
    const std::string& MaterialLines(const TextList& resources, const TextList& replacements, int level);
    // Lines composed by a second thread meanwhile (level 1, no replacements); null: none.
    void ComposeAlongside(LinesAlongside* lines) { alongside_ = lines; }
    // How many lists have their lines composed and kept.
    std::size_t ComposedCount() const { return composed_.size(); }

    // Lets go of what was read from the tables (read again when asked for), then calls `turn`. The
    // records and lines of a large import are freed on a thread of their own (afterwards.h):
    // freeing them here held the window and the end of the run for milliseconds.
    void LetGo(const std::function<void()>& turn);

private:
    ParadoxTable quotas_;
    ParadoxTable resources_;
    ParadoxTable items_;
    // The fields of a resource record, in the order of ResourceRecord.
    std::array<int, 8> ResourceFields() const;
    // The record on which 资源库 stands, its code (read already) given.
    ResourceRecord ReadResource(const std::array<int, 8>& fields, std::string code) const;

    // The resources read so far, found by their exact code: the records in the order read, and an
    // open-addressing table of them by the code's hash. A look-up touches the table's slot and the
    // record it wants, where a map of nodes walks three places in memory, and composing the lines
    // of a large import looks resources up a hundred thousand times.
    class KeptResources {
    public:
        const ResourceRecord* Find(std::string_view code) const;
        // `record`, whose code is not kept yet.
        const ResourceRecord& Add(ResourceRecord record);
        void Reserve(std::size_t count);

    private:
        struct Slot {
            std::size_t hash = 0;
            const ResourceRecord* record = nullptr;
        };
        void Place(const Slot& slot);
        std::deque<ResourceRecord> records_;
        std::vector<Slot> slots_;  // a power of two of them, at most half taken
    };

    KeptResources found_;
    bool allKept_ = false;  // found_ holds every code of 资源库
    std::unordered_map<std::string, std::string> composed_;  // by the lists and the level
    LinesAlongside* alongside_ = nullptr;
    ComponentLines componentLines_;
};

}  // namespace p2q
