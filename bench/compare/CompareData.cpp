/*
 * Builds the inputs both engines are given and the case mapping and calendar their answers are
 * judged by. Friends come from the schema generator, run past `skip` entries so that a later batch
 * continues the loaded sequence. Nick samples, record choices and photo bytes each come from a
 * Mersenne Twister seeded by the caller, so the same arguments give the same data. The upper-case
 * table is built on the first call to UpperCase(), which SearchPrefixes calls for every prefix.
 */
#include "bench/compare/CompareData.h"

#include "engine/format/DateTimeValues.h"
#include "schema/FriendsGenerator.h"
#include "support/Collation.h"
#include "support/TableText.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <numeric>
#include <random>
#include <stdexcept>

namespace strata::compare {

std::string ModifiedEmail(std::int32_t recordNumber) { return "changed" + std::to_string(recordNumber) + "@mail.ru"; }
std::string ModifiedPhone(std::int32_t recordNumber) { return "+7 900 " + std::to_string(recordNumber); }

std::vector<TFriend> GenerateFriends(std::uint64_t seed, std::int32_t skip, std::int32_t count) {
    schema::TFriendsGenerator generator(seed, false);
    // Skipped friends are still generated, so the result is exactly positions skip to skip+count-1
    // of a run from the start.
    for (std::int32_t i = 0; i < skip; ++i) generator.Next();
    std::vector<TFriend> friends;
    friends.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) friends.push_back(benchmarks::FromGenerated(generator.Next()));
    return friends;
}

std::vector<std::string> SampleNicks(const std::vector<TFriend>& stored, int count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> nicks;
    nicks.reserve(static_cast<std::size_t>(count));
    // Draws with replacement: a nick held by many records comes up in proportion, and may repeat.
    for (int i = 0; i < count; ++i) nicks.push_back(stored[random() % stored.size()].Texts[benchmarks::NickField]);
    return nicks;
}

TUpperCase::TUpperCase() {
    for (int byte = 0; byte < 256; ++byte) {
        char c = static_cast<char>(byte);
        // Byte 0 maps to itself; every other byte goes alone through OSUpperString.
        if (byte != 0) OSUpperString(0, 0, &c, 1);
        Upper[static_cast<std::size_t>(byte)] = c;
    }
    // Both sides would agree on a mapping that left Cyrillic alone; the search would then
    // measure nothing of what the search window does.
    const std::optional<std::string> lower = Utf8ToAnsi("ив");
    const std::optional<std::string> upper = Utf8ToAnsi("ИВ");
    // Each converted byte of "ив" must map to the matching converted byte of "ИВ".
    if (!lower || !upper || (*this)(*lower) != *upper) throw std::runtime_error("no Cyrillic case mapping");
}

std::string TUpperCase::operator()(std::string_view text) const {
    std::string upper(text);
    for (char& c : upper) c = (*this)(c);
    return upper;
}

bool TUpperCase::BeginsWith(const char* text, std::size_t length, const std::string& upperPrefix) const {
    // Only the text side is upper-cased here, so upperPrefix must already be upper case, as
    // SearchPrefixes makes it.
    if (length < upperPrefix.size()) return false;
    for (std::size_t i = 0; i < upperPrefix.size(); ++i)
        if ((*this)(text[i]) != upperPrefix[i]) return false;
    return true;
}

const TUpperCase& UpperCase() {
    // Built on the first call; if the constructor throws, the next call tries again.
    static const TUpperCase upper;
    return upper;
}

TNickRange CyrillicEmRange() {
    const std::optional<std::string> from = Utf8ToAnsi("М");
    const std::optional<std::string> to = Utf8ToAnsi("Н");
    if (!from || !to) throw std::logic_error("the Nick range does not fit the code page");
    // The pair is read as Nick >= from and Nick < to.
    return {*from, *to};
}

std::vector<TSearchPrefix> SearchPrefixes() {
    // Mixed case on purpose: the search ignores it. The last three begin no surname.
    static const char* const typed[] = {"ив", "СМ", "кУ", "по", "Со", "ле", "ко", "НО", "мо", "пе", "во",
                                        "зА", "па", "Се", "го", "ви", "бо", "фё", "ЯР", "щу", "эл"};
    std::vector<TSearchPrefix> prefixes;
    for (const char* text : typed) {
        const std::optional<std::string> bytes = Utf8ToAnsi(text);
        if (!bytes) throw std::logic_error("a search prefix does not fit the code page");
        // Each prefix is kept as typed and upper-cased.
        prefixes.push_back({*bytes, UpperCase()(*bytes)});
    }
    return prefixes;
}

TMonthDay MonthDayOf(std::int32_t dayNumber) {
    using namespace std::chrono;
    // Day numbers are rebased to 1 January 1970, where sys_days counts from: that day's number
    // plus one gives month 1, day 2.
    static const std::int32_t dayNumberOf1970 = *EncodeDayNumber(1970, 1, 1);
    const year_month_day date{sys_days{days{dayNumber - dayNumberOf1970}}};
    return {static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day())};
}

TMonthDay MonthDayOfNullDate() { return MonthDayOf(DateTimeDayNumberDelta); }

TMonthDay Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_mon counts from 0, hence the +1.
    return {static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday)};
}

std::vector<std::int32_t> RandomRecords(std::int32_t records, std::int32_t count, unsigned seed) {
    std::vector<std::int32_t> numbers(static_cast<std::size_t>(records));
    std::iota(numbers.begin(), numbers.end(), 1);
    std::mt19937 random(seed);
    std::shuffle(numbers.begin(), numbers.end(), random);
    // Shuffling the whole range and keeping the first `count` gives distinct numbers, e.g. 7, 2, 9
    // for 10 records and a count of 3.
    numbers.resize(static_cast<std::size_t>(count));
    return numbers;
}

std::vector<std::uint8_t> MakePhoto(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> photo(size);
    // Each byte is the low eight bits of one 32-bit draw.
    for (std::uint8_t& byte : photo) byte = static_cast<std::uint8_t>(random());
    return photo;
}

void StampPhoto(std::vector<std::uint8_t>& photo, std::int32_t index) {
    // Writes the four bytes of `index` in host byte order; the photo must hold at least that many.
    std::memcpy(photo.data(), &index, sizeof index);
}

}  // namespace strata::compare
