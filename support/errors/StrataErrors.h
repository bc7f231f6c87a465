// Engine errors: the one way the storage engine and its support library report failure.
//
// The rule:
//   - An engine error is an exception: EStrataEngineError, thrown through RaiseError (or
//     RaiseCorruption). Nothing else is thrown for a condition a user, the disk or another
//     process can cause.
//   - A returned code stays only where the engine's interface has one: the cursor's reads
//     and its BLOB calls, which the dataset layer tests for end of table, a missing record
//     or a locked one. Everywhere else a failure raises.
//   - Damage (8961 header, 8962 data file, 8963 BLOB file, 8965 index file) is raised
//     through RaiseCorruption: the Detail context says which file, which header, page,
//     block or slot, and what was wrong, while the message stays the code's own.
//   - A broken invariant that only a bug in the engine can cause is an assertion
//     (STRATA_ASSERT), never reported as damage to a file.
//
// Ownership and threads: there is no shared error state. Each EStrataEngineError carries
// its code, message, contexts and OS error number, so any thread may raise at any time and
// no raise changes an exception already in flight.
//
// Contexts, by number: 3 database (for local tables the data directory path), 4 table name,
// 5 field name, 6 index name, 7 detail text. Numbers 1 and 2 (a database server and a user
// name) name nothing a local table has: they stay unused, so the messages keep their numbers.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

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
inline constexpr TErrorCode STRATA_LOCKED = 10241;
inline constexpr TErrorCode STRATA_UNLOCKFAILED = 10242;
inline constexpr TErrorCode STRATA_LOCKTIMEOUT = 10249;
inline constexpr TErrorCode STRATA_RECLOCKFAILED = 10258;
inline constexpr TErrorCode STRATA_NOTSUFFTABLERIGHTS = 10498;
inline constexpr TErrorCode STRATA_NOTABLOB = 10753;
inline constexpr TErrorCode STRATA_NOTINITIALIZED = 10758;
inline constexpr TErrorCode STRATA_OSENOENT = 11010;
inline constexpr TErrorCode STRATA_OSEMFILE = 11012;
inline constexpr TErrorCode STRATA_OSEACCES = 11013;
inline constexpr TErrorCode STRATA_OSEBADF = 11014;
inline constexpr TErrorCode STRATA_OSENOMEM = 11016;
inline constexpr TErrorCode STRATA_OSENODEV = 11023;
inline constexpr TErrorCode STRATA_OSENOTSAM = 11025;
inline constexpr TErrorCode STRATA_OSUNKNOWN = 11047;
inline constexpr TErrorCode STRATA_SQLPARSE = 11949;
inline constexpr TErrorCode STRATA_OLDVERSION = 12035;
inline constexpr TErrorCode STRATA_SEARCHCOLREQD = 12292;
inline constexpr TErrorCode STRATA_TABLEEXISTS = 13060;
inline constexpr TErrorCode STRATA_COMPRESS = 15001;
inline constexpr TErrorCode STRATA_UNCOMPRESS = 15002;
inline constexpr TErrorCode STRATA_CANNOTLOADLDDRV = 15878;

// Every context string is cut to this many characters, as the fixed buffers of the
// error information shown to users allow.
inline constexpr std::size_t MaxErrorContextLength = 255;
// GetErrorString never returns more than this many characters.
inline constexpr std::size_t MaxErrorStringLength = 254;

// The contexts of one error. Designated initialisers name the ones a raise fills:
// RaiseError(STRATA_OSENOENT, {.Table = path}).
struct TErrorContexts {
    std::string Database{};
    std::string Table{};
    std::string Field{};
    std::string Index{};
    std::string Detail{};

    // Context by number, 3 to 7; empty for any other.
    const std::string& operator[](int number) const;
};

class EStrataEngineError : public std::runtime_error {
public:
    EStrataEngineError(TErrorCode code, const std::string& engineMessage, TErrorContexts contexts,
                       std::int32_t osErrorCode);

    TErrorCode ErrorCode() const { return code_; }
    const std::string& EngineMessage() const { return engineMessage_; }
    const TErrorContexts& Contexts() const { return contexts_; }
    const std::string& DatabaseName() const { return contexts_.Database; }
    const std::string& TableName() const { return contexts_.Table; }
    const std::string& FieldName() const { return contexts_.Field; }
    const std::string& IndexName() const { return contexts_.Index; }
    const std::string& ExtraText() const { return contexts_.Detail; }
    std::int32_t OSErrorCode() const { return osErrorCode_; }

private:
    TErrorCode code_;
    std::string engineMessage_;
    TErrorContexts contexts_;
    std::int32_t osErrorCode_;
};

// Throws EStrataEngineError with the calling thread's last OS error and the contexts, each
// cut to MaxErrorContextLength characters.
[[noreturn]] void RaiseError(TErrorCode code, const TErrorContexts& contexts = {});

// Whether the code is one of damage to a table's files (8961, 8962, 8963, 8965): what a repair
// of the table can mend.
constexpr bool IsCorruptionCode(TErrorCode code) {
    return code == STRATA_HEADERCORRUPT || code == STRATA_FILECORRUPT || code == STRATA_MEMOCORRUPT ||
           code == STRATA_INDEXCORRUPT;
}

// Raises a damage code (8961, 8962, 8963, 8965) with the contexts given (the table's) and
// Detail "<file>, <unit>: <problem>", e.g. "/data/base.IDX, page 17: key count 0 on a leaf".
// An empty unit leaves out ", <unit>".
[[noreturn]] void RaiseCorruption(TErrorCode code, TErrorContexts contexts, std::string_view file,
                                  std::string_view unit, std::string_view problem);

// Throws std::logic_error "<what> (<file name>:<line>)": a broken invariant of the engine.
[[noreturn]] void FailAssertion(const char* what, const char* file, int line);

// Checked in every build type: a broken invariant must stop the engine before it writes
// anything based on it.
#define STRATA_ASSERT(condition, what) \
    do {                                \
        if (!(condition)) ::strata::FailAssertion(what, __FILE__, __LINE__); \
    } while (false)

// The code's message with the contexts filled in; at most 254 characters; "An unknown
// error occurred" for a code without a message.
std::string GetErrorString(TErrorCode code, const TErrorContexts& contexts);

// The code's constant name ("STRATA_OSENOENT"); empty for an unknown code.
std::string TranslateErrorConstant(TErrorCode code);

}  // namespace strata
