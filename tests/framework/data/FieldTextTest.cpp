// The text boundary: table bytes to Unicode and back, and the validator of the edits.
#include "framework/data/FieldText.h"
#include "tests/support/AnsiText.h"

#include <gtest/gtest.h>

#include <string>

namespace framework {
namespace {

using strata::Ansi;

TEST(TableText, CyrillicRoundTripsThroughUnicode) {
    const QString text = QString::fromUtf8("Ёжик Пётр, №5 — «Привет»");
    const std::optional<std::string> bytes = UnicodeToTableText(text);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, Ansi("Ёжик Пётр, №5 — «Привет»"));
    // The sizes compare bytes with QString UTF-16 units, so the check shows that each character of
    // this text maps to a single table byte.
    EXPECT_EQ(bytes->size(), static_cast<std::size_t>(text.size()));  // one byte a character
    EXPECT_EQ(TableTextToUnicode(*bytes), text);
}

TEST(TableText, EveryAssignedByteComesBackFromUnicode) {
    std::string all;
    // The loop starts at 1, so byte zero is left out as well; the other 254 bytes must survive
    // both conversions unchanged.
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != 0x98) all += static_cast<char>(byte);  // the one byte Windows-1251 leaves unassigned
    }
    EXPECT_EQ(UnicodeToTableText(TableTextToUnicode(all)), all);
}

TEST(TableText, ACharacterOutsideTheCodePageIsRefused) {
    for (const char* utf8 : {"Müller", "日本", "smile \xF0\x9F\x98\x80", "\xC5\x81\xC3\xB3\x64\xC5\xBA"}) {
        // A refused text yields an empty optional rather than a string with replacement bytes.
        EXPECT_FALSE(UnicodeToTableText(QString::fromUtf8(utf8)).has_value()) << utf8;
    }
    EXPECT_FALSE(UnicodeToTableText(QString(QChar(0xD800))).has_value());  // a lone surrogate
    // Empty input is not refused: it converts to an empty string.
    EXPECT_EQ(UnicodeToTableText(QString()), std::string());
}

TEST(TableTextValidator, RefusesWhatTheCodePageCannotHoldAndCountsTableCharacters) {
    // The limit of 5 counts characters as the table stores them, not UTF-8 bytes; going over it,
    // or using a character outside the code page, gives Invalid rather than Intermediate.
    TTableTextValidator validator(5);
    const struct {
        const char* utf8;
        QValidator::State expected;
    } cases[] = {
        {"", QValidator::Acceptable},
        {"Пётр", QValidator::Acceptable},
        {"Пётрр", QValidator::Acceptable},  // 5 characters, though 10 bytes of UTF-8
        {"Пётррр", QValidator::Invalid},
        {"Jürg", QValidator::Invalid},
        {"a\xF0\x9F\x98\x80", QValidator::Invalid},
    };
    for (const auto& c : cases) {
        QString input = QString::fromUtf8(c.utf8);
        int position = 0;
        EXPECT_EQ(validator.validate(input, position), c.expected) << c.utf8;
    }

    // A validator built without a limit accepts 1000 Cyrillic characters.
    TTableTextValidator unlimited;
    QString longText(1000, QChar(0x0416));  // Ж
    int position = 0;
    EXPECT_EQ(unlimited.validate(longText, position), QValidator::Acceptable);
}

}  // namespace
}  // namespace framework
