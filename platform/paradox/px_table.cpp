// ParadoxTable: opening, the cursor, finding records and reading fields.

#include "platform/paradox/px_table.h"

#include <cstring>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/paradox/px_file.h"
#include "platform/paradox/px_memo_field.h"
#include "platform/paradox/px_messages.h"
#include "platform/paradox/px_table_impl.h"
#include "platform/paradox/px_table_paths.h"
#include "platform/paradox/px_value_codec.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"

namespace p2q {
namespace {

bool HasBlobFields(const px::TableHeader& header) {
    for (const auto& field : header.fields) {
        if (IsParadoxBlobType(field.type)) return true;
    }
    return false;
}

// The key that a record whose field shows `text` has in the field's index; false when no record
// can show that text.
bool SearchKey(ParadoxField field, std::string_view text, bool double_byte, std::string& key) {
    // Must give the same bytes as the index's own keys, which end at the first NUL. A text longer
    // than the field cannot be stored in it.
    if (field.type == ParadoxType::Alpha) {
        if (text.size() > field.size) return false;
        key.assign(text.substr(0, text.find('\0')));
        return true;
    }
    key.assign(field.size, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(key.data());
    // The parameter is a copy, so this changes only how the key is encoded: an AutoInc value is
    // searched as a Long.
    if (field.type == ParadoxType::AutoInc) field = ParadoxField{field.name, ParadoxType::Long, field.size};
    if (px::IsWritableType(field.type)) {
        std::string why;
        return px::EncodeFieldText(field, text, double_byte, bytes, why);
    }
    // Types kept as bytes: the text must be those bytes.
    if (text.size() > field.size) return false;
    // A shorter text keeps zero bytes behind it: AB in a field of 4 gives 41 42 00 00.
    std::memcpy(bytes, text.data(), text.size());
    return true;
}

}  // namespace

// Reads both files anew and drops what was derived from the former ones: indexes hold places in
// the old data, and the name caches hold field numbers of the old header. MoveFirst comes last, as
// it needs the loaded data.
void ParadoxTable::Impl::Load() {
    data = std::make_unique<px::DataFile>(NativePath(db_file), db_file, px::ReadWholeFile(NativePath(db_file), db_file));
    memo.reset();
    if (FileExists(mb_file)) {
        mb_file = ResolvePath(mb_file);
        memo = std::make_unique<px::MemoFile>(NativePath(mb_file), mb_file, px::ReadWholeFile(NativePath(mb_file), mb_file));
    } else if (HasBlobFields(Header())) {
        throw px::MakeError(ErrorKind::Format, db_file, "缺少备注文件 "_cp + mb_file,
                            "the table has memo fields but its .MB file is missing");
    }
    double_byte = px::IsDoubleByte(Header().code_page);
    // The data and memo objects are new ones, so a hold set earlier has to be set on them again.
    if (held) {
        data->HoldWrites();
        if (memo) memo->HoldWrites();
    }
    indexes.clear();
    // One empty place for each field; Locate builds an index at the first search of its field.
    indexes.resize(Header().fields.size());
    found_fields.clear();
    recent_fields = {};
    state = State::Browse;
    MoveFirst();
}

// Looks in two caches before searching the header: a small one by the address of the name's
// characters, then one by the name. Names not found are cached as well, with their negative index.
// The caches change although the method is const, so two threads must not call it on one table at
// the same time.
int ParadoxTable::Impl::FindIndex(std::string_view name) const {
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name.data()));
    // Multiplying spreads the address bits and the shift keeps the top 6, which gives a place from
    // 0 to 63.
    RecentField& recent = recent_fields[(address * 0x9E3779B97F4A7C15ULL) >> 58];
    // The same address can hold another name later, such as in a reused buffer, so the text is
    // compared too.
    if (recent.at == name.data() && recent.name == name) return recent.index;
    int index;
    if (const auto found = found_fields.find(name); found != found_fields.end()) {
        index = found->second;
    } else {
        index = FindParadoxField(Header().fields, name);
        found_fields.emplace(name, index);
    }
    recent.at = name.data();
    recent.name.assign(name);
    recent.index = index;
    return index;
}

int ParadoxTable::Impl::FieldIndex(std::string_view name) const {
    const int index = FindIndex(name);
    if (index < 0) throw px::MakeError(ErrorKind::NotFound, db_file, "表中没有"_cp + px::FieldWords(name), "no such field");
    return index;
}

void ParadoxTable::Impl::NoField(int index) const {
    throw px::MakeError(ErrorKind::NotFound, db_file, "表中没有第 "_cp + std::to_string(index + 1) + " 个字段"_cp,
                        "no such field");
}

// Counting the record number may walk the block chain, which is why Text passes this to ReadBlob
// as a function to call on failure.
std::string ParadoxTable::Impl::Where(int field) const {
    std::string where = px::FieldWords(Field(field).name);
    if (state == State::Browse || state == State::Edit) where += ", " + px::RecordWords(CountRecNo());
    return where;
}

// A recno of 0 means not counted yet. The count then adds up the blocks before the cursor's: with
// 10 and 7 records before it, slot 2 is record 10 + 7 + 2 + 1 = 20.
std::size_t ParadoxTable::Impl::CountRecNo() const {
    if (!HasRecord()) return 0;
    if (recno) return recno;
    std::size_t before = 0;
    for (std::size_t i = 0; i < data->ChainLength() && data->ChainBlock(i) != at.block; ++i) {
        before += data->RecordsIn(data->ChainBlock(i));
    }
    return before + at.slot + 1;
}

// Starts from the state of an empty table and leaves it so when no block has a record; empty
// blocks at the front are passed over.
void ParadoxTable::Impl::MoveFirst() {
    eof = true;
    recno = 0;
    at = {};
    for (std::size_t i = 0; i < data->ChainLength(); ++i) {
        const std::uint16_t block = data->ChainBlock(i);
        if (data->RecordsIn(block) == 0) continue;
        at = {block, 0};
        recno = 1;
        eof = false;
        return;
    }
}

ParadoxTable::ParadoxTable(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ParadoxTable::ParadoxTable(ParadoxTable&&) noexcept = default;
ParadoxTable& ParadoxTable::operator=(ParadoxTable&&) noexcept = default;
ParadoxTable::~ParadoxTable() = default;

ParadoxTable ParadoxTable::Open(std::string_view folder, std::string_view table) {
    auto impl = std::make_unique<Impl>();
    impl->db_file = px::TableFilePath(folder, table, ".DB");
    impl->mb_file = px::TableFilePath(folder, table, ".MB");
    if (!FileExists(impl->db_file)) {
        throw px::MakeError(ErrorKind::NotFound, impl->db_file, "找不到表文件"_cp, "no such table");
    }
    impl->Load();
    return ParadoxTable(std::move(impl));
}

const std::string& ParadoxTable::FileName() const { return impl_->db_file; }
const std::vector<ParadoxField>& ParadoxTable::Fields() const { return impl_->Header().fields; }
ParadoxTableOptions ParadoxTable::Options() const { return impl_->Header().Options(); }
bool ParadoxTable::Keyed() const { return impl_->Header().Keyed(); }

int ParadoxTable::FindField(std::string_view name) const { return impl_->FindIndex(name); }

void ParadoxTable::First() {
    impl_->CheckBrowseMode();
    impl_->MoveFirst();
}

void ParadoxTable::Next() {
    Impl& t = *impl_;
    t.CheckBrowseMode();
    if (!t.HasRecord() || t.eof) {
        t.eof = true;
        return;
    }
    if (t.at.slot + 1u < t.data->RecordsIn(t.at.block)) {
        ++t.at.slot;
    } else {
        // Block number 0 ends the chain, and blocks without records are skipped.
        std::uint16_t block = t.data->NextBlock(t.at.block);
        while (block != 0 && t.data->RecordsIn(block) == 0) block = t.data->NextBlock(block);
        if (block == 0) {
            t.eof = true;  // the cursor stays on the last record
            return;
        }
        t.at = {block, 0};
    }
    // An unknown number stays 0 and is not counted up; after Locate, RecNo counts it on demand.
    if (t.recno) ++t.recno;
}

bool ParadoxTable::Eof() const { return impl_->eof; }
std::size_t ParadoxTable::RecNo() const {
    impl_->recno = impl_->CountRecNo();
    return impl_->recno;
}
std::size_t ParadoxTable::RecordCount() const { return impl_->data->RecordCount(); }

// Returns false without moving the cursor when no record matches, also when the text could not
// stand in the field at all.
bool ParadoxTable::Locate(std::string_view field_name, std::string_view text) {
    Impl& t = *impl_;
    t.CheckBrowseMode();
    const int index = t.FieldIndex(field_name);
    const ParadoxField& field = t.Field(index);
    if (IsParadoxBlobType(field.type)) {
        throw px::MakeError(ErrorKind::Refused, t.db_file, "不能按备注字段定位"_cp + ": " + px::FieldWords(field.name),
                            "memo and blob fields cannot be searched");
    }
    std::string key;
    if (!SearchKey(field, text, t.double_byte, key)) return false;
    auto& slot = t.indexes[static_cast<std::size_t>(index)];
    if (!slot) slot = std::make_unique<px::LocateIndex>(*t.data, static_cast<std::size_t>(index));
    const auto found = slot->First(key, *t.data);
    if (!found) return false;
    t.at = *found;
    // The index gives a place, not a number, so the number is left to be counted when asked for.
    t.recno = 0;
    t.eof = false;
    return true;
}

std::string ParadoxTable::Text(std::string_view field_name) const { return Text(impl_->FieldIndex(field_name)); }

bool ParadoxTable::IsNull(std::string_view field_name) const { return IsNull(impl_->FieldIndex(field_name)); }

std::string ParadoxTable::Text(int index) const {
    const Impl& t = *impl_;
    const ParadoxField& field = t.Field(index);
    std::string text;
    // Outside Browse a new memo value waits in blob_values and is not yet in the record's bytes;
    // without one the record's stored value is shown.
    if (IsParadoxBlobType(field.type) && t.state != Impl::State::Browse) {
        const auto& pending = t.blob_values[static_cast<std::size_t>(index)];
        if (pending) return *pending;
    }
    const unsigned char* record = t.ShownRecord();
    if (!record) return text;
    const unsigned char* bytes = record + t.Header().offsets[static_cast<std::size_t>(index)];
    if (!IsParadoxBlobType(field.type)) {
        px::AppendFieldText(text, field, bytes);
    } else if (!px::IsNullBytes(bytes, field.size)) {
        text = px::ReadBlob(field, bytes, t.memo.get(), t.db_file, [&t, index] { return t.Where(index); });
    }
    return text;
}

bool ParadoxTable::IsNull(int index) const {
    const Impl& t = *impl_;
    const ParadoxField& field = t.Field(index);
    if (IsParadoxBlobType(field.type) && t.state != Impl::State::Browse) {
        const auto& pending = t.blob_values[static_cast<std::size_t>(index)];
        // An empty value counts as NULL, in line with WriteBlob, which stores it as zero bytes.
        if (pending) return pending->empty();
    }
    const unsigned char* record = t.ShownRecord();
    // With no record to show, the field counts as NULL.
    return !record || px::IsNullBytes(record + t.Header().offsets[static_cast<std::size_t>(index)], field.size);
}

}  // namespace p2q
