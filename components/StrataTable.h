// TStrataTable: one table of a database as a dataset. It names the table (TableName, with its
// directory in DatabaseName), tells whether it exists, creates it from field and index
// definitions, opens it through an engine cursor in the chosen index order, and keeps a second
// cursor for Locate on an index the current order does not cover.
//
// States: closed (no cursor; names, Exclusive and ReadOnly may change) -> open (CreateHandle:
// the cursor opened on the database's data directory, ReadOnly taken from it, the index
// selected; then the dataset core's InternalOpen) -> closed (DestroyHandle: the lookup cursor
// freed, then the cursor closed and freed; the database flag lowered by the link beneath).
//
// Invariants: the lookup cursor exists only while the table is open, and then is a clone of the
// cursor switched to an index over its field list with its case rule; IndexDefs are marked not
// updated by every change of a name or flag and by every opening, so that they are read again
// from the table when next asked for. The in-memory flag is DatabaseName being "Memory" (any
// case), so it follows the database name wherever it is set.
//
// Every engine cursor made for a while (temporary cursors for reading the structure while
// closed, the cursor of CreateTable) is closed and freed on every path, and every database flag
// raised for a piece of work is lowered again, also when the work fails.
//
// Threads: the windows' thread only, as every dataset.
#pragma once

#include "components/StrataDBDataSet.h"
#include "engine/cursor/DataCursor.h"
#include "framework/data/FieldDefs.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace components {

class TStrataTable : public TStrataDBDataSet {
public:
    explicit TStrataTable(QObject* owner = nullptr);
    ~TStrataTable() override;

    // --- Naming (only while closed) ---
    const std::string& GetTableName() const { return tableName_; }
    // A name with a directory in it (and an empty name) gives the directory, with its trailing
    // delimiter, to DatabaseName and keeps the file name, unless the table is in memory.
    void SetTableName(std::string name);
    // DatabaseName is "Memory" (any case).
    bool GetInMemory() const;
    bool GetExclusive() const { return exclusive_; }
    void SetExclusive(bool exclusive);
    // After opening, the engine's answer: true when the table could only be opened for reading.
    bool GetReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);

    // --- Index order (only while closed); both empty: the table's default order ---
    const std::string& GetIndexName() const { return indexName_; }
    void SetIndexName(std::string name);
    // Field names separated by ";": the order of the index over exactly these fields.
    const std::string& GetIndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(std::string names);
    // Read from the table when not updated (Update); set by a program before CreateTable.
    framework::TIndexDefs& GetIndexDefs() { return indexDefs_; }

    // The engine version the component was made for; setting it changes nothing.
    std::string GetEngineVersion() const { return "3.10"; }
    void SetEngineVersion(std::string_view /*version*/) {}

    // --- Table work ---
    // True while open; false for an empty TableName; else whether the table's data file exists.
    bool Exists();
    // Creates the table (never over an existing one) from FieldDefs, or, when they are empty,
    // from the persistent data fields; the primary index among IndexDefs goes first, and
    // without one the table has no primary index. Only while closed.
    void CreateTable();
    // The records of the table, whatever the order, range or filters show; only while open.
    int GetPhysicalRecordCount() const;
    // Mends a damaged table (only while closed) after copying its files into backupPath (made
    // when missing): the engine's repair, with its refusals. One line per thing changed, none for
    // a sound table.
    std::vector<std::string> Repair(const std::string& backupPath);

    // --- Structure ---
    // From the open cursor, else from a temporary one (not exclusive).
    void InitFieldDefs() override;
    // Reads IndexDefs from the table when not updated: the open cursor, else a temporary one.
    void UpdateIndexDefs() override;

protected:
    void PropertyChanged() override;
    std::unique_ptr<strata::TDataCursor> CreateHandle() override;
    void DestroyHandle() override;
    strata::TDataCursor* GetLookupCursor(std::string_view keyFields, bool caseInsensitive) override;
    void DestroyLookupCursor() override;
    bool CanModify() const override;

private:
    // Raises a database flag for a piece of work and lowers it at the end, unless it was
    // raised already (the outer work lowers it then). A failure to lower it is raised, unless
    // the work is failing already: that failure is the one to report.
    class TDBFlagScope {
    public:
        TDBFlagScope(TStrataTable& table, TDBFlag flag);
        ~TDBFlagScope() noexcept(false);
        TDBFlagScope(const TDBFlagScope&) = delete;
        TDBFlagScope& operator=(const TDBFlagScope&) = delete;

    private:
        TStrataTable& table_;
        const TDBFlag flag_;
        const bool raised_;
        const int failuresInFlight_;
    };

    // A closed cursor on the table in the database's data directory with the component's
    // names, the given sharing, and the session's password callback. "Missing table name."
    // without a table name.
    std::unique_ptr<strata::TDataCursor> NewCursor(bool exclusive, bool readOnly);
    // An open cursor, not exclusive, for reading the table's structure while closed.
    std::unique_ptr<strata::TDataCursor> GetTempCursor();
    // Closes and frees the cursor, raising what closing raises; null is left alone.
    static void FreeTempCursor(std::unique_ptr<strata::TDataCursor> cursor);
    // The engine's name of the index the component asks for: IndexName, or the name of the
    // index over IndexFieldNames (read from the cursor); empty for the default order.
    std::string EngineIndexName(strata::TDataCursor& cursor);
    void ReadIndexDefs(const strata::TDataCursor& cursor);
    // Moves the first definition after the first one that has the primary option to the front.
    void MovePrimaryIndexFirst();

    std::string tableName_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    std::string indexName_;
    std::string indexFieldNames_;
    framework::TIndexDefs indexDefs_{*this};
    // The clone Locate searches through, and the field list and case rule it was made for.
    std::unique_ptr<strata::TDataCursor> lookupCursor_;
    std::string lookupFields_;
    bool lookupCaseInsensitive_ = false;
};

}  // namespace components
