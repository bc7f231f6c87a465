/*
 * Implements what the strata commands share: turning a TABLE argument into an absolute directory
 * and a name, opening a table through a private engine session, appending records inside one
 * transaction, creating new table files, and turning stored day numbers, milliseconds, date-time
 * doubles and packed BCD into text. The type keyword and subtype name tables map engine codes to
 * the names the tool shows and back to the codes a schema names. Base64 converts BLOB bytes to and
 * from text. TOpenTable builds its session, directory and cursor in its constructor; Close tears
 * them down in that order and can run more than once, and the destructor calls it and swallows its
 * errors.
 */
#include "tools/strata/ToolSupport.h"

#include "engine/cursor/CreateTable.h"
#include "engine/format/DateTimeValues.h"
#include "engine/format/FieldSubTypes.h"
#include "engine/format/FieldTypeTraits.h"
#include "engine/format/TableFileNames.h"
#include "support/EngineText.h"
#include "support/FieldTypes.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace strata::tool {

namespace {

// The day number of 1 January 1970, where std::chrono's calendar days start.
constexpr std::int32_t DayNumberOf1970 = 719163;

}  // namespace

// For "BASE/base" the directory becomes the absolute, normalized "BASE" plus '/', and the name
// becomes "base". A path ending in '/' has an empty filename and is refused.
TTablePath SplitTablePath(const std::string& table) {
    const std::filesystem::path path(table);
    if (path.filename().empty()) throw EUsageError("TABLE '" + table + "' names no table (a path without extension)");
    std::filesystem::path directory = path.parent_path();
    // A bare name such as "base" resolves against the current directory.
    if (directory.empty()) directory = ".";
    std::string resolved = std::filesystem::absolute(directory).lexically_normal().string();
    // lexically_normal can already leave a trailing '/' (a final "." becomes an empty last
    // element), so the delimiter is added only when it is missing.
    if (resolved.empty() || resolved.back() != '/') resolved += '/';
    return {resolved, path.filename().string()};
}

std::string TableFilePath(const TTablePath& table, std::string_view extension) {
    return GetTableFilePath(table.Directory, table.Name, extension);
}

TOpenTable::TOpenTable(const std::string& table, TTableAccess access, const TPasswordSource& password)
    : TablePath(SplitTablePath(table)) {
    // Only ReadShared opens read-only and shared; every other access opens writable and exclusive.
    const bool readOnly = access == TTableAccess::ReadShared;
    // Opening a table whose index file is gone makes a new one and rebuilds it; a command
    // that promises not to write refuses such a table instead.
    if (readOnly && std::filesystem::exists(TableFilePath(TablePath, DataFileExtension)) &&
        !std::filesystem::exists(TableFilePath(TablePath, IndexFileExtension)))
        RaiseError(STRATA_OSENOENT, {.Table = TableFilePath(TablePath, IndexFileExtension)});
    // The directory belongs to Session; Close clears this pointer once the session frees it.
    DataDirectory = &Session.OpenDataDirectory("strata", TablePath.Directory);
    DataCursor = std::make_unique<TDataCursor>(*DataDirectory);
    DataCursor->SetTableName(TablePath.Name);
    DataCursor->SetReadOnly(readOnly);
    DataCursor->SetExclusive(!readOnly);
    // The password source is captured by reference, so it must outlive the cursor. Each cursor
    // gets its own `asked` flag, so the source is read at most once. A second request means the
    // given password failed, and answering false ends the open instead of asking again. An empty
    // or absent answer counts as no password.
    DataCursor->SetPasswordCallback([&password, asked = false](TDataSession& session, const std::string& name) mutable {
        if (asked) return false;  // the one password given is not the table's
        asked = true;
        const std::optional<std::string> given = password.Read(name, false);
        if (given && !given->empty()) session.AddPassword(*given);
        return given.has_value() && !given->empty();
    });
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
        // The cursor is closed before the directories are freed, because it was made on one of
        // them. Resetting it makes a second Close skip this step.
        DataCursor->CloseCursor(false);
        DataCursor.reset();
    }
    Session.FreeDataDirectories();
    DataDirectory = nullptr;
}

std::int64_t AppendInOneTransaction(TOpenTable& table, const std::function<bool(std::span<std::uint8_t>)>& next) {
    TDataCursor& cursor = table.Cursor();
    TDataDirectory& directory = table.Directory();
    // This one buffer is reused for every record and is not cleared between calls, so `next` sees
    // the previous record's bytes.
    std::vector<std::uint8_t> record(cursor.GetRecordSize());
    std::int64_t added = 0;
    directory.StartTransaction();
    try {
        while (next(record)) {
            cursor.AppendRecord(record, false);
            ++added;
        }
        // Three true answers and then a false give added = 3. Only the commit makes them stay.
        directory.CommitTransaction(true, true);
    } catch (...) {
        // Frees the BLOB buffers that PutBlobField opened for a record that was never appended.
        // This runs before the rollback, and the exception is then raised again, so the count is
        // lost.
        cursor.FreeAllBlobs(true);
        directory.RollbackTransaction();
        throw;
    }
    return added;
}

void CreateTableFiles(const TTablePath& path, TTableDefinition definition) {
    // Uses a session of its own, separate from any TOpenTable.
    TDataSession session(false);
    {
        TDataCursor cursor(session.OpenDataDirectory("strata", path.Directory));
        cursor.SetTableName(path.Name);
        cursor.SetExclusive(true);
        // The inner scope destroys the cursor before the directories it uses are freed.
        CreateTable(cursor, std::move(definition), false);
    }
    session.FreeDataDirectories();
}

std::string FormatDayNumber(std::int32_t dayNumber) {
    using namespace std::chrono;
    // The day number is widened to 64 bits before the offset is subtracted, so INT32_MIN cannot
    // overflow. For example, 719163 gives 1970-01-01 and 1 gives 0001-01-01.
    const year_month_day date{sys_days{days{std::int64_t{dayNumber} - DayNumberOf1970}}};
    // Only the years 1 to 9999 have a YYYY-MM-DD form; other day numbers are damage.
    if (date.year() < year{1} || date.year() > year{9999}) return {};
    // Sixteen bytes hold the ten characters of "9999-12-31" plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

namespace {

// HH:MM:SS of milliseconds since midnight; empty when out of the day.
std::string FormatSecondsOfDay(std::int32_t milliseconds) {
    // Negative values and values of a whole day or more give an empty text, never a wrapped time.
    // For example, 45296789 gives 45296 seconds, which is 12:34:56.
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
    // Runs only for in-range values, so the remainder is never negative. For example, 45296789
    // becomes "12:34:56.789".
    std::snprintf(fraction, sizeof fraction, ".%03d", milliseconds % 1000);
    return seconds + fraction;
}

std::string FormatDayCountDateTime(double value) {
    // Floor separates the day from the time for negative values too: -1.25 gives day -2 and a
    // fraction of 0.75.
    const double days = std::floor(value);
    // A damaged stamp may hold any double: one without a day number has no text.
    if (!std::isfinite(days) || days < -DateTimeDayNumberDelta || days > std::numeric_limits<std::int32_t>::max() / 2)
        return {};
    // A fraction just below 1 can round up to a whole day, so the result is clamped to the last
    // millisecond instead of rolling into the next date.
    const int milliseconds = std::min(static_cast<int>(std::lround((value - days) * MillisecondsPerDay)),
                                      MillisecondsPerDay - 1);
    // The bounds checked above keep this cast and the addition of DateTimeDayNumberDelta within
    // int32 and the sum non-negative.
    const std::string date = FormatDayNumber(static_cast<std::int32_t>(days) + DateTimeDayNumberDelta);
    return date.empty() ? date : date + ' ' + FormatSecondsOfDay(milliseconds);
}

// Byte 0 holds the digit count. Byte 1 holds the decimal places in its low six bits and the sign
// in its top bit. Digits follow two per byte, high nibble first. The span must have at least two
// bytes, because those are read unchecked.
std::string FormatBcd(std::span<const std::uint8_t> bcd) {
    const int digits = bcd[0];
    const int places = bcd[1] & 0x3F;
    const bool negative = (bcd[1] & 0x80) != 0;
    std::string text;
    // A digit count larger than the stored bytes stops at the end of the span.
    for (int i = 0; i < digits && 2 + i / 2 < static_cast<int>(bcd.size()); ++i) {
        const std::uint8_t pair = bcd[2 + i / 2];
        text.push_back(static_cast<char>('0' + (i % 2 == 0 ? pair >> 4 : pair & 0x0F)));
    }
    // With digits 1,2,3,4,5 and two places, this gives "123.45". Two digits with two places give
    // ".45", which becomes "0.45". More places than digits leave no point at all.
    if (places > 0 && places <= static_cast<int>(text.size())) {
        text.insert(text.size() - places, ".");
        if (text.front() == '.') text.insert(0, "0");
    }
    if (text.empty()) text = "0";
    return negative ? "-" + text : text;
}

namespace {

struct TTypeKeyword {
    std::string_view Keyword;
    std::uint8_t DataType;
    std::uint8_t SubType;
};

// The keywords of a subtype of its own, shown before their type's keyword (FieldTypeTraits.h).
constexpr TTypeKeyword SubTypeKeywords[] = {{"AUTOINC", dtInteger, stAutoInc}, {"MONEY", dtFloat, stMoney}};
// Keywords a schema may give for a type besides the one shown.
constexpr TTypeKeyword KeywordSynonyms[] = {{"VARCHAR", dtString, stNone}, {"NUMERIC", dtFloat, stNone}};

struct TSubTypeName {
    std::uint8_t SubType;
    std::string_view Name;
};

constexpr TSubTypeName SubTypeNames[] = {
    {stMoney, "money"},         {stMemo, "memo"},           {stBinary, "binary"},
    {stFormattedMemo, "formatted memo"}, {stOleObject, "OLE object"}, {stGraphic, "graphic"},
    {stDBaseOleObject, "database OLE object"}, {stTypedBinary, "typed binary"}, {stAutoInc, "auto-increment"},
    {stFixedChar, "fixed characters"}, {stWideString, "wide string"},
};

}  // namespace

// Subtype keywords are checked first, so an auto-increment integer shows as AUTOINC rather than as
// its type's keyword.
std::string TypeKeyword(const TFieldDefinition& field) {
    for (const TTypeKeyword& entry : SubTypeKeywords)
        if (entry.DataType == field.DataType && entry.SubType == field.SubType) return std::string(entry.Keyword);
    const std::string_view keyword = FieldTypeTraits(field.DataType).Keyword;
    if (!keyword.empty()) return std::string(keyword);
    return "TYPE" + std::to_string(field.DataType);  // codes the engine has no keyword for
}

std::optional<TEngineFieldType> FindTypeKeyword(std::string_view keyword) {
    // Entries are checked in this order: subtype keywords, then synonyms, then every engine
    // keyword. The first case-insensitive match wins. The "TYPE<n>" text made by TypeKeyword is
    // not found here.
    std::vector<TTypeKeyword> keywords(std::begin(SubTypeKeywords), std::end(SubTypeKeywords));
    keywords.insert(keywords.end(), std::begin(KeywordSynonyms), std::end(KeywordSynonyms));
    for (const TFieldTypeTraits& traits : AllFieldTypeTraits())
        if (!traits.Keyword.empty()) keywords.push_back({traits.Keyword, traits.DataType, stNone});
    for (const TTypeKeyword& entry : keywords)
        if (EqualsIgnoringAsciiCase(entry.Keyword, keyword)) return TEngineFieldType{entry.DataType, entry.SubType};
    return std::nullopt;
}

std::string SubTypeName(const TFieldDefinition& field) {
    if (field.SubType == stNone) return {};
    for (const TSubTypeName& entry : SubTypeNames)
        if (entry.SubType == field.SubType) return std::string(entry.Name);
    // Codes with no name show their number. FindSubTypeName does not accept that form.
    return "subtype " + std::to_string(field.SubType);
}

std::optional<std::uint8_t> FindSubTypeName(std::string_view name) {
    for (const TSubTypeName& entry : SubTypeNames)
        if (EqualsIgnoringAsciiCase(entry.Name, name)) return entry.SubType;
    return std::nullopt;
}

namespace {

constexpr std::string_view Base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string ArgumentAsTableText(std::string_view utf8, std::string_view what) {
    // A missing result means some character has no byte in the code page, and it is reported as
    // the user's error.
    std::optional<std::string> bytes = Utf8ToAnsi(utf8);
    if (!bytes) throw EUsageError(std::string(what) + " has a character the table's code page cannot hold");
    return std::move(*bytes);
}

std::string Base64(std::span<const std::uint8_t> bytes) {
    const std::string_view Alphabet = Base64Alphabet;
    std::string text;
    // Every started group of three bytes takes four characters.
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

std::optional<std::vector<std::uint8_t>> FromBase64(std::string_view text) {
    while (!text.empty() && text.back() == '=' && text.size() % 4 != 1) text.remove_suffix(1);
    if (text.size() % 4 == 1) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t group = 0;
    int bits = 0;
    // Each character adds six bits, and a byte is emitted whenever eight are held. The two or four
    // bits left at the end are dropped. '=' or whitespace inside the text is not in the alphabet,
    // so it is refused.
    for (const char c : text) {
        const std::size_t digit = Base64Alphabet.find(c);
        if (digit == std::string_view::npos) return std::nullopt;
        group = (group << 6) | static_cast<std::uint32_t>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(group >> bits));
        }
    }
    return bytes;
}

void PutBlobField(TDataCursor& cursor, std::uint16_t position, std::span<std::uint8_t> record,
                  std::span<const std::uint8_t> bytes) {
    // Any code other than STRATA_NONE is raised as an engine error naming the table and the field.
    const auto check = [&](TErrorCode code) {
        if (code != STRATA_NONE)
            RaiseError(code, {.Table = cursor.GetTableName(), .Field = cursor.GetFieldDefinition(position).FieldName.Get()});
    };
    check(cursor.OpenBlob(position, record, false, bmReadWrite, false));
    // Writes the bytes from offset 0 into the BLOB buffer opened read-write just above.
    check(cursor.PutBlob(position, record, false, bytes, 0));
}

}  // namespace strata::tool
