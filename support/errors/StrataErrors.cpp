// Error messages and raising.
//
// Invariants: the message table is ordered by code; GetErrorString fills "%s" by plain
// substitution (a context is data, never a format), so a context that
// itself contains "%s" or "%n" is shown as written.
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <string_view>

namespace strata {
namespace {

// One row of the message table: the code, its constant's name, the text with "%s" holes, and which
// context fills each hole.
struct TErrorMessage {
    // This is the key of the binary search, so rows must ascend by it.
    TErrorCode Code;
    // The printable name of the code, returned by TranslateErrorConstant.
    const char* Constant;
    // The message has one "%s" per filled context; STRATA_INVALIDFILTER has two, the table and
    // then the detail.
    const char* Text;
    // Which context fills each "%s", in order: 3-7 the contexts, 0 none.
    std::array<int, 3> Contexts;
};

// Ordered by code, so lookups can use a binary search.
const TErrorMessage ErrorMessages[] = {
    {STRATA_BOF, "STRATA_BOF", "Beginning of table '%s' unexpectedly encountered", {4}},
    {STRATA_EOF, "STRATA_EOF", "End of table '%s' unexpectedly encountered", {4}},
    {STRATA_KEYORRECDELETED, "STRATA_KEYORRECDELETED", "Record has been changed or deleted by another user, session, or table cursor in the table '%s'", {4}},
    {STRATA_NOCURRREC, "STRATA_NOCURRREC", "No current record in the table '%s'", {4}},
    {STRATA_RECNOTFOUND, "STRATA_RECNOTFOUND", "Record not found in the table '%s'", {4}},
    {STRATA_ENDOFBLOB, "STRATA_ENDOFBLOB", "End of blob data in the table '%s' reached prematurely", {4}},
    {STRATA_HEADERCORRUPT, "STRATA_HEADERCORRUPT", "Header information corrupt in the table '%s'", {4}},
    {STRATA_FILECORRUPT, "STRATA_FILECORRUPT", "Data record buffers corrupt in the table '%s'", {4}},
    {STRATA_MEMOCORRUPT, "STRATA_MEMOCORRUPT", "BLOB block buffers corrupt in the table '%s'", {4}},
    {STRATA_INDEXCORRUPT, "STRATA_INDEXCORRUPT", "Index page buffers corrupt in the table '%s'", {4}},
    {STRATA_READERR, "STRATA_READERR", "Error reading from the table '%s'", {4}},
    {STRATA_WRITEERR, "STRATA_WRITEERR", "Error writing to the table '%s'", {4}},
    {STRATA_RECTOOBIG, "STRATA_RECTOOBIG", "Maximum record size exceeded in the table '%s'", {4}},
    {STRATA_TABLEFULL, "STRATA_TABLEFULL", "The table '%s' is full and cannot contain any more data", {4}},
    {STRATA_INTERNALLIMIT, "STRATA_INTERNALLIMIT", "Too many filters defined for the table '%s'", {4}},
    {STRATA_INDEXLIMIT, "STRATA_INDEXLIMIT", "Maximum or minimum limits on number of indexes or fields in an index exceeded in the table '%s'", {4}},
    {STRATA_FLDLIMIT, "STRATA_FLDLIMIT", "Maximum or minimum limits on number of fields, auto-increment field value, or field size exceeded in the table '%s'", {4}},
    {STRATA_OPENBLOBLIMIT, "STRATA_OPENBLOBLIMIT", "Too many blobs opened in the table '%s'", {4}},
    {STRATA_BLOBLIMIT, "STRATA_BLOBLIMIT", "Too many blob fields or invalid blob block size specified for the table '%s'", {4}},
    {STRATA_KEYVIOL, "STRATA_KEYVIOL", "Duplicate key found in the index '%s' of the table '%s'", {6, 4}},
    {STRATA_MINVALERR, "STRATA_MINVALERR", "The value for the field '%s' in the table '%s' is below the minimum allowable value", {5, 4}},
    {STRATA_MAXVALERR, "STRATA_MAXVALERR", "The value for the field '%s' in the table '%s' is above the maximum allowable value", {5, 4}},
    {STRATA_REQDERR, "STRATA_REQDERR", "A value must be provided for the field '%s' in the table '%s'", {5, 4}},
    {STRATA_OUTOFRANGE, "STRATA_OUTOFRANGE", "Invalid field number or name '%s' specified for the table '%s'", {5, 4}},
    {STRATA_PRIMARYKEYREDEFINE, "STRATA_PRIMARYKEYREDEFINE", "A primary index is already defined for the table '%s' and cannot be added again", {4}},
    {STRATA_INVALIDBLOBOFFSET, "STRATA_INVALIDBLOBOFFSET", "Invalid blob offset into the table '%s' specified", {4}},
    {STRATA_INVALIDFLDTYPE, "STRATA_INVALIDFLDTYPE", "Invalid field definition specified for the field '%s' in the table '%s'", {5, 4}},
    {STRATA_INVALIDVCHKSTRUCT, "STRATA_INVALIDVCHKSTRUCT", "Invalid default, min or max validity check, or expression specified for the field '%s' in the table '%s'", {5, 4}},
    {STRATA_INDEXNAMEREQUIRED, "STRATA_INDEXNAMEREQUIRED", "The secondary index name is missing or not specified for the table '%s'", {4}},
    {STRATA_INVALIDPASSWORD, "STRATA_INVALIDPASSWORD", "Password provided for the table '%s' is invalid", {4}},
    {STRATA_INVALIDINDEXNAME, "STRATA_INVALIDINDEXNAME", "Invalid secondary index name '%s' specified for the table '%s'", {6, 4}},
    {STRATA_INVALIDIDXDESC, "STRATA_INVALIDIDXDESC", "Invalid field number '%s' specified in the index '%s' for the table '%s'", {5, 6, 4}},
    {STRATA_INVALIDKEY, "STRATA_INVALIDKEY", "Invalid key size specified in the index '%s' for the table '%s'", {6, 4}},
    {STRATA_INDEXEXISTS, "STRATA_INDEXEXISTS", "The secondary index '%s' already exists for the table '%s'", {6, 4}},
    {STRATA_INVALIDBLOBLEN, "STRATA_INVALIDBLOBLEN", "Invalid blob length in the table '%s'", {4}},
    {STRATA_INVALIDBLOBHANDLE, "STRATA_INVALIDBLOBHANDLE", "Invalid blob handle for the table '%s' specified", {4}},
    {STRATA_TABLEOPEN, "STRATA_TABLEOPEN", "The table '%s' is already in use", {4}},
    {STRATA_INVALIDFIELDNAME, "STRATA_INVALIDFIELDNAME", "Invalid or duplicate field name '%s' specified for the table '%s'", {5, 4}},
    {STRATA_NOSUCHFILTER, "STRATA_NOSUCHFILTER", "Invalid filter handle specified for the table '%s'", {4}},
    {STRATA_INVALIDFILTER, "STRATA_INVALIDFILTER", "Filter error for the table '%s' - %s", {4, 7}},
    {STRATA_LOCKED, "STRATA_LOCKED", "The table '%s' is already locked by another user", {4}},
    {STRATA_UNLOCKFAILED, "STRATA_UNLOCKFAILED", "Cannot unlock table or record in the table '%s'", {4}},
    {STRATA_LOCKTIMEOUT, "STRATA_LOCKTIMEOUT", "General lock failure with the table '%s'", {4}},
    {STRATA_RECLOCKFAILED, "STRATA_RECLOCKFAILED", "Record in the table '%s' is in use by another user", {4}},
    {STRATA_NOTSUFFTABLERIGHTS, "STRATA_NOTSUFFTABLERIGHTS", "Insufficient rights to the table '%s', a password is required", {4}},
    {STRATA_NOTABLOB, "STRATA_NOTABLOB", "Invalid blob field '%s' specified for the table '%s'", {5, 4}},
    {STRATA_NOTINITIALIZED, "STRATA_NOTINITIALIZED", "The database engine is not initialized", {}},
    {STRATA_OSENOENT, "STRATA_OSENOENT", "Table '%s' does not exist", {4}},
    {STRATA_OSEMFILE, "STRATA_OSEMFILE", "Too many operating system files open while attempting to open the table '%s'", {4}},
    {STRATA_OSEACCES, "STRATA_OSEACCES", "Access denied to table '%s'", {4}},
    {STRATA_OSEBADF, "STRATA_OSEBADF", "Invalid operating system file handle for the table '%s'", {4}},
    {STRATA_OSENOMEM, "STRATA_OSENOMEM", "There is insufficient operating system memory available for the current operation", {}},
    {STRATA_OSENODEV, "STRATA_OSENODEV", "Access denied to logical operating system device for the table '%s'", {4}},
    {STRATA_OSENOTSAM, "STRATA_OSENOTSAM", "The table '%s' has been moved", {4}},
    {STRATA_OSUNKNOWN, "STRATA_OSUNKNOWN", "An unknown operating system error occurred with the table '%s'", {4}},
    {STRATA_SQLPARSE, "STRATA_SQLPARSE", "SQL error - %s", {7}},
    {STRATA_OLDVERSION, "STRATA_OLDVERSION", "The table '%s' is not the correct version", {4}},
    {STRATA_SEARCHCOLREQD, "STRATA_SEARCHCOLREQD", "Invalid field '%s' specified for the index '%s' in the table '%s'", {5, 6, 4}},
    {STRATA_TABLEEXISTS, "STRATA_TABLEEXISTS", "The table '%s' already exists", {4}},
    {STRATA_COMPRESS, "STRATA_COMPRESS", "Error compressing data", {}},
    {STRATA_UNCOMPRESS, "STRATA_UNCOMPRESS", "Error uncompressing data", {}},
    {STRATA_CANNOTLOADLDDRV, "STRATA_CANNOTLOADLDDRV", "The language driver for the table '%s' is not available or installed", {4}},
};

// Returned by GetErrorString for a code missing from the table.
constexpr const char* UnknownErrorText = "An unknown error occurred";

// A binary search over ErrorMessages, correct only while the table stays sorted by code; it gives
// null for a code it lacks, e.g. 8707 lands on the 8708 row, whose code differs.
const TErrorMessage* FindErrorMessage(TErrorCode code) {
    const auto* end = std::end(ErrorMessages);
    const auto* found = std::lower_bound(std::begin(ErrorMessages), end, code,
                                         [](const TErrorMessage& m, TErrorCode c) { return m.Code < c; });
    return found != end && found->Code == code ? found : nullptr;
}

// Counts bytes, not characters, since it cuts by std::string size.
std::string Cut(const std::string& text, std::size_t length) {
    return text.size() > length ? text.substr(0, length) : text;
}

// The braced list follows the field order Database, Table, Field, Index, Detail, so reordering the
// struct's fields would swap contexts.
TErrorContexts CutContexts(const TErrorContexts& contexts) {
    return {Cut(contexts.Database, MaxErrorContextLength), Cut(contexts.Table, MaxErrorContextLength),
            Cut(contexts.Field, MaxErrorContextLength), Cut(contexts.Index, MaxErrorContextLength),
            Cut(contexts.Detail, MaxErrorContextLength)};
}

}  // namespace

// Maps the numbers used in the message table's Contexts to fields.
const std::string& TErrorContexts::operator[](int number) const {
    // A static empty string gives numbers outside 3 to 7 something to return a reference to.
    static const std::string none;
    switch (number) {
        case 3: return Database;
        case 4: return Table;
        case 5: return Field;
        case 6: return Index;
        case 7: return Detail;
        default: return none;
    }
}

// what() reads e.g. "Strata Engine Error # 10031 The table 'Orders' is already in use", while
// EngineMessage keeps the message alone.
EStrataEngineError::EStrataEngineError(TErrorCode code, const std::string& engineMessage,
                                       TErrorContexts contexts, std::int32_t osErrorCode)
    : std::runtime_error("Strata Engine Error # " + std::to_string(code) + " " + engineMessage),
      code_(code),
      engineMessage_(engineMessage),
      contexts_(std::move(contexts)),
      osErrorCode_(osErrorCode) {}

// Builds the message from its row: copies the text between holes and fills each hole from the next
// listed context.
std::string GetErrorString(TErrorCode code, const TErrorContexts& contexts) {
    const TErrorMessage* message = FindErrorMessage(code);
    if (message == nullptr) return UnknownErrorText;

    const std::string_view text = message->Text;
    // Walks the row's Contexts alongside the holes; the array's unset entries are 0, so {4} acts
    // as {4, 0, 0}.
    auto context = message->Contexts.begin();
    const auto lastContext = message->Contexts.end();
    std::string result;
    // The start of the text not yet copied into result.
    std::size_t from = 0;
    // Searching resumes in text after the last hole, so text placed into result is not scanned
    // again and a context holding "%s" stays as written.
    for (std::size_t at = text.find("%s"); at != std::string_view::npos; at = text.find("%s", from)) {
        result.append(text.substr(from, at - from));
        // A 0 entry or the end of the array leaves the hole empty and stops the walk; e.g.
        // STRATA_INDEXEXISTS with Index "ByName" and Table "Orders" gives "The secondary index
        // 'ByName' already exists for the table 'Orders'".
        if (context != lastContext && *context != 0) result += contexts[*context++];
        // Skips the two characters of the hole.
        from = at + 2;
    }
    // Appends the text after the last hole, or all of it when there is none.
    result.append(text.substr(from));
    // The cut to 254 bytes comes after filling, so long contexts can push the tail of the message
    // off.
    return Cut(result, MaxErrorStringLength);
}

// Looks up the same row as GetErrorString and returns its Constant, e.g. "STRATA_EOF" for 8706.
std::string TranslateErrorConstant(TErrorCode code) {
    const TErrorMessage* message = FindErrorMessage(code);
    return message != nullptr ? message->Constant : std::string();
}

// Takes contexts by reference and throws an exception that holds its own cut copies, so the
// caller's strings may go once it has thrown.
void RaiseError(TErrorCode code, const TErrorContexts& contexts) {
    // Taken before anything else can disturb it.
    const std::int32_t osErrorCode = errno;

    // The contexts are cut before the message is built, so the filled text and the stored contexts
    // agree.
    const TErrorContexts cut = CutContexts(contexts);
    throw EStrataEngineError(code, GetErrorString(code, cut), cut, osErrorCode);
}

void RaiseCorruption(TErrorCode code, TErrorContexts contexts, std::string_view file, std::string_view unit,
                     std::string_view problem) {
    std::string detail(file);
    // With file "/data/t.MB", no unit and problem "bad block size", Detail is "/data/t.MB: bad
    // block size".
    if (!unit.empty()) detail.append(", ").append(unit);
    detail.append(": ").append(problem);
    // contexts is a copy, so setting Detail leaves the caller's untouched, and any Detail passed
    // in is replaced.
    contexts.Detail = std::move(detail);
    // Goes through RaiseError, so Detail is cut to MaxErrorContextLength like any other context.
    RaiseError(code, contexts);
}

// Called by STRATA_ASSERT with the __FILE__ and __LINE__ of the failing check.
void FailAssertion(const char* what, const char* file, int line) {
    const std::string_view path = file;
    // find_last_of gives npos when there is no '/', and npos + 1 wraps to 0, keeping the whole
    // path; "src/db/Table.cpp" gives "Table.cpp".
    const std::string_view fileName = path.substr(path.find_last_of('/') + 1);
    // A std::logic_error, not an EStrataEngineError, so handlers catching engine errors by type do
    // not catch it.
    throw std::logic_error(std::string(what) + " (" + std::string(fileName) + ":" + std::to_string(line) + ")");
}

}  // namespace strata
