// EDatabaseError, the exception of the dataset framework and the components above it, and the
// fixed texts it carries.
//
// The texts are part of what users see and what callers compare against, so each stands once
// here, exactly as users read it; "%s" and "%d" are filled in order by FormatMessage.
#pragma once

#include "framework/Exception.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace framework {

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// The text with each "%s" or "%d" replaced by the next argument, in order; a placeholder without
// an argument is left as it stands.
std::string FormatMessage(std::string_view text, std::initializer_list<std::string_view> arguments);

[[noreturn]] void DatabaseError(std::string message);
[[noreturn]] void DatabaseErrorFmt(std::string_view text, std::initializer_list<std::string_view> arguments);

// Texts of the dataset framework.
inline constexpr std::string_view SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr std::string_view SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr std::string_view SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr std::string_view SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr std::string_view SNotEditing = "Table is not in edit or insert mode.";
inline constexpr std::string_view SFieldNotFound = "Field '%s' not found";
inline constexpr std::string_view SFieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr std::string_view SFieldSizeMismatch = "Size mismatch for field '%s', expecting: %d actual: %d";
inline constexpr std::string_view SFieldRequired = "Field '%s' must have a value";
inline constexpr std::string_view SFieldReadOnly = "Field %s cannot be modified.";
inline constexpr std::string_view SFieldUnknownType = "Field '%s' is of an unknown type";
inline constexpr std::string_view SFieldValueError = "Invalid value for field '%s'";
inline constexpr std::string_view SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr std::string_view SFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr std::string_view SIndexNotFound = "Index '%s' not found";
inline constexpr std::string_view SDuplicateIndexName = "Duplicate index name '%s'";
inline constexpr std::string_view SBookmarkNotFound = "Record not found";
inline constexpr std::string_view SInvalidDate = "'%s' is not a valid date";
inline constexpr std::string_view SInvalidDateParts = "Invalid date: year %d, month %d, day %d";
inline constexpr std::string_view SDateOutOfRange = "Date value out of range";
inline constexpr std::string_view SInvalidDateFormat =
    "The short date format '%s' does not name the day, month and year once each";
inline constexpr std::string_view SInvalidBitmap = "Bitmap image is not valid";
inline constexpr std::string_view SFOpenError = "Cannot open file %s";
inline constexpr std::string_view SFCreateError = "Cannot create file %s";
inline constexpr std::string_view SReadError = "Stream read error";
inline constexpr std::string_view SWriteError = "Stream write error";
inline constexpr std::string_view SSeekError = "Stream seek error";

}  // namespace framework
