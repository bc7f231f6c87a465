// How the components report failure: engine result codes become the engine's own exception
// (EStrataEngineError, raised through RaiseError so that it records the contexts and the
// operating system's error), and misuse of a component becomes the framework's
// EDatabaseError with one of the fixed texts below.
//
// Codes: the engine's data directory operations answer 0 or the negative of a code
// (-11013 for a table in use). Check treats a negative result as that code, so -11013 and
// 11013 both raise error 11013; a code reaches the caller with its own number and message
// whichever way the engine returned it.
#pragma once

#include <string_view>

namespace components {

// Raises EStrataEngineError for the code (its magnitude when negative).
[[noreturn]] void DbiError(int code);
// Nothing for 0; DbiError for anything else.
void Check(int code);

// Texts of the components, "%s" filled by framework::FormatMessage.
inline constexpr std::string_view SSessionNameMissing = "Session name is missing.";
inline constexpr std::string_view SInvalidSessionName = "Session name %s is not valid.";
inline constexpr std::string_view SDuplicateSessionName = "Session name %s already exists.";
inline constexpr std::string_view SSessionActive = "Cannot perform this operation on an active session.";
inline constexpr std::string_view SAutoSessionActive = "Cannot perform this operation on the active auto-session.";
inline constexpr std::string_view SRemoteSessionsUnsupported = "Remote sessions are not supported.";
inline constexpr std::string_view SDatabaseNameMissing = "Database name is missing.";
inline constexpr std::string_view SInvalidDatabaseName = "Database name %s is not valid.";
inline constexpr std::string_view SDuplicateDatabaseName = "Database name %s already exists.";
inline constexpr std::string_view SDatabaseOpen = "Cannot perform this operation on an open database.";
inline constexpr std::string_view SDatabaseClosed = "Cannot perform this operation on a closed database.";
inline constexpr std::string_view SInTransaction = "Database %s already has an active transaction.";
inline constexpr std::string_view SNotInTransaction = "Database %s has no active transaction.";
inline constexpr std::string_view SHandleError = "Error creating table handle.";
inline constexpr std::string_view SLookupFieldCount = "Lookup answers the value of one field only.";
inline constexpr std::string_view SMissingTableName = "Missing table name.";
inline constexpr std::string_view SNoIndexForFields = "No index covers the fields '%s'.";

}  // namespace components
