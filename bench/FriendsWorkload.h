// The address book's entries as the benchmarks generate them, one at a time so that a large
// table never has to be held in memory, and the two ways they are stored: the fields of an
// engine record image, and the columns of the same table in SQLite.
#pragma once

#include "engine/format/FieldValues.h"
#include "engine/format/TableDefinitionChecks.h"
#include "schema/FriendsGenerator.h"
#include "schema/FriendsTable.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace strata::benchmarks {

inline constexpr int FriendsFieldCount = 13;
inline constexpr int NickField = 1;
inline constexpr int DateField = 7;   // DR
inline constexpr int PhotoField = 8;  // Foto

struct TFriend {
    std::array<std::string, FriendsFieldCount + 1> Texts;  // by field position; empty: null
    std::optional<std::int32_t> DayNumber;
};

// An entry of the strata tool's generator (Cyrillic names in the table's code page), its
// photo left out.
inline TFriend FromGenerated(const schema::TGeneratedFriend& generated) {
    TFriend entry;
    entry.Texts = generated.Texts;
    entry.DayNumber = generated.Birthday;
    return entry;
}

// Address book entries as people keep them: names, nicknames, most with an e-mail address and
// a telephone, some with a home page, an ICQ number and a note. The same seed gives the same
// entries.
class TFriendsGenerator {
public:
    explicit TFriendsGenerator(unsigned seed) : Random(seed) {}

    TFriend Next() {
        static const char* const firstNames[] = {"Aleksandr", "Sergei", "Dmitri", "Andrei", "Aleksei", "Maksim",
                                                 "Ivan", "Mikhail", "Nikolai", "Pavel", "Olga", "Tatiana",
                                                 "Elena", "Natalia", "Irina", "Svetlana", "Anna", "Maria",
                                                 "Ekaterina", "Yulia"};
        static const char* const patronymics[] = {"Aleksandrovich", "Sergeevich", "Dmitrievich", "Andreevich",
                                                  "Ivanovna", "Mikhailovna", "Nikolaevna", "Petrovich",
                                                  "Vladimirovna", "Yurievich"};
        static const char* const families[] = {"Ivanov", "Smirnov", "Kuznetsov", "Popov", "Vasiliev", "Petrov",
                                               "Sokolov", "Mikhailov", "Novikov", "Fedorov", "Morozov", "Volkov",
                                               "Alekseev", "Lebedev", "Semenov", "Egorov", "Pavlov", "Kozlov",
                                               "Stepanov", "Nikolaev"};
        static const char* const nicks[] = {"sasha", "serge", "dima", "andy", "lyoha", "max", "vanya", "misha",
                                            "kolya", "pasha", "olya", "tanya", "lena", "natasha", "ira", "sveta",
                                            "anya", "masha", "katya", "yulka"};
        static const char* const domains[] = {"mail.ru", "yandex.ru", "gmail.com", "rambler.ru", "list.ru"};
        static const char* const words[] = {"met", "at", "the", "university", "works", "in", "Moscow", "likes",
                                            "chess", "and", "hiking", "old", "friend", "from", "school", "call",
                                            "after", "six", "birthday", "party", "neighbour", "colleague"};
        TFriend entry;
        const std::string nick = std::string(Pick(nicks)) + (Random() % 3 == 0 ? "_" + Digits(2) : "");
        entry.Texts[1] = nick;
        if (Random() % 3 == 0) entry.Texts[2] = std::string(Pick(nicks)) + "ka";
        if (Random() % 8 == 0) entry.Texts[3] = "the " + std::string(Pick(nicks));
        entry.Texts[4] = Pick(families);
        entry.Texts[5] = Pick(firstNames);
        entry.Texts[6] = Pick(patronymics);
        if (Random() % 5 != 0) entry.DayNumber = 711'858 + static_cast<std::int32_t>(Random() % 21'900);  // 1950-2009
        if (Random() % 4 == 0) entry.Texts[9] = "www." + nick + ".narod.ru";
        if (Random() % 5 != 0) entry.Texts[10] = nick + "@" + Pick(domains);
        if (Random() % 3 == 0) entry.Texts[11] = Digits(9);
        if (Random() % 10 != 0)
            entry.Texts[12] = "+7 9" + Digits(2) + " " + Digits(3) + "-" + Digits(2) + "-" + Digits(2);
        if (Random() % 2 == 0) {
            std::string note = Pick(words);
            const std::size_t length = 10 + Random() % 90;
            while (note.size() < length) note += std::string(" ") + Pick(words);
            note.resize(std::min<std::size_t>(note.size(), 100));
            while (!note.empty() && note.back() == ' ') note.pop_back();
            entry.Texts[13] = note;
        }
        return entry;
    }

    // Drawn from after the entries so far, for whatever else the benchmark needs at random.
    std::mt19937& GetRandom() { return Random; }

private:
    template <std::size_t N>
    const char* Pick(const char* const (&names)[N]) {
        return names[Random() % N];
    }

    std::string Digits(int count) {
        std::string digits;
        for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + Random() % 10);
        return digits;
    }

    std::mt19937 Random;
};

// A run's friends and one photo's bytes, made once before anything is timed. The photo is
// random bytes: a photograph does not compress.
struct TFriendsWorkload {
    std::vector<TFriend> Friends;
    std::vector<std::uint8_t> Photo;
};

inline TFriendsWorkload MakeFriendsWorkload(unsigned seed, std::size_t friends, std::size_t photoSize) {
    TFriendsGenerator generator(seed);
    TFriendsWorkload built;
    built.Friends.resize(friends);
    for (TFriend& entry : built.Friends) entry = generator.Next();
    built.Photo.resize(photoSize);
    for (std::uint8_t& byte : built.Photo) byte = static_cast<std::uint8_t>(generator.GetRandom()());
    return built;
}

// The address book's table with a non-unique, case-insensitive index of that name on Nick.
inline TTableDefinition IndexedFriendsDefinition(const char* nickIndexName) {
    TTableDefinition definition;
    definition.FieldDefinitions = schema::FriendsFieldDefinitions();
    definition.BlobBlockSize = 512;  // the address book's
    TIndexDefinition& nick = definition.IndexDefinitions[1];
    nick.IndexName.Set(nickIndexName);
    nick.CaseInsensitive = 1;
    nick.KeyFields[0] = NickField;
    definition.IndexCount = 1;
    VerifyIndexInformation(definition.FieldDefinitions, definition.IndexDefinitions, definition.IndexCount, true,
                           {"", "base"});
    return definition;
}

// The entry's fields put into a record image as a cursor puts them (no photo); `fields` are
// the table's definitions by position - 1. The record header is left as it is.
inline void PutFriend(std::span<std::uint8_t> image, const std::vector<TFieldDefinition>& fields, const TFriend& entry) {
    for (int position = 1; position <= FriendsFieldCount; ++position) {
        const TFieldDefinition& definition = fields[static_cast<std::size_t>(position - 1)];
        if (position == DateField) {
            if (entry.DayNumber) PutIntegerValue(image, definition, *entry.DayNumber);
        } else if (position != PhotoField && !entry.Texts[position].empty()) {
            PutStringValue(image, definition, 0, 0, entry.Texts[position]);
        }
    }
}

// The same table in SQLite.
inline constexpr const char* SqliteCreateFriends =
    "CREATE TABLE base (Nick TEXT, Nick2 TEXT, Nick3 TEXT, Family TEXT, Imya TEXT, Otchestvo TEXT, DR INTEGER, "
    "Foto BLOB, WWW TEXT, email TEXT, ICQ TEXT, Telefone TEXT, Opis TEXT)";
inline constexpr const char* SqliteInsertFriend = "INSERT INTO base VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The entry's values bound to SqliteInsertFriend; the photo, when given, in the Foto column.
// The entry and the photo must outlive the statement's next step.
inline void BindFriend(sqlite3_stmt* insert, const TFriend& entry, const std::uint8_t* photo, int photoSize) {
    for (int position = 1; position <= FriendsFieldCount; ++position) {
        if (position == DateField) {
            if (entry.DayNumber) sqlite3_bind_int(insert, position, *entry.DayNumber);
            else sqlite3_bind_null(insert, position);
        } else if (position == PhotoField) {
            if (photo != nullptr) sqlite3_bind_blob(insert, position, photo, photoSize, SQLITE_STATIC);
            else sqlite3_bind_null(insert, position);
        } else if (entry.Texts[position].empty()) {
            sqlite3_bind_null(insert, position);
        } else {
            sqlite3_bind_text(insert, position, entry.Texts[position].data(),
                              static_cast<int>(entry.Texts[position].size()), SQLITE_STATIC);
        }
    }
}

}  // namespace strata::benchmarks
