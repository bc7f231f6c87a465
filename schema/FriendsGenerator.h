// Made-up friends for the address book's table, for demos, tests and benchmarks: Cyrillic
// and Latin nicknames, Russian names (surname and patronymic agreeing with the first name),
// birthdays from 1940 to 2000, home pages, e-mail addresses, messenger and phone numbers,
// descriptions and, when asked, small photos (24-bit BMP files).
//
// Deterministic: the same seed gives the same friends, on every machine (the generator draws
// from std::mt19937_64, whose output the standard fixes, and uses no library distribution).
// Texts are in the table's code page and fit their fields' sizes.
#pragma once

#include "schema/FriendsTable.h"

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace strata::schema {

struct TGeneratedFriend {
    // By field position (TFriendsField); empty: null. DR and Foto are not texts.
    std::array<std::string, FriendsFieldCount + 1> Texts;
    std::optional<std::int32_t> Birthday;  // day number
    std::vector<std::uint8_t> Photo;       // empty: none
};

class TFriendsGenerator {
public:
    TFriendsGenerator(std::uint64_t seed, bool photos) : Random(seed), Photos(photos) {}
    TGeneratedFriend Next();

private:
    // 0 ... count - 1.
    std::uint32_t Below(std::uint32_t count);
    bool OneIn(std::uint32_t count) { return Below(count) == 0; }
    std::string Digits(int count);
    std::vector<std::uint8_t> Photo();

    std::mt19937_64 Random;
    bool Photos;
};

// A BMP file (24 bits a pixel, bottom-up rows padded to 4 bytes) of the given pixels,
// row-major from the top, three bytes (blue, green, red) each.
std::vector<std::uint8_t> EncodeBmp(int width, int height, const std::vector<std::uint8_t>& pixels);

}  // namespace strata::schema
