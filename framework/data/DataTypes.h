// The small types the dataset framework shares with everything above it: field types, states,
// values, dates, bookmarks and the option sets of the dataset's operations.
#pragma once

#include "support/FrameworkFieldTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace framework {

class TField;

// The framework's field types: one list with the engine, which maps them to its own codes. A
// field object exists for the types the address book stores (string, date and the BLOB
// kinds); the others serve field and index definitions only.
using TFieldType = strata::TFieldType;
using enum strata::TFieldType;

// The name users read in a type mismatch ("String", "Date", "Graphic", ...).
std::string_view FieldTypeName(TFieldType type);

enum TFieldKind {
    fkData,          // stored in the record
    fkCalculated,    // computed by OnCalcFields into the record buffer's calculated area
    fkLookup,        // looked up in another dataset; kept in the calculated area
    fkInternalCalc,  // computed by the dataset itself
};

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsBlockRead,
    dsInternalCalc,
};

// A change of the current record is pending (edit or insert).
inline bool IsEditing(TDataSetState state) { return state == dsEdit || state == dsInsert; }

// Days since 30 December 1899 with the time of day as the fraction, the date value of the
// windows and of the date fields' AsDateTime. 0 is the value of an empty date.
using TDateTime = double;

// A field's or a search's value: null, a truth value, an integer, a number or date, or text in
// the table's code page.
using TVariant = std::variant<std::monostate, bool, std::int64_t, double, std::string>;
inline bool IsNullValue(const TVariant& value) { return std::holds_alternative<std::monostate>(value); }

// A record's place as the dataset's implementation keeps it: opaque bytes, empty for none.
using TBookmark = std::vector<char>;

// One record buffer: the implementation's record image followed by what the framework keeps
// with it. The dataset allocates it through AllocRecordBuffer and frees it through
// FreeRecordBuffer.
using TRecordBuffer = char*;

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TLocateOption : unsigned {
    loCaseInsensitive = 1,
    loPartialKey = 2,
};
using TLocateOptions = unsigned;

enum TResyncMode : unsigned {
    rmExact = 1,   // the record must still be there
    rmCenter = 2,  // put the current record in the middle of the buffers
};
using TResyncModes = unsigned;

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// What a dataset tells its data sources, and through them the controls' data links.
enum TDataEvent {
    deFieldChange,       // a field of the current record changed; the argument is the field
    deRecordChange,      // the current record changed; the argument is a field or none
    deDataSetChange,     // the records shown changed as a whole (open, refresh, post, ...)
    deDataSetScroll,     // the current record moved; the argument is the distance
    deUpdateRecord,      // controls write their pending edits into the fields
    deUpdateState,       // the state changed
    deCheckBrowseMode,   // controls finish their pending edits before the dataset moves
};

// What comes with a data event: the field it concerns, or the distance the records moved
// within the buffers (positive when they moved down).
struct TDataEventInfo {
    TField* Field = nullptr;
    int Distance = 0;
};

}  // namespace framework
