#include "tools/strata/ToolSupport.h"

#include "engine/errors/StrataErrors.h"
#include "engine/table/DateTimeValues.h"
#include "engine/table/TableFileNames.h"
#include "support/CodePage.h"
#include "support/SupportSettings.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace strata::tool {

namespace {

// Julian day of the day before 1 January of the year 1, so that day number 1 is that day.
constexpr qint64 DayNumberJulianDelta = 1721425;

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
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(units.data()), static_cast<qsizetype>(units.size()))
        .toStdString();
}

std::optional<std::string> Utf8ToAnsi(std::string_view text) {
    const QByteArray utf8(text.data(), static_cast<qsizetype>(text.size()));
    const QString decoded = QString::fromUtf8(utf8);
    // Malformed input decodes to replacement characters and does not come back the same.
    if (decoded.toUtf8() != utf8) return std::nullopt;
    std::string bytes;
    for (const char32_t character : decoded.toUcs4()) {
        const std::optional<std::uint8_t> byte = TableCodePage().FromUnicode(static_cast<UChar32>(character));
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

std::string FormatDayNumber(std::int32_t dayNumber) {
    return QDate::fromJulianDay(dayNumber + DayNumberJulianDelta).toString(Qt::ISODate).toStdString();
}

std::string FormatTimeOfDay(std::int32_t milliseconds) {
    return QTime::fromMSecsSinceStartOfDay(milliseconds).toString("HH:mm:ss.zzz").toStdString();
}

std::string FormatDayCountDateTime(double value) {
    const double days = std::floor(value);
    const int milliseconds = std::min(static_cast<int>(std::lround((value - days) * MillisecondsPerDay)),
                                      MillisecondsPerDay - 1);
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    return (date.toString(Qt::ISODate) + ' ' + QTime::fromMSecsSinceStartOfDay(milliseconds).toString("HH:mm:ss"))
        .toStdString();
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
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
        .toBase64()
        .toStdString();
}

}  // namespace strata::tool
