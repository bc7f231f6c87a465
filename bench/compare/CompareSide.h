// One engine under comparison, as the comparison drives it: the same workloads on the same
// address book table, each answering with what it found so that the run can hold the two
// engines' answers against each other.
//
// States: no table open -> a table open (CreateTable exclusively, or OpenTable exclusively
// or shared) -> none (CloseTable). Every workload works on the open table but
// OpenAndReadFirst, which opens and closes its own in a fresh child process. Record numbers are the numbers of the
// records in the order they were appended, from 1 (the engine's physical record numbers,
// SQLite's rowids); 0 stands for "none".
#pragma once

#include "bench/FriendsWorkload.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace strata::compare {

using benchmarks::TFriend;

// What a full scan saw: cheap sums over every field of every record, which two engines
// holding the same records agree on.
struct TScanSums {
    std::int64_t Records = 0;
    std::int64_t TextBytes = 0;
    std::int64_t NullFields = 0;
    std::int64_t DaySum = 0;
    bool operator==(const TScanSums&) const = default;
};

// A search's prefix as typed (table code page), and its upper case form, compared against.
struct TSearchPrefix {
    std::string Typed;
    std::string Upper;
};

// A range of Nick values, from From (included) to To (excluded), compared without regard to
// case; in the table's code page.
struct TNickRange {
    std::string From;
    std::string To;
};

// What the birthday walk found: the matching records and a sum over their Nick values.
struct TBirthdays {
    std::vector<std::int32_t> Records;
    std::int64_t NickBytes = 0;
    bool operator==(const TBirthdays&) const = default;
};

// The two fields a modification changes and their values for record n.
inline constexpr std::uint16_t EmailField = 10;
inline constexpr std::uint16_t PhoneField = 12;
std::string ModifiedEmail(std::int32_t recordNumber);
std::string ModifiedPhone(std::int32_t recordNumber);

class TCompareSide {
public:
    virtual ~TCompareSide() = default;
    virtual const char* Name() const = 0;

    // A new table with the Nick index (`indexed`) or none, left open exclusively.
    virtual void CreateTable(const std::string& table, bool indexed) = 0;
    virtual void OpenTable(const std::string& table, bool exclusive) = 0;
    // Whatever an exclusive table still caches goes to its files.
    virtual void CloseTable() = 0;
    // Empties the engine's own caches of the open table (not the system's page cache).
    virtual void DropCaches() = 0;
    virtual std::int64_t RecordCount() = 0;
    // The table's files, as they are once closed.
    virtual std::int64_t BytesOnDisk(const std::string& table) const = 0;

    // The friends as new records: as one batch on an exclusive table (SQLite: one
    // transaction); one by one, each visible to other processes when it returns, on a shared
    // one.
    virtual void Append(std::span<const TFriend> friends) = 0;
    virtual TScanSums FullScan() = 0;
    // Each Nick found exactly (without regard to case) through the index: the first record in
    // index order with it.
    virtual std::vector<std::int32_t> FindNicks(const std::vector<std::string>& nicks) = 0;
    // For each prefix, the first record in table order whose Family begins with it, without
    // regard to case.
    virtual std::vector<std::int32_t> SearchFamilies(const std::vector<TSearchPrefix>& prefixes) = 0;
    // Every record whose Nick lies in the range, in ascending record number, each record read;
    // through the Nick index (`indexed`) or by looking at every record.
    virtual std::vector<std::int32_t> FilterNickRange(const TNickRange& range, bool indexed) = 0;
    // Every record whose DR falls on that day and month (a null DR counting as 30 December).
    virtual TBirthdays BirthdayWalk(unsigned month, unsigned day) = 0;
    // E-mail and telephone of those records set to ModifiedEmail / ModifiedPhone.
    virtual void Modify(const std::vector<std::int32_t>& records) = 0;
    virtual void Delete(const std::vector<std::int32_t>& records) = 0;
    // `friends` appended with the photo in Foto, its first four bytes the friend's index.
    virtual void AppendWithPhotos(std::span<const TFriend> friends, std::vector<std::uint8_t> photo) = 0;
    // Every record's photo read whole; the number of photos read, each equal to the photo
    // written (stamped) or the run fails.
    virtual std::int32_t ReadPhotos(std::vector<std::uint8_t> photo) = 0;
    // In a fresh process: opens the table shared as the address book does and reads every
    // field of its first `count` records; the same sums as a full scan of those.
    virtual TScanSums OpenAndReadFirst(const std::string& table, int count) = 0;
};

}  // namespace strata::compare
