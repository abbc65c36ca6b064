// A second, independent reader for the engine's tests: Debian's pxlib reads a table and prints
// every record, one a line, fields separated by tabs. Built for the tests only (pxlib is GPL and
// never part of the product). pxlib aborts on a .MB whose size is a whole number of 4 KB blocks,
// so it is given a copy of the .MB with one byte appended.
//
// usage: pxlib_dump TABLE.DB [MEMO.MB]
// Values: \N for NULL; texts with \\, \t, \n, \r and \xHH for other control bytes; whole numbers
// in decimal; doubles with 17 significant digits; L as True/False; D yyyy-mm-dd; T hh:mm:ss;
// @ yyyy-mm-dd hh:mm:ss; memos and blobs as their bytes, escaped like texts.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <paradox.h>
}

namespace {

std::string Escaped(const char* bytes, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else out += static_cast<char>(c);
    }
    return out;
}

std::string Date(long days) {
    int y = 0, m = 0, d = 0;
    PX_SdnToGregorian(days + 1721425, &y, &m, &d);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
    return buffer;
}

std::string Time(long ms) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02ld:%02ld:%02ld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
    return buffer;
}

std::string Value(pxdoc_t* doc, const pxfield_t& field, char* data) {
    char* text = nullptr;
    long whole = 0;
    double number = 0;
    short small = 0;
    char byte = 0;
    int mod = 0, size = 0;
    switch (field.px_ftype) {
    case pxfAlpha:
        if (PX_get_data_alpha(doc, data, field.px_flen, &text) <= 0 || !text) return "\\N";
        return Escaped(text, std::char_traits<char>::length(text));
    case pxfShort:
        if (PX_get_data_short(doc, data, field.px_flen, &small) <= 0) return "\\N";
        return std::to_string(small);
    case pxfLong:
    case pxfAutoInc:
        if (PX_get_data_long(doc, data, field.px_flen, &whole) <= 0) return "\\N";
        return std::to_string(whole);
    case pxfDate:
        if (PX_get_data_long(doc, data, field.px_flen, &whole) <= 0) return "\\N";
        return Date(whole);
    case pxfTime:
        if (PX_get_data_long(doc, data, field.px_flen, &whole) <= 0) return "\\N";
        return Time(whole);
    case pxfNumber:
    case pxfCurrency:
    case pxfTimestamp: {
        if (PX_get_data_double(doc, data, field.px_flen, &number) <= 0) return "\\N";
        if (field.px_ftype != pxfTimestamp) {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "%.17g", number);
            return buffer;
        }
        const double days = std::floor(number / 86400000.0);
        return Date(static_cast<long>(days)) + " " + Time(static_cast<long>(number - days * 86400000.0));
    }
    case pxfLogical:
        if (PX_get_data_byte(doc, data, field.px_flen, &byte) <= 0) return "\\N";
        return byte ? "True" : "False";
    case pxfMemoBLOb:
    case pxfBLOb:
    case pxfFmtMemoBLOb:
    case pxfOLE:
    case pxfGraphic: {
        const int got = field.px_ftype == pxfGraphic ? PX_get_data_graphic(doc, data, field.px_flen, &mod, &size, &text)
                                                      : PX_get_data_blob(doc, data, field.px_flen, &mod, &size, &text);
        if (got < 0) return "\\E";
        if (got == 0 || !text) return "\\N";
        std::string out = Escaped(text, static_cast<std::size_t>(size));
        doc->free(doc, text);
        return out;
    }
    default:
        return Escaped(data, static_cast<std::size_t>(field.px_flen));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: pxlib_dump TABLE.DB [MEMO.MB]\n");
        return 2;
    }
    pxdoc_t* doc = PX_new();
    if (PX_open_file(doc, argv[1]) < 0) return 1;
    if (argc == 3 && PX_set_blob_file(doc, argv[2]) < 0) return 1;
    const int fields = PX_get_num_fields(doc);
    pxfield_t* field = PX_get_fields(doc);
    std::vector<char> data(static_cast<std::size_t>(PX_get_recordsize(doc)));
    const int records = PX_get_num_records(doc);
    std::printf("#records %d\n", records);  // pxlib writes its warnings to standard output before this
    for (int r = 0; r < records; ++r) {
        if (!PX_get_record(doc, r, data.data())) return 1;
        std::string line;
        int offset = 0;
        for (int f = 0; f < fields; ++f) {
            if (f) line += '\t';
            line += Value(doc, field[f], data.data() + offset);
            offset += field[f].px_flen;
        }
        std::printf("%s\n", line.c_str());
    }
    PX_close(doc);
    PX_delete(doc);
    return 0;
}
