// Engine errors: the one way the storage engine and its support library report failure.
//
// Ownership and threads: the error information (last code, OS and socket error numbers,
// seven context strings) is process-wide and guarded by one re-entrant lock; any thread may
// call every function here. RaiseError records the information and throws
// EStrataEngineError; the exception carries its own copy, so later raises on other
// threads never change an exception already in flight.
//
// Contexts, by number: 1 database server, 2 user name, 3 database (for local tables the
// data directory path), 4 table name, 5 field name, 6 index name, 7 detail text.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace strata {

using TErrorCode = std::uint16_t;

inline constexpr TErrorCode STRATA_NONE = 0;
inline constexpr TErrorCode STRATA_BOF = 8705;
inline constexpr TErrorCode STRATA_EOF = 8706;
inline constexpr TErrorCode STRATA_KEYORRECDELETED = 8708;
inline constexpr TErrorCode STRATA_NOCURRREC = 8709;
inline constexpr TErrorCode STRATA_RECNOTFOUND = 8710;
inline constexpr TErrorCode STRATA_ENDOFBLOB = 8711;
inline constexpr TErrorCode STRATA_HEADERCORRUPT = 8961;
inline constexpr TErrorCode STRATA_FILECORRUPT = 8962;
inline constexpr TErrorCode STRATA_MEMOCORRUPT = 8963;
inline constexpr TErrorCode STRATA_INDEXCORRUPT = 8965;
inline constexpr TErrorCode STRATA_READERR = 9217;
inline constexpr TErrorCode STRATA_WRITEERR = 9218;
inline constexpr TErrorCode STRATA_FILEDELETEFAIL = 9220;
inline constexpr TErrorCode STRATA_FILENOACCESS = 9221;
inline constexpr TErrorCode STRATA_RECTOOBIG = 9477;
inline constexpr TErrorCode STRATA_TABLEFULL = 9479;
inline constexpr TErrorCode STRATA_INTERNALLIMIT = 9482;
inline constexpr TErrorCode STRATA_INDEXLIMIT = 9487;
inline constexpr TErrorCode STRATA_FLDLIMIT = 9492;
inline constexpr TErrorCode STRATA_OPENBLOBLIMIT = 9494;
inline constexpr TErrorCode STRATA_BLOBLIMIT = 9498;
inline constexpr TErrorCode STRATA_KEYVIOL = 9729;
inline constexpr TErrorCode STRATA_MINVALERR = 9730;
inline constexpr TErrorCode STRATA_MAXVALERR = 9731;
inline constexpr TErrorCode STRATA_REQDERR = 9732;
inline constexpr TErrorCode STRATA_OUTOFRANGE = 9985;
inline constexpr TErrorCode STRATA_PRIMARYKEYREDEFINE = 9993;
inline constexpr TErrorCode STRATA_INVALIDBLOBOFFSET = 9998;
inline constexpr TErrorCode STRATA_INVALIDFLDTYPE = 10000;
inline constexpr TErrorCode STRATA_INVALIDVCHKSTRUCT = 10006;
inline constexpr TErrorCode STRATA_INDEXNAMEREQUIRED = 10010;
inline constexpr TErrorCode STRATA_INVALIDPASSWORD = 10015;
inline constexpr TErrorCode STRATA_INVALIDINDEXNAME = 10022;
inline constexpr TErrorCode STRATA_INVALIDIDXDESC = 10023;
inline constexpr TErrorCode STRATA_INVALIDKEY = 10026;
inline constexpr TErrorCode STRATA_INDEXEXISTS = 10027;
inline constexpr TErrorCode STRATA_INVALIDBLOBLEN = 10029;
inline constexpr TErrorCode STRATA_INVALIDBLOBHANDLE = 10030;
inline constexpr TErrorCode STRATA_TABLEOPEN = 10031;
inline constexpr TErrorCode STRATA_INVALIDFIELDNAME = 10038;
inline constexpr TErrorCode STRATA_NOSUCHFILTER = 10050;
inline constexpr TErrorCode STRATA_INVALIDFILTER = 10051;
inline constexpr TErrorCode STRATA_INVALIDINDEXDELETE = 10055;
inline constexpr TErrorCode STRATA_LOCKED = 10241;
inline constexpr TErrorCode STRATA_UNLOCKFAILED = 10242;
inline constexpr TErrorCode STRATA_LOCKTIMEOUT = 10249;
inline constexpr TErrorCode STRATA_NEEDEXCLACCESS = 10253;
inline constexpr TErrorCode STRATA_RECLOCKFAILED = 10258;
inline constexpr TErrorCode STRATA_NOTSUFFTABLERIGHTS = 10498;
inline constexpr TErrorCode STRATA_NOTABLOB = 10753;
inline constexpr TErrorCode STRATA_NOTINITIALIZED = 10758;
inline constexpr TErrorCode STRATA_OSENOENT = 11010;
inline constexpr TErrorCode STRATA_OSEMFILE = 11012;
inline constexpr TErrorCode STRATA_OSEACCES = 11013;
inline constexpr TErrorCode STRATA_OSEBADF = 11014;
inline constexpr TErrorCode STRATA_OSENOMEM = 11016;
inline constexpr TErrorCode STRATA_OSEINVMEM = 11017;
inline constexpr TErrorCode STRATA_OSENODEV = 11023;
inline constexpr TErrorCode STRATA_OSENOTSAM = 11025;
inline constexpr TErrorCode STRATA_OSUNKNOWN = 11047;
inline constexpr TErrorCode STRATA_REMOTECOMMLOST = 11276;
inline constexpr TErrorCode STRATA_REMOTEUNKNOWN = 11279;
inline constexpr TErrorCode STRATA_REMOTECONNECT = 11280;
inline constexpr TErrorCode STRATA_REMOTENOLOGIN = 11281;
inline constexpr TErrorCode STRATA_REMOTEMAXCONNECT = 11282;
inline constexpr TErrorCode STRATA_REMOTEADDRESSBLOCK = 11283;
inline constexpr TErrorCode STRATA_REMOTECALLBACK = 11284;
inline constexpr TErrorCode STRATA_REMOTECALLBACKERR = 11285;
inline constexpr TErrorCode STRATA_REMOTEVERSION = 11286;
inline constexpr TErrorCode STRATA_REMOTEINVLOGIN = 11287;
inline constexpr TErrorCode STRATA_REMOTENOTAUTH = 11288;
inline constexpr TErrorCode STRATA_REMOTENOTADMIN = 11289;
inline constexpr TErrorCode STRATA_REMOTEINVUSER = 11290;
inline constexpr TErrorCode STRATA_REMOTENOUSER = 11291;
inline constexpr TErrorCode STRATA_REMOTEDUPUSER = 11292;
inline constexpr TErrorCode STRATA_REMOTEINVDB = 11293;
inline constexpr TErrorCode STRATA_REMOTENODB = 11294;
inline constexpr TErrorCode STRATA_REMOTEDUPDB = 11295;
inline constexpr TErrorCode STRATA_REMOTEINVDBUSER = 11296;
inline constexpr TErrorCode STRATA_REMOTENODBUSER = 11297;
inline constexpr TErrorCode STRATA_REMOTEDUPDBUSER = 11298;
inline constexpr TErrorCode STRATA_REMOTEINVREQUEST = 11299;
inline constexpr TErrorCode STRATA_IMPORTERROR = 11300;
inline constexpr TErrorCode STRATA_EXPORTERROR = 11301;
inline constexpr TErrorCode STRATA_SQLPARSE = 11949;
inline constexpr TErrorCode STRATA_OLDVERSION = 12035;
inline constexpr TErrorCode STRATA_SEARCHCOLREQD = 12292;
inline constexpr TErrorCode STRATA_TABLEEXISTS = 13060;
inline constexpr TErrorCode STRATA_COMPRESS = 15001;
inline constexpr TErrorCode STRATA_UNCOMPRESS = 15002;
inline constexpr TErrorCode STRATA_CANNOTLOADLDDRV = 15878;

inline constexpr int ErrorContextCount = 7;
// Every context string is cut to this many characters, as the fixed buffers of the
// error record allow.
inline constexpr std::size_t MaxErrorContextLength = 255;
// GetErrorString never returns more than this many characters.
inline constexpr std::size_t MaxErrorStringLength = 254;

// The seven contexts of one error. Designated initialisers name the ones a raise fills:
// RaiseError(STRATA_OSENOENT, {.Table = path}).
struct TErrorContexts {
    std::string Server{};
    std::string User{};
    std::string Database{};
    std::string Table{};
    std::string Field{};
    std::string Index{};
    std::string Detail{};

    // Context by number, 1 to 7.
    const std::string& operator[](int number) const;
};

class EStrataEngineError : public std::runtime_error {
public:
    EStrataEngineError(TErrorCode code, const std::string& engineMessage, TErrorContexts contexts,
                       std::int32_t osErrorCode, std::int32_t socketErrorCode);

    TErrorCode ErrorCode() const { return code_; }
    const std::string& EngineMessage() const { return engineMessage_; }
    const TErrorContexts& Contexts() const { return contexts_; }
    const std::string& RemoteServer() const { return contexts_.Server; }
    const std::string& UserName() const { return contexts_.User; }
    const std::string& DatabaseName() const { return contexts_.Database; }
    const std::string& TableName() const { return contexts_.Table; }
    const std::string& FieldName() const { return contexts_.Field; }
    const std::string& IndexName() const { return contexts_.Index; }
    const std::string& ExtraText() const { return contexts_.Detail; }
    std::int32_t OSErrorCode() const { return osErrorCode_; }
    std::int32_t SocketErrorCode() const { return socketErrorCode_; }

private:
    TErrorCode code_;
    std::string engineMessage_;
    TErrorContexts contexts_;
    std::int32_t osErrorCode_;
    std::int32_t socketErrorCode_;
};

// Records the error (with the calling thread's last OS error) and throws EStrataEngineError.
[[noreturn]] void RaiseError(TErrorCode code, const TErrorContexts& contexts = {});

void AssignErrorContexts(TErrorCode code, std::int32_t osErrorCode, std::int32_t socketErrorCode,
                         const TErrorContexts& contexts);
void ClearErrorContexts();

// Index 0-6: contexts 1-7; 7: the OS error code and 8: the socket error code, as decimal text.
std::string GetErrorContext(int index);

// The code's message with its contexts from the error record filled in; at most 254
// characters; "An unknown error occurred" for a code without a message.
std::string GetErrorString(TErrorCode code);

TErrorCode GetLastErrorNumber();

// The code's constant name ("STRATA_OSENOENT"); empty for an unknown code.
std::string TranslateErrorConstant(TErrorCode code);

void LockErrorInformation();
void UnlockErrorInformation();

}  // namespace strata
