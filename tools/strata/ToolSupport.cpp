#include "tools/strata/ToolSupport.h"

#include "engine/errors/StrataErrors.h"
#include "engine/table/DateTimeValues.h"
#include "engine/table/TableFileNames.h"
#include "support/CodePage.h"
#include "support/SupportSettings.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <vector>

namespace strata::tool {

namespace {

// The day number of 1 January 1970, where std::chrono's calendar days start.
constexpr std::int32_t DayNumberOf1970 = 719163;

const TCodePage& TableCodePage() {
    static const TCodePage codePage(SupportSettings().AnsiCodePage);
    return codePage;
}

}  // namespace

TTablePath SplitTablePath(const std::string& table) {
    const std::filesystem::path path(table);
    if (path.filename().empty()) throw EUsageError("TABLE '" + table + "' names no table (a path without extension)");
    std::filesystem::path directory = path.parent_path();
    if (directory.empty()) directory = ".";
    std::string resolved = std::filesystem::absolute(directory).lexically_normal().string();
    if (resolved.empty() || resolved.back() != '/') resolved += '/';
    return {resolved, path.filename().string()};
}

std::string TableFilePath(const TTablePath& table, std::string_view extension) {
    return GetTableFilePath(table.Directory, table.Name, extension);
}

TOpenTable::TOpenTable(const std::string& table, TTableAccess access) : TablePath(SplitTablePath(table)) {
    const bool readOnly = access == TTableAccess::ReadShared;
    // Opening a table whose index file is gone makes a new one and rebuilds it; a command
    // that promises not to write refuses such a table instead.
    if (readOnly && std::filesystem::exists(TableFilePath(TablePath, DataFileExtension)) &&
        !std::filesystem::exists(TableFilePath(TablePath, IndexFileExtension)))
        RaiseError(STRATA_OSENOENT, {.Table = TableFilePath(TablePath, IndexFileExtension)});
    DataDirectory = &Session.OpenDataDirectory("strata", TablePath.Directory);
    DataCursor = std::make_unique<TDataCursor>(*DataDirectory);
    DataCursor->SetTableName(TablePath.Name);
    DataCursor->SetReadOnly(readOnly);
    DataCursor->SetExclusive(!readOnly);
    DataCursor->OpenCursor();
}

TOpenTable::~TOpenTable() {
    try {
        Close();
    } catch (...) {
        // Close reports this on the paths that can; here a failure is already on its way.
    }
}

void TOpenTable::Close() {
    if (DataCursor) {
        DataCursor->CloseCursor(false);
        DataCursor.reset();
    }
    Session.FreeDataDirectories();
    DataDirectory = nullptr;
}

std::string AnsiToUtf8(std::string_view bytes) {
    std::vector<UChar> units(bytes.size());
    TableCodePage().ToUnicode(bytes.data(), bytes.size(), units.data());
    std::string utf8;
    utf8.reserve(units.size());
    const auto length = static_cast<std::int32_t>(units.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 character = 0;
        U16_NEXT(units.data(), i, length, character);
        // A lone surrogate has no UTF-8 form.
        if (U_IS_SURROGATE(character)) character = 0xFFFD;
        char encoded[U8_MAX_LENGTH];
        std::int32_t encodedLength = 0;
        U8_APPEND_UNSAFE(encoded, encodedLength, character);
        utf8.append(encoded, static_cast<std::size_t>(encodedLength));
    }
    return utf8;
}

std::optional<std::string> Utf8ToAnsi(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    const auto length = static_cast<std::int32_t>(text.size());
    std::string bytes;
    bytes.reserve(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 character = 0;
        U8_NEXT(text.data(), i, length, character);
        if (character < 0) return std::nullopt;  // not UTF-8
        const std::optional<std::uint8_t> byte = TableCodePage().FromUnicode(character);
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

std::string FormatDayNumber(std::int32_t dayNumber) {
    using namespace std::chrono;
    const year_month_day date{sys_days{days{std::int64_t{dayNumber} - DayNumberOf1970}}};
    // Only the years 1 to 9999 have a YYYY-MM-DD form; other day numbers are damage.
    if (date.year() < year{1} || date.year() > year{9999}) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

namespace {

// HH:MM:SS of milliseconds since midnight; empty when out of the day.
std::string FormatSecondsOfDay(std::int32_t milliseconds) {
    if (milliseconds < 0 || milliseconds >= MillisecondsPerDay) return {};
    const std::int32_t seconds = milliseconds / 1000;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace

std::string FormatTimeOfDay(std::int32_t milliseconds) {
    const std::string seconds = FormatSecondsOfDay(milliseconds);
    if (seconds.empty()) return {};
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", milliseconds % 1000);
    return seconds + fraction;
}

std::string FormatDayCountDateTime(double value) {
    const double days = std::floor(value);
    // A damaged stamp may hold any double: one without a day number has no text.
    if (!std::isfinite(days) || days < -DateTimeDayNumberDelta || days > std::numeric_limits<std::int32_t>::max() / 2)
        return {};
    const int milliseconds = std::min(static_cast<int>(std::lround((value - days) * MillisecondsPerDay)),
                                      MillisecondsPerDay - 1);
    const std::string date = FormatDayNumber(static_cast<std::int32_t>(days) + DateTimeDayNumberDelta);
    return date.empty() ? date : date + ' ' + FormatSecondsOfDay(milliseconds);
}

std::string FormatBcd(std::span<const std::uint8_t> bcd) {
    const int digits = bcd[0];
    const int places = bcd[1] & 0x3F;
    const bool negative = (bcd[1] & 0x80) != 0;
    std::string text;
    for (int i = 0; i < digits && 2 + i / 2 < static_cast<int>(bcd.size()); ++i) {
        const std::uint8_t pair = bcd[2 + i / 2];
        text.push_back(static_cast<char>('0' + (i % 2 == 0 ? pair >> 4 : pair & 0x0F)));
    }
    if (places > 0 && places <= static_cast<int>(text.size())) {
        text.insert(text.size() - places, ".");
        if (text.front() == '.') text.insert(0, "0");
    }
    if (text.empty()) text = "0";
    return negative ? "-" + text : text;
}

std::string TypeKeyword(const TFieldDefinition& field) {
    if (field.DataType == 6 && field.SubType == 29) return "AUTOINC";
    if (field.DataType == 7 && field.SubType == 21) return "MONEY";
    switch (field.DataType) {
    case 1: return "CHAR";
    case 2: return "DATE";
    case 3: return "BLOB";
    case 4: return "BOOLEAN";
    case 5: return "SMALLINT";
    case 6: return "INTEGER";
    case 7: return "FLOAT";
    case 8: return "DECIMAL";
    case 9: return "BYTES";
    case 10: return "TIME";
    case 11: return "TIMESTAMP";
    case 12: return "WORD";
    case 18: return "LARGEINT";
    default: return "TYPE" + std::to_string(field.DataType);  // codes the engine has no keyword for
    }
}

std::string SubTypeName(const TFieldDefinition& field) {
    switch (field.SubType) {
    case 0: return {};
    case 21: return "money";
    case 22: return "memo";
    case 23: return "binary";
    case 24: return "formatted memo";
    case 25: return "OLE object";
    case 26: return "graphic";
    case 27: return "database OLE object";
    case 28: return "typed binary";
    case 29: return "auto-increment";
    case 31: return "fixed characters";
    case 32: return "wide string";
    default: return "subtype " + std::to_string(field.SubType);
    }
}

std::string Base64(std::span<const std::uint8_t> bytes) {
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (count > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
        if (count > 2) group |= bytes[i + 2];
        for (std::size_t digit = 0; digit < 4; ++digit)
            text.push_back(digit <= count ? Alphabet[(group >> (18 - 6 * digit)) & 0x3F] : '=');
    }
    return text;
}

}  // namespace strata::tool
