/*
 * Produces made-up address book records from a seeded 64-bit Mersenne Twister; each Next call
 * fills the text fields, an optional birthday and an optional gradient thumbnail. Every choice is
 * one Below draw reduced modulo a count, and OneIn turns a draw into a one-in-n chance for an
 * optional field, so the sequence of draws alone fixes the output. Texts pass through Ansi into
 * the table's code page, which throws std::logic_error for any text that does not fit. Photo
 * builds the pixels and hands them to EncodeBmp, which also stands on its own as a BMP encoder.
 */
#include "schema/FriendsGenerator.h"

#include "engine/format/DateTimeValues.h"
#include "support/TableText.h"

#include <iterator>
#include <stdexcept>
#include <string_view>

namespace strata::schema {

namespace {

// Surnames in their male form; every one takes "а" for a woman.
constexpr std::string_view Surnames[] = {
    "Иванов", "Смирнов", "Кузнецов", "Попов", "Соколов", "Лебедев", "Козлов", "Новиков", "Морозов", "Петров",
    "Волков", "Соловьёв", "Васильев", "Зайцев", "Павлов", "Семёнов", "Голубев", "Виноградов", "Богданов", "Фёдоров",
};
constexpr std::string_view MaleNames[] = {
    "Александр", "Сергей", "Дмитрий", "Андрей", "Алексей", "Максим", "Евгений", "Иван", "Михаил", "Артём",
};
constexpr std::string_view FemaleNames[] = {
    "Ольга", "Татьяна", "Елена", "Наталья", "Ирина", "Светлана", "Анна", "Юлия", "Мария", "Екатерина",
};
// A father's name as a son's and as a daughter's patronymic.
struct TPatronymic {
    std::string_view Male;
    std::string_view Female;
};
constexpr TPatronymic Patronymics[] = {
    {"Александрович", "Александровна"}, {"Сергеевич", "Сергеевна"}, {"Дмитриевич", "Дмитриевна"},
    {"Андреевич", "Андреевна"},         {"Иванович", "Ивановна"},   {"Петрович", "Петровна"},
    {"Николаевич", "Николаевна"},       {"Владимирович", "Владимировна"},
};
constexpr std::string_view CyrillicNicks[] = {
    "Ёжик", "Котёнок", "Медведь", "Лис", "Солнышко", "Зайка", "Волчара", "Птичка", "Доктор", "Шаман",
};
constexpr std::string_view LatinNicks[] = {
    "Shadow", "Neo", "Lynx", "Ghost", "Zorro", "Bender", "Matrix", "Pilot", "Dragon", "Kitty",
};
constexpr std::string_view MailDomains[] = {"mail.ru", "yandex.ru", "rambler.ru", "list.ru", "gmail.com"};
constexpr std::string_view Descriptions[] = {
    "Познакомились в институте, любит шахматы",
    "Коллега по работе, играет на гитаре",
    "Сосед по даче, рыбак и грибник",
    "Встретились на форуме, пишет стихи",
    "Одноклассник, живёт в Санкт-Петербурге",
    "Знакомая по турпоходу на Алтай",
    "Программист, фанат фантастики",
};

// The birthdays run from 1 January 1940 to 31 December 2000.
constexpr int FirstBirthYear = 1940;
constexpr int LastBirthYear = 2000;
// Photos are thumbnails: a few kilobytes each.
constexpr int MinPhotoSide = 16;
constexpr int MaxPhotoSide = 48;

// The index wraps modulo the array length, so any index selects an element.
template <std::size_t N>
std::string_view Pick(const std::string_view (&list)[N], std::uint32_t index) {
    return list[index % N];
}

// The texts above are UTF-8 of characters the table's code page holds.
std::string Ansi(std::string_view text) {
    std::optional<std::string> bytes = Utf8ToAnsi(text);
    if (!bytes) throw std::logic_error("a sample text does not fit the table's code page");
    return *bytes;
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Writes the low `size` bytes of value, least significant first. The range offset to offset + size
// must already exist in bytes.
void PutLittleEndian(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// The 64-bit draw is reduced modulo count, so count must be nonzero; for example, Below(10) yields
// 0 to 9.
std::uint32_t TFriendsGenerator::Below(std::uint32_t count) {
    return static_cast<std::uint32_t>(Random() % count);
}

// Each digit costs one draw, and leading zeros can occur, for example "07".
std::string TFriendsGenerator::Digits(int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) digits.push_back(static_cast<char>('0' + Below(10)));
    return digits;
}

// The order of draws is part of the output: reordering, adding or removing a draw changes this
// friend and every later one for the same seed.
TGeneratedFriend TFriendsGenerator::Next() {
    TGeneratedFriend result;
    auto& texts = result.Texts;
    // Drawn first because it sets the surname ending, the first name list and the patronymic form.
    const bool female = OneIn(2);
    // Drawn even when the nick turns out Cyrillic, because the handle below is built from it.
    const std::string_view latin = Pick(LatinNicks, Below(std::size(LatinNicks)));
    texts[ffNick] = OneIn(2) ? std::string(latin) + Digits(2) : Ansi(Pick(CyrillicNicks, Below(std::size(CyrillicNicks))));
    if (OneIn(3)) texts[ffNick2] = Ansi(Pick(CyrillicNicks, Below(std::size(CyrillicNicks))));
    if (OneIn(8)) texts[ffNick3] = std::string(Pick(LatinNicks, Below(std::size(LatinNicks))));
    // The feminine ending is appended before conversion, so the whole surname passes through Ansi.
    texts[ffFamily] = Ansi(std::string(Pick(Surnames, Below(std::size(Surnames)))) + (female ? "а" : ""));
    texts[ffImya] = Ansi(female ? Pick(FemaleNames, Below(std::size(FemaleNames))) : Pick(MaleNames, Below(std::size(MaleNames))));
    const TPatronymic& patronymic = Patronymics[Below(std::size(Patronymics))];
    texts[ffOtchestvo] = Ansi(female ? patronymic.Female : patronymic.Male);
    // Nine friends in ten get a birthday; the rest leave it null.
    if (!OneIn(10)) {
        const std::int32_t first = *EncodeDayNumber(FirstBirthYear, 1, 1);
        const std::int32_t last = *EncodeDayNumber(LastBirthYear, 12, 31);
        // The span counts both ends, so both 1 January 1940 and 31 December 2000 can be drawn.
        result.Birthday = first + static_cast<std::int32_t>(Below(static_cast<std::uint32_t>(last - first + 1)));
    }
    // One handle serves both WWW and e-mail, so the two agree, for example "neo42".
    const std::string handle = LowerAscii(latin) + Digits(2);
    if (OneIn(3)) texts[ffWWW] = "www." + handle + ".narod.ru";
    if (!OneIn(4)) texts[ffEmail] = handle + "@" + std::string(Pick(MailDomains, Below(std::size(MailDomains))));
    // The first digit is 1 to 9 and eight more follow: nine digits with no leading zero.
    if (OneIn(2)) texts[ffICQ] = std::to_string(1 + Below(9)) + Digits(8);
    // This gives, for example, "+7 912 345-67-89", 16 characters, within Telefone's 20.
    texts[ffTelefone] = "+7 9" + Digits(2) + " " + Digits(3) + "-" + Digits(2) + "-" + Digits(2);
    if (OneIn(2)) texts[ffOpis] = Ansi(Pick(Descriptions, Below(std::size(Descriptions))));
    // Photos come only from a generator built with photos, and then for three friends in four.
    if (Photos && !OneIn(4)) result.Photo = Photo();
    return result;
}

// A diagonal blend of two random colours.
std::vector<std::uint8_t> TFriendsGenerator::Photo() {
    // Below(33) makes each side 16 to 48 pixels inclusive.
    const int width = MinPhotoSide + static_cast<int>(Below(MaxPhotoSide - MinPhotoSide + 1));
    const int height = MinPhotoSide + static_cast<int>(Below(MaxPhotoSide - MinPhotoSide + 1));
    std::uint8_t from[3], to[3];
    for (int channel = 0; channel < 3; ++channel) {
        from[channel] = static_cast<std::uint8_t>(Below(256));
        to[channel] = static_cast<std::uint8_t>(Below(256));
    }
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width * height * 3));
    // Each channel moves linearly with x + y, from `from` at the top left to `to` at the bottom
    // right. Because the arithmetic is done in int, it stays between the two colours. For example,
    // with 10 to 250, a 16 by 16 image and x + y = 15, the value is 10 + 240 * 15 / 30 = 130.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int channel = 0; channel < 3; ++channel)
                pixels.push_back(static_cast<std::uint8_t>(from[channel] + (to[channel] - from[channel]) * (x + y) /
                                                                               (width + height - 2)));
    return EncodeBmp(width, height, pixels);
}

std::vector<std::uint8_t> EncodeBmp(int width, int height, const std::vector<std::uint8_t>& pixels) {
    constexpr std::size_t FileHeaderSize = 14;
    constexpr std::size_t InfoHeaderSize = 40;
    // Each row is padded up to a multiple of four bytes: a width of 17 gives 51 bytes, padded to
    // 52.
    const std::size_t rowSize = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    const std::size_t imageSize = rowSize * static_cast<std::size_t>(height);
    // The zero fill leaves the compression field, the colour counts and the row padding at 0.
    std::vector<std::uint8_t> bytes(FileHeaderSize + InfoHeaderSize + imageSize, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLittleEndian(bytes, 2, static_cast<std::uint32_t>(bytes.size()), 4);
    PutLittleEndian(bytes, 10, FileHeaderSize + InfoHeaderSize, 4);
    PutLittleEndian(bytes, 14, InfoHeaderSize, 4);
    PutLittleEndian(bytes, 18, static_cast<std::uint32_t>(width), 4);
    // A positive height marks the rows as stored bottom up.
    PutLittleEndian(bytes, 22, static_cast<std::uint32_t>(height), 4);
    PutLittleEndian(bytes, 26, 1, 2);   // planes
    PutLittleEndian(bytes, 28, 24, 2);  // bits a pixel
    PutLittleEndian(bytes, 34, static_cast<std::uint32_t>(imageSize), 4);
    PutLittleEndian(bytes, 38, 2835, 4);  // 72 dots an inch, as pixels a metre
    PutLittleEndian(bytes, 42, 2835, 4);
    const std::size_t sourceRow = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        // Rows are stored from the bottom up.
        const std::size_t target = FileHeaderSize + InfoHeaderSize + rowSize * static_cast<std::size_t>(height - 1 - y);
        // Copies source row y into the mirrored slot height - 1 - y. pixels must hold width *
        // height * 3 bytes.
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(sourceRow * static_cast<std::size_t>(y)), sourceRow,
                    bytes.begin() + static_cast<std::ptrdiff_t>(target));
    }
    return bytes;
}

}  // namespace strata::schema
