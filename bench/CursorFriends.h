// The benchmarks' friends put into a record image through the table cursor, as the address
// book's edit form puts them: one PutField a value, null fields left as InitRecord made them.
#pragma once

#include "engine/cursor/DataCursor.h"

#include "bench/FriendsWorkload.h"

#include <cstdint>
#include <span>
#include <string>

namespace strata::benchmarks {

inline std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The entry's values into a record image fresh from InitRecord (no photo).
inline void PutFriendFields(const TDataCursor& cursor, std::span<std::uint8_t> record, const TFriend& entry) {
    for (std::uint16_t position = 1; position <= FriendsFieldCount; ++position) {
        if (position == DateField) {
            if (!entry.DayNumber) continue;
            const std::int32_t day = *entry.DayNumber;
            cursor.PutField(position, record, false, false, {reinterpret_cast<const std::uint8_t*>(&day), sizeof day});
        } else if (position != PhotoField && !entry.Texts[position].empty()) {
            cursor.PutField(position, record, false, false, Bytes(entry.Texts[position]));
        }
    }
}

}  // namespace strata::benchmarks
