// TStrataDBDataSet: a dataset's link to its database. It names the database (DatabaseName: a
// database component's name, or a directory) and the session (SessionName, empty for the
// default session), and holds the database open while it has a reason to: its database
// flags.
//
// States: unlinked (no flag raised, no database) -> linked (the first flag raised: the
// database found or made through the session, opened, and the dataset attached to it) ->
// unlinked (the last flag lowered: detached, and the session's CloseDatabase called, which
// frees a temporary database or closes an explicit one when it was the last user and keeps no
// connection).
//
// Invariants: a database is held exactly while some flag is raised; the dataset is then in
// that database's list of datasets. The cursor flag is raised while the cursor is open.
//
// The class stays abstract: the subclass makes the engine cursor (CreateHandle) on the data
// directory of the database held.
// Destruction: a concrete dataset closes itself in its own destructor (Destroying(), while its
// overrides still exist); this one then lets go of whatever database link is left.
#pragma once

#include "components/StrataDataSet.h"

#include <bitset>
#include <cstdint>
#include <string>

namespace components {

class TStrataDatabase;
class TStrataSession;

// The reasons a dataset needs its database open.
enum TDBFlag : std::uint8_t {
    dfCursorOpen = 0,  // its cursor is open
    dfTableWork = 3,   // table work such as Exists or CreateTable
    dfFieldDefs = 4,   // reading field definitions
    dfIndexDefs = 5,   // reading index definitions
};

class TStrataDBDataSet : public TStrataDataSet {
public:
    explicit TStrataDBDataSet(QObject* owner = nullptr);
    ~TStrataDBDataSet() override;

    const std::string& GetDatabaseName() const { return databaseName_; }
    // Only while closed and while no database is held.
    void SetDatabaseName(std::string name);
    const std::string& GetSessionName() const { return sessionName_; }
    // Only while closed and while no database is held.
    void SetSessionName(std::string name);

    // The database held; null while no flag is raised.
    TStrataDatabase* GetDatabase() const { return database_; }
    // The database's session, else the session SessionName names, else the default session.
    TStrataSession& GetDBSession() const;
    bool GetDBFlag(TDBFlag flag) const { return dbFlags_.test(flag); }

protected:
    // Runs after a property that names the table or how it is opened changed (the database name
    // here); subclasses forget what they read from the table before.
    virtual void PropertyChanged() {}
    // Raising the first flag links the database, lowering the last unlinks it; raising a flag
    // already raised or lowering one not raised does nothing.
    void SetDBFlag(TDBFlag flag, bool on);

    // The cursor flag is raised before the framework opens and lowered after it closes (also
    // when the opening fails).
    void OpenCursor(bool infoQuery) override;
    void CloseCursor() override;

private:
    friend class TStrataDatabase;

    void ReleaseDatabase();
    // The database is going away without closing the dataset: the link ends here.
    void ForgetDatabase();
    // Lowers the cursor flag where a failure of its own must not hide the one in flight.
    void LowerCursorFlagQuietly() noexcept;

    std::string databaseName_;
    std::string sessionName_;
    TStrataDatabase* database_ = nullptr;
    // Room for every flag number.
    std::bitset<8> dbFlags_;
};

}  // namespace components
