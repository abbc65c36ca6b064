// ParadoxTable: new and changed records. Every Post is stored at once: new memo values first, then
// the record's block (and a new block when it splits), then the header; the space of replaced
// memo values is freed only after the record no longer points at it.

#include <chrono>
#include <cstring>
#include <future>
#include <system_error>

#include "platform/error.h"
#include "platform/paradox/px_memo_field.h"
#include "platform/paradox/px_messages.h"
#include "platform/paradox/px_table_impl.h"
#include "platform/paradox/px_value_codec.h"
#include "platform/text/codepage.h"

namespace p2q {

void ParadoxTable::Impl::CheckWritable() const {
    if (Header().Keyed()) {
        throw px::MakeError(ErrorKind::Refused, db_file, "带主键的表不能写入"_cp,
                            "the table is keyed and its primary index (.PX) is not maintained here");
    }
}

void ParadoxTable::Impl::RefuseAssignment(const ParadoxField& field) const {
    if (state == State::Browse) {
        throw px::MakeError(ErrorKind::Refused, db_file, "表不在编辑状态，不能给"_cp + px::FieldWords(field.name) + "赋值"_cp,
                            "call Append, Insert or Edit first");
    }
    throw px::MakeError(ErrorKind::Refused, db_file, px::FieldWords(field.name) + " 是只读字段"_cp,
                        std::string("fields of type ") + ParadoxTypeLetter(field.type) + " are not written");
}

void ParadoxTable::Impl::CheckBrowseMode() {
    if (state == State::Browse) return;
    if (modified) PostPending();
    state = State::Browse;
}

void ParadoxTable::Impl::StartEdit(State new_state, bool append) {
    CheckBrowseMode();
    CheckWritable();
    state = new_state;
    appending = append;
    modified = false;
    const unsigned char* record = CurrentRecord();
    if (new_state == State::Edit && record) {
        buffer.assign(reinterpret_cast<const char*>(record), Header().record_size);
    } else {
        buffer.assign(Header().record_size, '\0');
    }
    // No new memo values yet (the list of the last edit emptied in place: it has a slot a field).
    blob_values.resize(Header().fields.size());
    for (auto& value : blob_values) value.reset();
}

void ParadoxTable::Impl::ApplyMoves(const std::vector<px::RecordMove>& moves) {
    for (const auto& index : indexes) {
        if (!index) continue;
        for (const auto& move : moves) index->Move(move, *data);
    }
}

std::vector<px::BlobRef> ParadoxTable::Impl::StoreBlobs(const unsigned char* old_record) {
    std::vector<px::BlobRef> replaced;
    auto* record = reinterpret_cast<unsigned char*>(buffer.data());
    for (std::size_t i = 0; i < blob_values.size(); ++i) {
        if (!blob_values[i]) continue;
        const ParadoxField& field = Header().fields[i];
        const std::size_t offset = Header().offsets[i];
        if (old_record) {
            const px::BlobRef old = px::BlobRefOf(field, old_record + offset);
            if (old.pointer != 0) replaced.push_back(old);
        }
        px::WriteBlob(field, *blob_values[i], *memo, record + offset);
    }
    if (memo) memo->Commit();
    return replaced;
}

void ParadoxTable::Impl::PostNew() {
    auto* record = reinterpret_cast<unsigned char*>(buffer.data());
    for (std::size_t i = 0; i < Header().fields.size(); ++i) {
        if (Header().fields[i].type != ParadoxType::AutoInc || !px::IsNullBytes(record + Header().offsets[i], 4)) continue;
        px::EncodeLong(static_cast<std::int32_t>(data->TakeAutoIncrement()), record + Header().offsets[i]);
    }
    StoreBlobs(nullptr);
    std::vector<px::RecordMove> moves;
    const bool at_end = appending || eof || !HasRecord();
    const std::size_t number = at_end ? data->RecordCount() + 1 : CountRecNo();
    const px::RecordRef placed = at_end ? data->Append(record, moves) : data->Insert(at, record, moves);
    data->Commit();
    ApplyMoves(moves);
    for (const auto& index : indexes) {
        if (index) index->Add(index->KeyOf(data->Record(placed)), placed);
    }
    at = placed;
    recno = number;
    eof = false;
}

void ParadoxTable::Impl::PostChanged() {
    const unsigned char* old_record = data->Record(at);
    std::vector<std::string> old_keys(indexes.size());
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (indexes[i]) old_keys[i] = indexes[i]->KeyOf(old_record);
    }
    const std::vector<px::BlobRef> replaced = StoreBlobs(old_record);
    data->Replace(at, reinterpret_cast<const unsigned char*>(buffer.data()));
    data->Commit();
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (!indexes[i]) continue;
        const std::string_view key = indexes[i]->KeyOf(data->Record(at));
        if (key == old_keys[i]) continue;
        indexes[i]->Remove(old_keys[i], at);
        indexes[i]->Add(key, at);
    }
    for (const px::BlobRef& old : replaced) {
        try {
            memo->Release(old.pointer, old.length, [this] { return db_file; });
        } catch (const Error& error) {
            // A damaged old value is left where it is: no record points at it any more.
            if (error.kind() != ErrorKind::Format) throw;
        }
    }
    if (memo) memo->Commit();
}

void ParadoxTable::Append() { impl_->StartEdit(Impl::State::Insert, true); }

void ParadoxTable::Insert() {
    Impl& t = *impl_;
    t.StartEdit(Impl::State::Insert, !t.HasRecord() || t.eof);
}

void ParadoxTable::Edit() {
    Impl& t = *impl_;
    if (t.state != Impl::State::Browse) return;
    if (!t.HasRecord()) {
        Insert();
        return;
    }
    t.StartEdit(Impl::State::Edit, false);
}

void ParadoxTable::Impl::PostPending() {
    try {
        if (state == State::Insert) PostNew(); else PostChanged();
    } catch (const Error& error) {
        if (error.kind() == ErrorKind::Io) {
            // What reached the disk is what counts: read it again, so that memory matches it.
            Load();
        }
        throw;
    }
    state = State::Browse;
}

void ParadoxTable::Post() {
    if (impl_->state != Impl::State::Browse) impl_->PostPending();
}

void ParadoxTable::Cancel() {
    impl_->state = Impl::State::Browse;
    impl_->buffer.clear();
}

bool ParadoxTable::Editing() const { return impl_->state != Impl::State::Browse; }

void ParadoxTable::HoldWrites() {
    Impl& t = *impl_;
    t.CheckBrowseMode();
    t.held = true;
    t.data->HoldWrites();
    if (t.memo) t.memo->HoldWrites();
}

void ParadoxTable::Save(const std::function<void()>& turn) {
    Impl& t = *impl_;
    if (!t.held) return;
    t.CheckBrowseMode();
    if (!t.memo) {
        t.data->SaveWhole(turn);
        return;
    }
    // The data file's copy is written on a second thread while the memo file's is written here
    // (a large table's two files take about as long each). Both are complete before either takes
    // its file's place, the memo file first: a failure of either copy or of the memo file's rename,
    // or what `turn` throws, puts neither in place and leaves no copy. (Only a failed rename of the
    // data file, after the memo file's, leaves the new memo file beside the old data file, as a
    // failed write of the data file did before the copies were written together.)
    px::DataFile& data = *t.data;
    const auto writeData = [&data] { return data.WriteWhole(); };
    std::future<px::NewFile> dataWritten;
    try {
        dataWritten = std::async(std::launch::async, writeData);
    } catch (const std::system_error&) {
        dataWritten = std::async(std::launch::deferred, writeData);  // no thread to be had: written when awaited
    }
    px::NewFile memoWritten;
    try {
        memoWritten = t.memo->WriteWhole(turn);
        if (turn) turn();
        while (dataWritten.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) {
            if (turn) turn();
        }
    } catch (...) {
        // A copy being written goes with the future once written; one not begun is never written.
        if (dataWritten.wait_for(std::chrono::seconds(0)) != std::future_status::deferred) dataWritten.wait();
        throw;
    }
    px::NewFile dataFile = dataWritten.get();
    t.memo->PutInPlace(memoWritten);
    t.data->PutInPlace(dataFile);
}

void ParadoxTable::SetText(std::string_view field_name, std::string_view text) {
    impl_->SetText(impl_->FieldIndex(field_name), text);
}

void ParadoxTable::SetText(int field, std::string_view text) { impl_->SetText(field, text); }

void ParadoxTable::Impl::SetText(int index, std::string_view text) {
    const ParadoxField& field = Field(index);
    CheckAssignable(field);
    const auto slot = static_cast<std::size_t>(index);
    if (IsParadoxBlobType(field.type)) {
        blob_values[slot] = std::string(text);
    } else {
        std::string why;
        auto* bytes = reinterpret_cast<unsigned char*>(buffer.data()) + Header().offsets[slot];
        if (!px::EncodeFieldText(field, text, double_byte, bytes, why)) {
            throw px::MakeError(ErrorKind::Invalid, db_file,
                                px::FieldWords(field.name) + " 不能接受文本 \""_cp + std::string(text) + "\"", why);
        }
    }
    modified = true;
}


void ParadoxTable::SetFrom(int field, const ParadoxTable& source, int source_field) {
    Impl& t = *impl_;
    const Impl& s = *source.impl_;
    const ParadoxField& to = t.Field(field);
    const ParadoxField& from = s.Field(source_field);
    if (to.type != from.type || to.size != from.size || IsParadoxBlobType(to.type)) {
        t.SetText(field, source.Text(source_field));
        return;
    }
    t.CheckAssignable(to);
    // The same type and size: the stored bytes themselves, so that no value is rounded on the way.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(t.buffer.data()) + t.Header().offsets[static_cast<std::size_t>(field)];
    const unsigned char* record = s.ShownRecord();
    if (record) {
        std::memcpy(bytes, record + s.Header().offsets[static_cast<std::size_t>(source_field)], to.size);
    } else {
        std::memset(bytes, 0, to.size);
    }
    t.modified = true;
}

namespace {

void RefuseBlobBytes(const std::string& file, const ParadoxField& field) {
    if (IsParadoxBlobType(field.type)) {
        throw px::MakeError(ErrorKind::Refused, file, px::FieldWords(field.name) + " 是备注字段"_cp,
                            "a memo or blob field has no stored bytes of its own");
    }
}

}  // namespace

std::string ParadoxTable::StoredBytes(int field) const {
    const Impl& t = *impl_;
    const ParadoxField& f = t.Field(field);
    RefuseBlobBytes(t.db_file, f);
    const unsigned char* record = t.ShownRecord();
    if (!record) return std::string(f.size, '\0');
    return std::string(reinterpret_cast<const char*>(record) + t.Header().offsets[static_cast<std::size_t>(field)], f.size);
}

void ParadoxTable::SetStoredBytes(int field, std::string_view bytes) {
    Impl& t = *impl_;
    const ParadoxField& f = t.Field(field);
    RefuseBlobBytes(t.db_file, f);
    t.CheckAssignable(f);
    if (bytes.size() != f.size) {
        throw px::MakeError(ErrorKind::Invalid, t.db_file, px::FieldWords(f.name) + " 的存储长度不符"_cp,
                            "stored bytes of another size");
    }
    std::memcpy(t.buffer.data() + t.Header().offsets[static_cast<std::size_t>(field)], bytes.data(), bytes.size());
    t.modified = true;
}

bool ParadoxTable::StoredBytesFor(const ParadoxField& field, std::uint16_t codePage, std::string_view text,
                                  std::string& bytes) {
    if (IsParadoxBlobType(field.type) || !px::IsWritableType(field.type)) return false;
    std::string encoded(field.size, '\0');
    std::string why;
    if (!px::EncodeFieldText(field, text, px::IsDoubleByte(codePage), reinterpret_cast<unsigned char*>(encoded.data()),
                             why)) {
        return false;
    }
    bytes = std::move(encoded);
    return true;
}

bool ParadoxTable::StoredBytesThroughText(const ParadoxField& from, std::string_view stored, const ParadoxField& to,
                                          std::uint16_t codePage, std::string& bytes) {
    const bool number = from.type == ParadoxType::Number || from.type == ParadoxType::Currency;
    if (number && from.type == to.type && stored.size() == 8 && from.size == 8 && to.size == 8 &&
        px::NumberKeepsThroughText(reinterpret_cast<const unsigned char*>(stored.data()))) {
        bytes.assign(stored);
        return true;
    }
    std::string text;
    return TextOfStored(from, stored, text) && StoredBytesFor(to, codePage, text, bytes);
}

bool ParadoxTable::TextOfStored(const ParadoxField& field, std::string_view stored, std::string& text) {
    if (IsParadoxBlobType(field.type) || stored.size() != field.size) return false;
    text.clear();
    px::AppendFieldText(text, field, reinterpret_cast<const unsigned char*>(stored.data()));
    return true;
}

}  // namespace p2q
