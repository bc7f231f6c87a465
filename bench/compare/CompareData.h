// What both engines are given and how both judge it: the friends of the strata tool's
// generator, the Nick values looked for, the prefixes typed into the search window, the
// photo, the case mapping the search compares with and the calendar of the birthday walk.
// Each is made the same way on both sides so that their answers can be compared.
#pragma once

#include "bench/compare/CompareSide.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace strata::compare {

// `count` friends of the generator, the first `skip` passed over.
std::vector<TFriend> GenerateFriends(std::uint64_t seed, std::int32_t skip, std::int32_t count);

// `count` Nick values of stored records, each drawn as a uniformly chosen record's (of the
// first `stored`), so common nicks come up as often as they are stored.
std::vector<std::string> SampleNicks(const std::vector<TFriend>& stored, int count, unsigned seed);

// The table code page's upper case of each byte, as the engine maps case (language 0);
// the search on both sides compares through it.
class TUpperCase {
public:
    TUpperCase();
    char operator()(char c) const { return Upper[static_cast<unsigned char>(c)]; }
    std::string operator()(std::string_view text) const;
    // Whether `text` (of that many bytes) begins with the upper-cased prefix.
    bool BeginsWith(const char* text, std::size_t length, const std::string& upperPrefix) const;

private:
    std::array<char, 256> Upper{};
};

const TUpperCase& UpperCase();

// Two-letter prefixes typed in mixed case: the beginnings of stored surnames, and some that
// no surname has (the user typing a friend who is not in the book: a scan of the table).
std::vector<TSearchPrefix> SearchPrefixes();

// The Nick values that begin with the Cyrillic letter "М" (a range of the table's order, as a
// user's filter on the first letter asks for it).
TNickRange CyrillicEmRange();

// Month and day of a day number, as the birthday reminder splits a date.
struct TMonthDay {
    unsigned Month = 0;
    unsigned Day = 0;
};
TMonthDay MonthDayOf(std::int32_t dayNumber);
// A null DR reads as the date value 0: 30 December 1899.
TMonthDay MonthDayOfNullDate();
// Today's local date.
TMonthDay Today();

// Distinct record numbers from 1 to `records`, `count` of them in random order.
std::vector<std::int32_t> RandomRecords(std::int32_t records, std::int32_t count, unsigned seed);

// The photo's bytes (random: a photograph does not compress) and its stamp, the friend's
// index in the first four bytes.
std::vector<std::uint8_t> MakePhoto(std::size_t size, unsigned seed);
void StampPhoto(std::vector<std::uint8_t>& photo, std::int32_t index);

}  // namespace strata::compare
