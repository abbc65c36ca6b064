// libFuzzer target for the Jet 4 reader: opens the bytes as a database, reads the catalog and every
// row of every user table, and renders every value. A p2q::Error is the expected answer to bad
// input; anything else (a crash, a sanitizer report, another exception, a hang) is a fault.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/jet/jet_database.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const p2q::JetDatabase db =
            p2q::JetDatabase::FromBytes(std::string(reinterpret_cast<const char*>(data), size), "fuzz.mdb");
        std::string text;
        for (const std::string& name : db.TableNames()) {
            try {
                db.Table(name);
                db.Scan(name, [&](const p2q::JetRowLocation&, std::span<const p2q::JetValue> row) {
                    for (const p2q::JetValue& value : row) {
                        text.clear();
                        p2q::AppendJetValueText(text, value);
                    }
                });
            } catch (const p2q::Error&) {
                // A damaged table does not stop the others from being read.
            }
        }
    } catch (const p2q::Error&) {
    }
    return 0;
}
