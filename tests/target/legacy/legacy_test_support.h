#pragma once
// Helpers of the legacy route's tests: Paradox tables made from readable definitions and read back
// as readable rows, a small rule library, and recorders of the face's seams. Test texts are UTF-8;
// they become system texts (code page 936) here.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "tests/support/test_support.h"

namespace p2q::test {

// A table to make: fields as "name:TYPE" or "name:TYPE:SIZE" (as the sample sources write them),
// rows of values ("" is NULL; "\n" in a value becomes CR LF).
struct TableContents {
    std::vector<std::string> fields;
    std::vector<std::vector<std::string>> rows;
};

// The system path (code page 936) of a native path.
std::string Sys(const std::filesystem::path& path);
std::string Cp(const std::string& utf8);

void MakeTable(const std::filesystem::path& folder, const std::string& table, const TableContents& contents);

// Every record of `table` in table order, the named fields' texts joined by "|" (NULL as "∅", the
// material separator as "¦", CR LF as "⏎").
std::vector<std::string> ReadTable(const std::filesystem::path& folder, const std::string& table,
                                   const std::vector<std::string>& fields);

// A rule library folder for rule set 建筑2005.
struct LegacyLibraryContents {
    TableContents quotas, resources, items, billTemplate;
    std::string setupIni;  // UTF-8 text, stored as code page 936 with CR LF
    std::string mixIni;
};
// The fields of the sample's project template 001清单, every field the route writes.
std::vector<std::string> BillTemplateFields();
// A small library: a few resources of every class with mixes "P…" and "88…", quotas of the
// chapters the divisions name, items, the template, Setup.ini with the measures headings.
LegacyLibraryContents SmallLibrary();
void MakeLegacyLibrary(const std::filesystem::path& folder, const LegacyLibraryContents& contents);

// Records what a route shows (UTF-8) and how often it lets window messages through.
class RecordingUi : public MessageSink, public ProgressSink, public MessagePump {
public:
    void InformationBox(const std::string& text, const std::string& caption) override;
    void PlainMessage(const std::string& text) override;
    void ErrorMessage(const std::string& text) override;
    void ShowProgress(const std::string& caption, const std::string& label, int base, int maximum, int position,
                      int mode) override;
    void ProcessMessages() override { ++pumps; }
    Ui ui() { return Ui{*this, *this, *this}; }

    std::vector<std::string> messages;  // "caption: text" for boxes, the text for the others
    std::vector<std::string> progress;  // "open max", "step pos", "close"
    long pumps = 0;
};

}  // namespace p2q::test
