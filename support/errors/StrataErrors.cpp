// Error record and raising.
//
// Invariants: the error record is read and written only under errorLock; GetErrorString
// fills "%s" by plain substitution (a context is data, never a format), so a context that
// itself contains "%s" or "%n" is shown as written.
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <string_view>

namespace strata {
namespace {

struct TErrorMessage {
    TErrorCode Code;
    const char* Constant;
    const char* Text;  // null: the code has no message of its own
    // Which context fills each "%s", in order: 1-7 the contexts, 8 the OS error code, 0 none.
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
    {STRATA_FILEDELETEFAIL, "STRATA_FILEDELETEFAIL", "Cannot delete the table '%s'", {4}},
    {STRATA_FILENOACCESS, "STRATA_FILENOACCESS", "Error accessing header information for the table '%s'", {4}},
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
    {STRATA_INVALIDINDEXDELETE, "STRATA_INVALIDINDEXDELETE", "The primary index cannot be removed from the table '%s'", {4}},
    {STRATA_LOCKED, "STRATA_LOCKED", "The table '%s' is already locked by another user", {4}},
    {STRATA_UNLOCKFAILED, "STRATA_UNLOCKFAILED", "Cannot unlock table or record in the table '%s'", {4}},
    {STRATA_LOCKTIMEOUT, "STRATA_LOCKTIMEOUT", "General lock failure with the table '%s'", {4}},
    {STRATA_NEEDEXCLACCESS, "STRATA_NEEDEXCLACCESS", "The table '%s' must be opened exclusively", {4}},
    {STRATA_RECLOCKFAILED, "STRATA_RECLOCKFAILED", "Record in the table '%s' is in use by another user", {4}},
    {STRATA_NOTSUFFTABLERIGHTS, "STRATA_NOTSUFFTABLERIGHTS", "Insufficient rights to the table '%s', a password is required", {4}},
    {STRATA_NOTABLOB, "STRATA_NOTABLOB", "Invalid blob field '%s' specified for the table '%s'", {5, 4}},
    {STRATA_NOTINITIALIZED, "STRATA_NOTINITIALIZED", "The database engine is not initialized", {}},
    {STRATA_OSENOENT, "STRATA_OSENOENT", "Table '%s' does not exist", {4}},
    {STRATA_OSEMFILE, "STRATA_OSEMFILE", "Too many operating system files open while attempting to open the table '%s'", {4}},
    {STRATA_OSEACCES, "STRATA_OSEACCES", "Access denied to table '%s'", {4}},
    {STRATA_OSEBADF, "STRATA_OSEBADF", "Invalid operating system file handle for the table '%s'", {4}},
    {STRATA_OSENOMEM, "STRATA_OSENOMEM", "There is insufficient operating system memory available for the current operation", {}},
    {STRATA_OSEINVMEM, "STRATA_OSEINVMEM", "Invalid length for the in-memory table '%s'", {4}},
    {STRATA_OSENODEV, "STRATA_OSENODEV", "Access denied to logical operating system device for the table '%s'", {4}},
    {STRATA_OSENOTSAM, "STRATA_OSENOTSAM", "The table '%s' has been moved", {4}},
    {STRATA_OSUNKNOWN, "STRATA_OSUNKNOWN", "An unknown operating system error occurred with the table '%s'", {4, 8}},
    {STRATA_REMOTECOMMLOST, "STRATA_REMOTECOMMLOST", "The connection to the database server at '%s' has been lost", {1}},
    {STRATA_REMOTEUNKNOWN, "STRATA_REMOTEUNKNOWN", "An unknown error ('%s') occurred with the connection to the database server at '%s', please check the server log", {7, 1}},
    {STRATA_REMOTECONNECT, "STRATA_REMOTECONNECT", "A connection to the database server at '%s' cannot be established", {1}},
    {STRATA_REMOTENOLOGIN, "STRATA_REMOTENOLOGIN", "A connection to the database server at '%s' cannot be established, the server is not accepting new logins", {1}},
    {STRATA_REMOTEMAXCONNECT, "STRATA_REMOTEMAXCONNECT", "A connection to the database server at '%s' cannot be established, the maximum number of connections has been reached", {1}},
    {STRATA_REMOTEADDRESSBLOCK, "STRATA_REMOTEADDRESSBLOCK", "A connection to the database server at '%s' cannot be established, the client address is blocked", {1}},
    {STRATA_REMOTECALLBACK, "STRATA_REMOTECALLBACK", nullptr, {}},
    {STRATA_REMOTECALLBACKERR, "STRATA_REMOTECALLBACKERR", "A server callback error occurred for the database server at '%s'", {1}},
    {STRATA_REMOTEVERSION, "STRATA_REMOTEVERSION", "A call to the database server at '%s' failed, the client engine version does not match the server", {1}},
    {STRATA_REMOTEINVLOGIN, "STRATA_REMOTEINVLOGIN", "A connection to the database server at '%s' cannot be established, the login information provided is invalid", {1}},
    {STRATA_REMOTENOTAUTH, "STRATA_REMOTENOTAUTH", "The user '%s' is not authorized to perform this operation with the database '%s' on the database server at '%s'", {2, 3, 1}},
    {STRATA_REMOTENOTADMIN, "STRATA_REMOTENOTADMIN", "The user '%s' is not authorized to perform administration functions on the database server at '%s'", {2, 1}},
    {STRATA_REMOTEINVUSER, "STRATA_REMOTEINVUSER", "The user name is either invalid or blank", {1}},
    {STRATA_REMOTENOUSER, "STRATA_REMOTENOUSER", "The user '%s' does not exist on the database server at '%s'", {2, 1}},
    {STRATA_REMOTEDUPUSER, "STRATA_REMOTEDUPUSER", "The user '%s' already exists on the database server at '%s'", {2, 1}},
    {STRATA_REMOTEINVDB, "STRATA_REMOTEINVDB", "The database name or directory is either invalid or blank", {1}},
    {STRATA_REMOTENODB, "STRATA_REMOTENODB", "The database '%s' does not exist on the database server at '%s'", {3, 1}},
    {STRATA_REMOTEDUPDB, "STRATA_REMOTEDUPDB", "The database '%s' already exists on the database server at '%s'", {3, 1}},
    {STRATA_REMOTEINVDBUSER, "STRATA_REMOTEINVDBUSER", "The database user name is either invalid or blank", {1}},
    {STRATA_REMOTENODBUSER, "STRATA_REMOTENODBUSER", "The database user '%s' does not exist for the database '%s' on the database server at '%s'", {2, 3, 1}},
    {STRATA_REMOTEDUPDBUSER, "STRATA_REMOTEDUPDBUSER", "The database user '%s' already exists for the database '%s' on the database server at '%s'", {2, 3, 1}},
    {STRATA_REMOTEINVREQUEST, "STRATA_REMOTEINVREQUEST", "An invalid or unknown request was made to the database server at '%s'", {1}},
    {STRATA_IMPORTERROR, "STRATA_IMPORTERROR", "An error occurred during the import into the table '%s' - %s", {4, 7}},
    {STRATA_EXPORTERROR, "STRATA_EXPORTERROR", "An error occurred during the export from the table '%s' - %s", {4, 7}},
    {STRATA_SQLPARSE, "STRATA_SQLPARSE", "SQL error - %s", {7}},
    {STRATA_OLDVERSION, "STRATA_OLDVERSION", "The table '%s' is not the correct version", {4}},
    {STRATA_SEARCHCOLREQD, "STRATA_SEARCHCOLREQD", "Invalid field '%s' specified for the index '%s' in the table '%s'", {5, 6, 4}},
    {STRATA_TABLEEXISTS, "STRATA_TABLEEXISTS", "The table '%s' already exists", {4}},
    {STRATA_COMPRESS, "STRATA_COMPRESS", "Error compressing data", {}},
    {STRATA_UNCOMPRESS, "STRATA_UNCOMPRESS", "Error uncompressing data", {}},
    {STRATA_CANNOTLOADLDDRV, "STRATA_CANNOTLOADLDDRV", "The language driver for the table '%s' is not available or installed", {4}},
};

constexpr const char* UnknownErrorText = "An unknown error occurred";
constexpr int OSErrorContext = 8;

struct TErrorInformation {
    TErrorCode Code = STRATA_NONE;
    std::int32_t OSErrorCode = 0;
    std::int32_t SocketErrorCode = 0;
    TErrorContexts Contexts;
};

std::recursive_mutex errorLock;
TErrorInformation errorInformation;

const TErrorMessage* FindErrorMessage(TErrorCode code) {
    const auto* end = std::end(ErrorMessages);
    const auto* found = std::lower_bound(std::begin(ErrorMessages), end, code,
                                         [](const TErrorMessage& m, TErrorCode c) { return m.Code < c; });
    return found != end && found->Code == code ? found : nullptr;
}

std::string Cut(const std::string& text, std::size_t length) {
    return text.size() > length ? text.substr(0, length) : text;
}

}  // namespace

const std::string& TErrorContexts::operator[](int number) const {
    static const std::string none;
    switch (number) {
        case 1: return Server;
        case 2: return User;
        case 3: return Database;
        case 4: return Table;
        case 5: return Field;
        case 6: return Index;
        case 7: return Detail;
        default: return none;
    }
}

EStrataEngineError::EStrataEngineError(TErrorCode code, const std::string& engineMessage,
                                       TErrorContexts contexts, std::int32_t osErrorCode,
                                       std::int32_t socketErrorCode)
    : std::runtime_error("Strata Engine Error # " + std::to_string(code) + " " + engineMessage),
      code_(code),
      engineMessage_(engineMessage),
      contexts_(std::move(contexts)),
      osErrorCode_(osErrorCode),
      socketErrorCode_(socketErrorCode) {}

void LockErrorInformation() { errorLock.lock(); }
void UnlockErrorInformation() { errorLock.unlock(); }

void ClearErrorContexts() {
    std::lock_guard guard(errorLock);
    errorInformation = {};
}

void AssignErrorContexts(TErrorCode code, std::int32_t osErrorCode, std::int32_t socketErrorCode,
                         const TErrorContexts& contexts) {
    std::lock_guard guard(errorLock);
    errorInformation.Code = code;
    errorInformation.OSErrorCode = osErrorCode;
    errorInformation.SocketErrorCode = socketErrorCode;
    errorInformation.Contexts = {
        Cut(contexts.Server, MaxErrorContextLength), Cut(contexts.User, MaxErrorContextLength),
        Cut(contexts.Database, MaxErrorContextLength), Cut(contexts.Table, MaxErrorContextLength),
        Cut(contexts.Field, MaxErrorContextLength), Cut(contexts.Index, MaxErrorContextLength),
        Cut(contexts.Detail, MaxErrorContextLength)};
}

std::string GetErrorContext(int index) {
    std::lock_guard guard(errorLock);
    if (index >= 0 && index < ErrorContextCount) return errorInformation.Contexts[index + 1];
    if (index == 7) return std::to_string(errorInformation.OSErrorCode);
    if (index == 8) return std::to_string(errorInformation.SocketErrorCode);
    return {};
}

std::string GetErrorString(TErrorCode code) {
    const TErrorMessage* message = FindErrorMessage(code);
    if (message == nullptr || message->Text == nullptr) return UnknownErrorText;

    std::lock_guard guard(errorLock);
    const std::string_view text = message->Text;
    auto context = message->Contexts.begin();
    const auto lastContext = message->Contexts.end();
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = text.find("%s"); at != std::string_view::npos; at = text.find("%s", from)) {
        result.append(text.substr(from, at - from));
        if (context != lastContext && *context != 0) {
            const int number = *context++;
            result += number == OSErrorContext ? std::to_string(errorInformation.OSErrorCode)
                                               : errorInformation.Contexts[number];
        }
        from = at + 2;
    }
    result.append(text.substr(from));
    return Cut(result, MaxErrorStringLength);
}

TErrorCode GetLastErrorNumber() {
    std::lock_guard guard(errorLock);
    return errorInformation.Code;
}

std::string TranslateErrorConstant(TErrorCode code) {
    const TErrorMessage* message = FindErrorMessage(code);
    return message != nullptr ? message->Constant : std::string();
}

void RaiseError(TErrorCode code, const TErrorContexts& contexts) {
    // Taken before anything else can disturb it.
    const std::int32_t osErrorCode = errno;
    // The engine speaks to no sockets locally, so there is no socket error to record.
    constexpr std::int32_t socketErrorCode = 0;

    std::lock_guard guard(errorLock);
    ClearErrorContexts();
    AssignErrorContexts(code, osErrorCode, socketErrorCode, contexts);
    throw EStrataEngineError(code, GetErrorString(code), errorInformation.Contexts,
                             errorInformation.OSErrorCode, errorInformation.SocketErrorCode);
}

}  // namespace strata
