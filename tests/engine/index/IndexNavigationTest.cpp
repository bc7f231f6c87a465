// Navigation in index order and key intervals against a sorted model.
//
// Each compression mode gets one file with three indexes of at least three levels: unique
// codes ascending and descending, and case-insensitive non-unique names (the same name in
// other letter cases, ordered by record ID). A quarter of the records are removed again. Random
// scopes (ranges with present and absent bounds, reversed ones, visibility bitmaps dense,
// sparse, empty and shorter than the records) drive every move; the model is the sorted list
// of the index's keys, ordered by plain bytes apart from the engine, and the rules of the
// moves written over list positions.
#include "engine/index/IndexIntervals.h"
#include "engine/index/IndexNavigation.h"
#include "engine/index/IndexPosition.h"
#include "support/RecordsBitmap.h"
#include "tests/engine/index/IndexFileFixture.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>

namespace strata::index_testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ when building with AddressSanitizer. The flag only lowers
// ScopeTrials.
constexpr bool SanitizedBuild = true;
#else
constexpr bool SanitizedBuild = false;
#endif

// Long keys (up to 201 bytes) keep pages small, so that these many records make three levels.
constexpr int RecordCount = 1'400;
// Random scopes per index; the sanitizers slow every step several times.
constexpr int ScopeTrials = SanitizedBuild ? 12 : 40;

using TKey = std::vector<std::uint8_t>;

// A key exactly as the engine builds it for one index, with the record it belongs to. Records are
// numbered from 1 to RecordCount.
struct TModelEntry {
    TKey Key;
    std::int32_t Record;
};

// Where the model stands: on entry Index, or nowhere.
struct TModelPlace {
    // With None set, both flags stay true, which is how ExpectAt and Describe see an empty
    // position ("0@0 BOF EOF").
    bool None = true;
    int Index = -1;
    bool AtBOF = true;
    bool AtEOF = true;

    // A place on an entry has both crack flags off unless the caller asks for one.
    static TModelPlace On(int index, bool atBOF = false, bool atEOF = false) { return {false, index, atBOF, atEOF}; }
};

// An index's keys in order and a scope over them; the moves' rules over list positions.
class TModel {
public:
    // Entries are sorted with the same Compare the moves use, so list positions are index ordinals
    // minus one.
    TModel(std::vector<TModelEntry> entries, bool descending) : Entries(std::move(entries)), Descending(descending) {
        std::sort(Entries.begin(), Entries.end(),
                  [this](const TModelEntry& a, const TModelEntry& b) { return Compare(a.Key, b.Key) < 0; });
    }

    // Every key of one index has the definition's KeySize, so a's length covers b too. Descending
    // negates plain byte order instead of sorting backwards.
    int Compare(const TKey& a, const TKey& b) const {
        const int result = std::memcmp(a.data(), b.data(), a.size());
        return Descending ? -result : result;
    }

    int Size() const { return static_cast<int>(Entries.size()); }
    const TModelEntry& operator[](int i) const { return Entries[static_cast<std::size_t>(i)]; }

    // The position of the first key >= key (Size() when none) and of the first key > key.
    int LowerBound(const TKey& key) const {
        // A linear scan is enough for 1,400 entries and leaves no room for a binary-search slip in
        // the model itself.
        int i = 0;
        while (i < Size() && Compare(Entries[i].Key, key) < 0) ++i;
        return i;
    }
    int UpperBound(const TKey& key) const {
        // For a unique key UpperBound is LowerBound + 1 when the key is present, and LowerBound
        // otherwise.
        int i = LowerBound(key);
        while (i < Size() && Compare(Entries[i].Key, key) == 0) ++i;
        return i;
    }

    // Only the bitmap's address is kept, so it must outlive every move checked under this scope.
    // An empty optional means no key bounds.
    void SetScope(std::optional<std::pair<TKey, TKey>> range, const TRecordsBitmap* visible) {
        Range = std::move(range);
        Visible = visible;
    }

    bool IsVisible(int i) const {
        if (Visible == nullptr) return true;
        const std::int32_t record = Entries[i].Record;
        // Records past the bitmap's length count as hidden. This matches kind 4 of
        // RandomVisibility, which sizes the bitmap for half the records.
        return record <= Visible->GetNumOfBits() && Visible->IsBitSet(record);
    }
    // Going forward only the high bound can be crossed, and going back only the low one. With no
    // range nothing is ever past a bound.
    bool IsPastBound(int i, bool forward) const {
        if (!Range) return false;
        return forward ? Compare(Entries[i].Key, Range->second) > 0 : Compare(Entries[i].Key, Range->first) < 0;
    }
    // End uses this; the walking moves test bounds and visibility separately, because they stop
    // differently on each.
    bool InScope(int i) const { return !IsPastBound(i, true) && !IsPastBound(i, false) && IsVisible(i); }

    // From i on in the direction: the first visible key, or past the bound, or ran out.
    TModelPlace Settle(int i, bool forward) const {
        // Hidden keys inside the bounds are passed over. The first key past the bound, or running
        // off the list, ends the search with no place.
        for (; i >= 0 && i < Size(); i += forward ? 1 : -1) {
            if (IsPastBound(i, forward)) break;
            // The crack flag follows the direction of the settle: settling forward sets AtBOF,
            // settling back sets AtEOF.
            if (IsVisible(i)) return TModelPlace::On(i, forward, !forward);
        }
        return {};
    }

    // The first or last key inside the bounds and visible, with both crack flags cleared; None
    // when the scope holds no key.
    TModelPlace End(bool first) const {
        for (int i = first ? 0 : Size() - 1; i >= 0 && i < Size(); i += first ? 1 : -1)
            if (InScope(i)) return TModelPlace::On(i);
        return {};
    }

    // A zero skip returns the place unchanged, flags included. Skipping from nowhere stays
    // nowhere.
    TModelPlace Skip(TModelPlace place, int n) const {
        if (n == 0) return place;
        if (place.None) return {};
        const bool forward = n > 0;
        // Only visible keys count toward n. Hidden ones inside the bounds are stepped over without
        // being counted.
        int remaining = std::abs(n);
        for (int i = place.Index;;) {
            const int next = i + (forward ? 1 : -1);
            // Running off either end of the list settles back from the outermost entry to the last
            // visible key, flagged at the end it ran into. For example, n = 5000 forward ends on
            // the last visible key with AtEOF.
            if (next < 0 || next >= Size()) return Settle(i, !forward);
            i = next;
            // Crossing a bound is different: the place stands on the first key beyond the bound,
            // even a hidden one, flagged as EOF going forward or BOF going back.
            if (IsPastBound(i, forward)) return TModelPlace::On(i, !forward, forward);
            if (IsVisible(i) && --remaining == 0) return TModelPlace::On(i);
        }
    }

    // From i on forward to a visible key; none: back to the last one, at EOF.
    TModelPlace Following(int i) const {
        // Crossing the high bound settles back from the key before it, so the result stands on the
        // last visible key in scope with AtEOF.
        for (; i < Size(); ++i) {
            if (IsPastBound(i, true)) return Settle(i - 1, false);
            if (IsVisible(i)) return TModelPlace::On(i);
        }
        return Settle(Size() - 1, false);
    }

    // Ordinals are 1-based over the whole index. Values below 1 or above Size() are clamped, then
    // the first visible key at or after that spot is taken.
    TModelPlace Ordinal(std::int32_t ordinal) const {
        if (Size() == 0) return {};
        return Following(std::clamp<int>(ordinal - 1, 0, Size() - 1));
    }

    // rangeFirst is the ordinal of the range's first key, and n counts from 1 there. An n before
    // the first in-scope key lands on it with AtBOF; an n past the last lands on the last with
    // AtEOF. For example, with rangeFirst 4 and the first in-scope key at index 5, that key is
    // number 3, so n = 2 gives BOF.
    TModelPlace LogicalRecordNumber(std::int32_t rangeFirst, std::int32_t n) const {
        TModelPlace first = End(true);
        if (first.None) return first;
        if (n < first.Index + 1 - rangeFirst + 1) return TModelPlace::On(first.Index, true, false);
        const TModelPlace last = End(false);
        if (last.Index + 1 - rangeFirst + 1 < n) return TModelPlace::On(last.Index, false, true);
        return Ordinal(rangeFirst + n - 1);
    }

    // The place a search lands on (nullopt: the position stays) and whether it found the key.
    std::optional<TModelPlace> Find(const TKey& key, bool nearest, bool& found) const {
        found = false;
        // A key outside the bounds is never found. A nearest search then goes to the end it lies
        // beyond: below the low bound gives the first key in scope.
        if (Range && (Compare(key, Range->first) < 0 || Compare(key, Range->second) > 0)) {
            if (!nearest) return std::nullopt;
            return End(Compare(key, Range->first) < 0);
        }
        // An empty index yields no place, not an unchanged position.
        if (Size() == 0) return TModelPlace{};
        const int i = LowerBound(key);
        // A present key that is hidden counts as not found. The nearest search then moves on to
        // the next visible key.
        if (i < Size() && Compare(Entries[i].Key, key) == 0 && IsVisible(i)) {
            found = true;
            return TModelPlace::On(i);
        }
        if (!nearest) return std::nullopt;
        // A failed exact search leaves the position as it was, which the caller models by reusing
        // its previous place.
        return Following(i);
    }

    // Models a search that keeps the crack it started from. Starting at BOF, it steps back one
    // key: if that reports BOF there is no visible key before, so it stays; otherwise it steps
    // forward again. EOF is the mirror case. Otherwise both flags are cleared.
    TModelPlace KeepCrack(TModelPlace place, bool wasAtBOF, bool wasAtEOF) const {
        if (place.None) return place;
        if (wasAtBOF) {
            place = Skip(place, -1);
            return place.AtBOF ? place : Skip(place, 1);
        }
        if (wasAtEOF) {
            place = Skip(place, 1);
            return place.AtEOF ? place : Skip(place, -1);
        }
        place.AtBOF = place.AtEOF = false;
        return place;
    }

    // The 1-based ordinal of the first key >= key, or 0 when every key is smaller. With keys k0000
    // to k0009 and key k00025, LowerBound gives 3, so the result is 4.
    std::int32_t FirstOrdinal(const TKey& key) const {
        const int i = LowerBound(key);
        return i < Size() ? i + 1 : 0;
    }
    // The count of keys <= key, which is the ordinal of the last such key. For k00029 this gives
    // 3, so an interval between two neighbours has a last ordinal below its first.
    std::int32_t LastOrdinal(const TKey& key) const { return UpperBound(key); }

private:
    // Sorted in the index's order; the constructor takes ownership of the entries.
    std::vector<TModelEntry> Entries;
    bool Descending;
    // Set by SetScope; empty means no key bounds.
    std::optional<std::pair<TKey, TKey>> Range;
    // Not owned; nullptr means every record is visible.
    const TRecordsBitmap* Visible = nullptr;
};

const char* const Surnames[] = {"Ivanov", "Petrova", "Sidorov", "Smirnova", "Kuznetsov",
                                "Popov",  "Volkova", "Sokolov", "Lebedev",  "Novikova"};

// Lowercase letters only, so a number appended afterwards can never merge with the letters.
std::string RandomLetters(std::mt19937& random, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + random() % 26);
    return text;
}

// Each character becomes upper case, lower case, or stays as it is, with one chance in three each.
// The case-insensitive index then sees the same surname in several spellings.
std::string InRandomCase(std::string text, std::mt19937& random) {
    for (char& c : text) {
        const int pick = static_cast<int>(random() % 3);
        if (pick == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (pick == 1) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Fixture for the model test: builds three large indexes and checks every navigation call against
// a TModel per index.
class IndexNavigationTest : public IndexFileTest {
protected:
    // One index under test: its slot, its definition as read back from the file, and the model of
    // its surviving keys.
    struct TIndexUnderTest {
        std::uint8_t Slot;
        TIndexDefinition Definition;
        std::unique_ptr<TModel> Model;
    };

    // The returned count is the new index's slot, so slots are numbered from 1.
    std::uint8_t AddIndex(const TIndexDefinition& definition) {
        file->AddSecondaryIndex(definition);
        return file->GetIndexCount();
    }

    // The record number is passed through so keys that carry it come out distinct.
    TKey KeyOf(std::uint8_t slot, const std::string& value, std::int32_t record) {
        return MakeStringKey(table, file->GetIndexDefinition(slot), {value}, record);
    }

    // The records, inserted into every index and a quarter of them removed again.
    void BuildIndexes(std::uint8_t compression) {
        // Both fields allow 200 characters. Codes of up to 173 characters and names of up to about
        // 190 give long keys, so few fit on a page.
        const std::uint16_t code = table.AddStringField("Code", 200);
        const std::uint16_t name = table.AddStringField("Name", 200);
        const std::uint8_t byCode = AddIndex(MakeIndexDefinition(table, "ByCode", {code}, {.Unique = true, .Compression = compression}));
        const std::uint8_t byCodeDown = AddIndex(
            MakeIndexDefinition(table, "ByCodeDown", {code}, {.Unique = true, .Descending = true, .Compression = compression}));
        const std::uint8_t byName = AddIndex(
            MakeIndexDefinition(table, "ByName", {name}, {.Compression = compression, .CaseInsensitive = true}));
        // 120 shared tails combined with ten surnames make names repeat across records, which
        // gives the non-unique index its duplicate keys.
        std::vector<std::string> tails;
        for (int i = 0; i < 120; ++i) tails.push_back(RandomLetters(random, 90 + static_cast<int>(random() % 90)));
        std::vector<std::vector<TModelEntry>> entries(3);
        const std::uint8_t slots[] = {byCode, byCodeDown, byName};
        for (std::int32_t record = 1; record <= RecordCount; ++record) {
            // The record number appended to letters-only text keeps every code distinct, as the
            // unique indexes require.
            const std::string codeValue = RandomLetters(random, 20 + static_cast<int>(random() % 150)) + std::to_string(record);
            const std::string nameValue = InRandomCase(Surnames[random() % std::size(Surnames)], random) + " " +
                                          tails[random() % tails.size()];
            const std::string values[] = {codeValue, codeValue, nameValue};
            // About one record in four is removed. Removal waits until all inserts are done, so
            // pages first fill and then thin out.
            const bool removed = random() % 4 == 0;
            for (int i = 0; i < 3; ++i) {
                const TKey key = KeyOf(slots[i], values[i], record);
                // Every record goes into all three indexes; only surviving records enter the
                // models.
                Insert(slots[i], key, record);
                if (removed)
                    removedKeys.push_back({slots[i], key});
                else
                    entries[i].push_back({key, record});
            }
        }
        for (const auto& [slot, key] : removedKeys) Remove(slot, key);
        for (int i = 0; i < 3; ++i) {
            const TIndexDefinition definition = file->GetIndexDefinition(slots[i]);
            // Depth at least 3 is what makes the walks cross inner pages; a failure here stops the
            // build.
            ASSERT_GE(CheckIndexTree(*file, slots[i]).Depth, 3) << "slot " << int(slots[i]);
            // The model takes its direction from the stored definition rather than from the
            // options passed in.
            indexes.push_back({slots[i], definition, std::make_unique<TModel>(std::move(entries[i]), definition.Descending != 0)});
        }
    }

    // A key of the index: present, removed, between two present ones, or below or above all.
    TKey RandomKey(const TIndexUnderTest& index) {
        const TModel& model = *index.Model;
        const std::uint16_t size = index.Definition.KeySize;
        switch (random() % 6) {
            // A key of all lowest bytes in index order: below every key when ascending, hence 0xFF
            // when descending.
            case 0: return TKey(size, index.Definition.Descending ? 0xFF : 0x00);
            case 1: return TKey(size, index.Definition.Descending ? 0x00 : 0xFF);
            case 2: {
                // Each removed key of this index has a one-in-eight chance. If none is picked,
                // control falls through to an altered present key.
                for (const auto& [slot, key] : removedKeys)
                    if (slot == index.Slot && random() % 8 == 0) return key;
                [[fallthrough]];
            }
            case 3: {
                // Flipping the lowest bit of the last byte gives a key that either sits between
                // existing ones or duplicates no entry.
                TKey key = model[static_cast<int>(random() % model.Size())].Key;
                key[size - 1] ^= 1;  // absent: the record ID or the code's last character altered
                return key;
            }
            default: return model[static_cast<int>(random() % model.Size())].Key;
        }
    }

    std::optional<std::pair<TKey, TKey>> RandomRange(const TIndexUnderTest& index) {
        // One scope in three has no key range.
        if (random() % 3 == 0) return std::nullopt;
        TKey low = RandomKey(index);
        // In a quarter of the ranges both bounds are the same key.
        TKey high = random() % 4 == 0 ? low : RandomKey(index);
        // Mostly in order; now and then low above high, an empty range.
        if ((index.Model->Compare(low, high) > 0) != (random() % 10 == 0)) std::swap(low, high);
        return std::make_pair(low, high);
    }

    void RandomVisibility(TRecordsBitmap& bitmap) {
        const int kind = static_cast<int>(random() % 5);
        // Kind 0 hides everything, kind 1 shows about 3% of records, and kinds 2 to 4 show about
        // half. Kind 4 also leaves the second half of the records past the bitmap's end.
        bitmap.SetNumOfBits(kind == 4 ? RecordCount / 2 : RecordCount);  // 4: records past the end are hidden
        const std::uint32_t percent = kind == 0 ? 0 : kind == 1 ? 3 : 50;
        // Bits are numbered like records, from 1.
        for (std::int32_t n = 1; n <= bitmap.GetNumOfBits(); ++n)
            if (random() % 100 < percent) bitmap.SetBit(n);
    }

    // Checks the position's invariants, its flags, and when it stands on a key, that key, its
    // record and its ordinal over the whole index.
    static void ExpectAt(const TModel& model, const TModelPlace& expected, const TIndexPosition& position) {
        ASSERT_NO_THROW(position.CheckInvariants());
        ASSERT_EQ(position.HasKey(), !expected.None);
        EXPECT_EQ(position.AtBOF, expected.AtBOF);
        EXPECT_EQ(position.AtEOF, expected.AtEOF);
        if (expected.None) return;
        // LogicalRecordNumber is the ordinal in the whole index, not within the scope.
        ASSERT_EQ(position.LogicalRecordNumber, expected.Index + 1);
        const TKey& key = model[expected.Index].Key;
        ASSERT_EQ(std::memcmp(position.GetKey(), key.data(), key.size()), 0);
        EXPECT_EQ(position.GetRecordNumber(), model[expected.Index].Record);
    }

    // Every move in one scope, against the model.
    void CheckScope(const TIndexUnderTest& index, const std::optional<std::pair<TKey, TKey>>& range,
                    const TRecordsBitmap* visible) {
        // The model's scope is replaced for every call, so the models are shared across trials but
        // reset each time.
        TModel& model = *index.Model;
        model.SetScope(range, visible);
        TIndexPath path = PathOf(index.Slot);
        TIndexScope scope{.Visible = visible};
        // The scope points into the caller's range keys, which stay alive for the whole check.
        if (range) scope = {.RangeBegin = range->first.data(), .RangeEnd = range->second.data(), .Visible = visible};
        TIndexNavigation navigation(*file, path, scope);
        TIndexPosition position(*file);

        // Both ends first: the result must report whether any key is in scope, and the position
        // must match End.
        for (const bool first : {true, false}) {
            const TModelPlace expected = model.End(first);
            EXPECT_EQ(first ? navigation.GotoFirstIndexPosition(position) : navigation.GotoLastIndexPosition(position),
                      !expected.None);
            ASSERT_NO_FATAL_FAILURE(ExpectAt(model, expected, position));
        }

        // Random moves; whole walks to both ends now and then.
        TModelPlace place = model.End(true);
        navigation.GotoFirstIndexPosition(position);
        for (int move = 0; move < 60 && !place.None; ++move) {
            // Moves 0, 20 and 40 skip 5000 keys, which runs through the whole index to one end.
            // The others skip between -4 and 4.
            const int n = move % 20 == 0 ? (random() % 2 == 0 ? 5000 : -5000) : static_cast<int>(random() % 9) - 4;
            place = model.Skip(place, n);
            navigation.SkipIndexKeys(position, n);
            ASSERT_NO_FATAL_FAILURE(ExpectAt(model, place, position)) << "skip " << n;
            // Every seventh move, the run of consecutive record numbers from the current key is
            // checked. For example, on record 10 a forward run of 3 ends at record 12, and a
            // backward run of 3 ends at record 8.
            if (move % 7 == 3) {
                std::int32_t last = 0;
                const int run = TIndexNavigation::CountSequentialRecords(position, 8, n >= 0, last);
                // Any key stood on counts as a run of at least one.
                ASSERT_GE(run, place.None ? 0 : 1);
                if (run > 0) {
                    EXPECT_EQ(last, position.GetRecordNumber() + (n >= 0 ? run - 1 : 1 - run));
                }
            }
        }

        // Ordinals and record numbers within the range.
        const std::int32_t rangeFirst = range ? model.FirstOrdinal(range->first) : 1;
        const std::int32_t rangeLast = range ? model.LastOrdinal(range->second) : model.Size();
        // Only intervals holding at least one key are probed.
        if (rangeFirst > 0 && rangeLast >= rangeFirst) {
            for (int probe = 0; probe < 12; ++probe) {
                const std::int32_t ordinal = rangeFirst + static_cast<std::int32_t>(random() % (rangeLast - rangeFirst + 1));
                navigation.GotoIndexOrdinal(position, ordinal);
                ASSERT_NO_FATAL_FAILURE(ExpectAt(model, model.Ordinal(ordinal), position)) << "ordinal " << ordinal;
            }
            const std::int32_t count = rangeLast - rangeFirst + 1;
            // Record numbers from -1 up to 1000 past the count test both clamping edges and the
            // middle.
            for (const std::int32_t n : {-1, 0, 1, 2, count / 2, count - 1, count, count + 1, count + 1000}) {
                navigation.GotoLogicalRecordNumber(position, rangeFirst, rangeLast, n);
                ASSERT_NO_FATAL_FAILURE(ExpectAt(model, model.LogicalRecordNumber(rangeFirst, n), position))
                    << "record number " << n;
            }
        }

        // Searches from random places, some at BOF or EOF.
        for (int probe = 0; probe < 24; ++probe) {
            // Even probes start from the first key and odd ones from the last, with the skip
            // turned to match.
            const bool fromFirst = probe % 2 == 0;
            const int kind = static_cast<int>(random() % 3);
            // Kind 0 stays on the end key. Kind 1 steps one key outward, which leaves the position
            // at BOF or EOF. Kind 2 walks 1 to 50 keys inward.
            const int n = (kind == 0 ? 0 : kind == 1 ? -1 : 1 + static_cast<int>(random() % 50)) * (fromFirst ? 1 : -1);
            const TModelPlace before = model.Skip(model.End(fromFirst), n);
            // before is None only when the scope has no key at all, and then every later probe
            // would be None too.
            if (before.None) break;
            fromFirst ? navigation.GotoFirstIndexPosition(position) : navigation.GotoLastIndexPosition(position);
            navigation.SkipIndexKeys(position, n);
            ASSERT_NO_FATAL_FAILURE(ExpectAt(model, before, position)) << "search start";
            const TKey key = RandomKey(index);
            const bool nearest = random() % 4 != 0;
            const bool keepCrack = random() % 2 == 0;
            bool expectedFound = false;
            std::optional<TModelPlace> expected = model.Find(key, nearest, expectedFound);
            // A failed exact search must leave the position exactly where it started, flags
            // included.
            if (!expected) expected = before;
            else if (keepCrack) expected = model.KeepCrack(*expected, before.AtBOF, before.AtEOF);
            EXPECT_EQ(navigation.FindIndexKey(position, key.data(), nearest, keepCrack), expectedFound);
            ASSERT_NO_FATAL_FAILURE(ExpectAt(model, *expected, position))
                << "search, nearest " << nearest << ", keep crack " << keepCrack;
        }
    }

    // Ordinals, counts and records of random intervals.
    void CheckIntervals(const TIndexUnderTest& index) {
        // Intervals are checked without a scope. Reversed bounds must give ordinals 0 and no
        // records.
        const TModel& model = *index.Model;
        TIndexPath path = PathOf(index.Slot);
        TRecordsBitmap bitmap;
        bitmap.SetNumOfBits(RecordCount);
        for (int probe = 0; probe < 40; ++probe) {
            const TKey low = RandomKey(index);
            const TKey high = probe % 5 == 0 ? low : RandomKey(index);
            const bool reversed = model.Compare(low, high) > 0;
            bool changed = true;
            // changed starts true so that the call is seen to clear it when no page changed.
            const TKeyOrdinals ordinals = GetKeyIntervalOrdinals(*file, path, low.data(), high.data(), changed);
            EXPECT_FALSE(changed);
            EXPECT_EQ(ordinals.First, reversed ? 0 : model.FirstOrdinal(low));
            EXPECT_EQ(ordinals.Last, reversed ? 0 : model.LastOrdinal(high));
            int expectedCount = 0;
            TRecordsBitmap expectedBits;
            expectedBits.SetNumOfBits(RecordCount);
            // The expected count and records are those of every key between low and high,
            // inclusive, in index order.
            for (int i = 0; i < model.Size(); ++i)
                if (!reversed && model.Compare(model[i].Key, low) >= 0 && model.Compare(model[i].Key, high) <= 0) {
                    ++expectedCount;
                    expectedBits.SetBit(model[i].Record);
                }
            EXPECT_EQ(CountIndexedRecords(*file, path, low.data(), high.data(), changed), expectedCount);
            // Starting from all bits set, the navigation must leave exactly the interval's
            // records. The XOR with the expected bits must then come out empty.
            bitmap.SetBits();
            NavigateIndexedRecords(*file, path, low.data(), high.data(), changed, bitmap);
            EXPECT_FALSE(changed);
            bitmap.XorBits(expectedBits);
            EXPECT_EQ(bitmap.GetTotalBitsSet(), 0) << "records of the interval";
        }
    }

    // A fixed seed makes every run draw the same records, scopes and moves.
    std::mt19937 random{2026};
    std::vector<TIndexUnderTest> indexes;
    // Filled by BuildIndexes. Used again by RandomKey to search for keys that once existed.
    std::vector<std::pair<std::uint8_t, TKey>> removedKeys;
};

// A small ascending and descending index over "k000" ... : a few leaves, two levels.
class IndexNavigationEdgeTest : public IndexFileTest {
protected:
    // Slots 1 and 2 come from the order of these two AddSecondaryIndex calls, matching Ascending
    // and Descending.
    void SetUp() override {
        name = table.AddStringField("Name", 24);
        IndexFileTest::SetUp();
        file->AddSecondaryIndex(MakeIndexDefinition(table, "ByName", {name}, {.Unique = true}));
        file->AddSecondaryIndex(MakeIndexDefinition(table, "ByNameDown", {name}, {.Unique = true, .Descending = true}));
    }

    // Zero-padded to four digits, so the byte order of the names matches their numeric order up to
    // 9999.
    static std::string Name(int i) {
        std::string text = std::to_string(i);
        return "k" + std::string(4 - text.size(), '0') + text;
    }
    TKey Key(std::uint8_t slot, const std::string& value) {
        // Record 0 is passed because the unique indexes compare these keys by name alone.
        return MakeStringKey(table, file->GetIndexDefinition(slot), {value}, 0);
    }
    // Name i goes into both indexes as record i + 1, so k0000 is record 1.
    void Fill(int count) {
        for (std::uint8_t slot : {Ascending, Descending})
            for (int i = 0; i < count; ++i) Insert(slot, Key(slot, Name(i)), i + 1);
    }
    // The record the position stands on, its ordinal and its crack flags.
    static std::string Describe(const TIndexPosition& position) {
        // "record@ordinal" followed by any crack flags. "0@0 BOF EOF" means the position holds no
        // key.
        return std::to_string(position.GetRecordNumber()) + "@" + std::to_string(position.LogicalRecordNumber) +
               (position.AtBOF ? " BOF" : "") + (position.AtEOF ? " EOF" : "");
    }

    static constexpr std::uint8_t Ascending = 1;
    static constexpr std::uint8_t Descending = 2;
    std::uint16_t name = 0;
};

// Every move on an empty index must leave the position empty and consistent, and every interval
// call must count and keep nothing.
TEST_F(IndexNavigationEdgeTest, AnEmptyIndexLeavesNoPositionAndCountsNothing) {
    TIndexPath path = PathOf(Ascending);
    TIndexNavigation navigation(*file, path, {});
    TIndexPosition position(*file);
    const TKey key = Key(Ascending, "k");
    const std::vector<std::function<void()>> moves = {
        [&] { EXPECT_FALSE(navigation.GotoFirstIndexPosition(position)); },
        [&] { EXPECT_FALSE(navigation.GotoLastIndexPosition(position)); },
        [&] { navigation.SkipIndexKeys(position, 1); },
        [&] { navigation.GotoIndexOrdinal(position, 1); },
        [&] { navigation.GotoLogicalRecordNumber(position, 1, 0, 1); },
        [&] { EXPECT_FALSE(navigation.FindIndexKey(position, key.data(), true, true)); },
    };
    for (const auto& move : moves) {
        move();
        EXPECT_EQ(Describe(position), "0@0 BOF EOF");
        EXPECT_NO_THROW(position.CheckInvariants());
    }
    bool changed = true;
    const TKeyOrdinals ordinals = GetKeyIntervalOrdinals(*file, path, key.data(), key.data(), changed);
    EXPECT_EQ(ordinals.First, 0);
    EXPECT_EQ(ordinals.Last, 0);
    EXPECT_EQ(CountIndexedRecords(*file, path, key.data(), key.data(), changed), 0);
    TRecordsBitmap bitmap;
    bitmap.SetNumOfBits(10);
    bitmap.SetBits();
    // Starting from ten set bits, an empty interval must clear them all.
    NavigateIndexedRecords(*file, path, key.data(), key.data(), changed, bitmap);
    EXPECT_FALSE(changed);
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 0);
}

TEST_F(IndexNavigationEdgeTest, RangesByTheirBoundsInKeyOrder) {
    // Ordinals equal record numbers in the ascending index. In the descending one, k0009 has
    // ordinal 1.
    Fill(10);  // k0000 ... k0009, records 1 ... 10
    struct TCase {
        std::uint8_t Slot;
        std::string Low, High;
        std::string First, Last;  // Describe of the first and last positions
        std::int32_t FirstOrdinal, LastOrdinal;
    };
    // Case "k0005"/"k0002" descending: k0009 to k0005 are ordinals 1 to 5, so the range runs from
    // ordinal 5 (record 6) to ordinal 8 (record 3). "k9" sorts before and "k" after every key in
    // descending order.
    const TCase cases[] = {
        {Ascending, "k0002", "k0005", "3@3", "6@6", 3, 6},
        {Ascending, "k00025", "k00055", "4@4", "6@6", 4, 6},  // absent bounds
        {Ascending, "k00025", "k00029", "0@0 BOF EOF", "0@0 BOF EOF", 4, 3},  // between two neighbours
        {Ascending, "k0005", "k0002", "0@0 BOF EOF", "0@0 BOF EOF", 0, 0},  // low above high
        {Descending, "k0005", "k0002", "6@5", "3@8", 5, 8},  // the larger value begins
        {Descending, "k0002", "k0005", "0@0 BOF EOF", "0@0 BOF EOF", 0, 0},
        {Descending, "k9", "k", "10@1", "1@10", 1, 10},  // bounds beyond every key
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Low + " " + test.High + " slot " + std::to_string(test.Slot));
        const TKey low = Key(test.Slot, test.Low);
        const TKey high = Key(test.Slot, test.High);
        TIndexPath path = PathOf(test.Slot);
        TIndexNavigation navigation(*file, path, {.RangeBegin = low.data(), .RangeEnd = high.data()});
        TIndexPosition position(*file);
        navigation.GotoFirstIndexPosition(position);
        EXPECT_EQ(Describe(position), test.First);
        navigation.GotoLastIndexPosition(position);
        EXPECT_EQ(Describe(position), test.Last);
        bool changed = false;
        const TKeyOrdinals ordinals = GetKeyIntervalOrdinals(*file, path, low.data(), high.data(), changed);
        EXPECT_EQ(ordinals.First, test.FirstOrdinal);
        EXPECT_EQ(ordinals.Last, test.LastOrdinal);
        // Counts come from the ordinals: for 4 and 3 the difference gives 0, and a first ordinal
        // of 0 forces 0 even for 0 and 0.
        const std::int32_t count = std::max(0, test.LastOrdinal - test.FirstOrdinal + 1) * (test.FirstOrdinal > 0);
        EXPECT_EQ(CountIndexedRecords(*file, path, low.data(), high.data(), changed), count);
    }
}

// A path whose read lock reports a change of the table at its n-th page read.
class TChangingPath : public TIndexPath {
public:
    // Reports a change only at read number ChangeAt. With ChangeAt 0 no read ever matches, since
    // Reads is at least 1 after the increment.
    bool ReadLockForPageRead() override { return ++Reads == ChangeAt; }
    int Reads = 0;
    int ChangeAt = 0;
};

TEST_F(IndexNavigationEdgeTest, AChangeFoundOnAPageReadStartsTheWorkAgain) {
    Fill(600);
    const TKey low = Key(Ascending, "k0100");
    const TKey high = Key(Ascending, "k0450");
    // Lies between k0300 and k0301, so the nearest search has to move on.
    const TKey sought = Key(Ascending, "k03005");
    TRecordsBitmap visible;
    visible.SetNumOfBits(600);
    // Every seventh record, starting at record 1, is visible.
    for (int n = 1; n <= 600; n += 7) visible.SetBit(n);
    const TIndexScope scope{.RangeBegin = low.data(), .RangeEnd = high.data(), .Visible = &visible};
    using TMove = std::function<std::string(TIndexPath&, TIndexPosition&)>;
    const std::pair<const char*, TMove> moves[] = {
        {"first", [&](TIndexPath& path, TIndexPosition& position) {
             TIndexNavigation(*file, path, scope).GotoFirstIndexPosition(position);
             return Describe(position);
         }},
        {"skip", [&](TIndexPath& path, TIndexPosition& position) {
             TIndexNavigation(*file, path, scope).SkipIndexKeys(position, 40);
             return Describe(position);
         }},
        {"ordinal", [&](TIndexPath& path, TIndexPosition& position) {
             TIndexNavigation(*file, path, scope).GotoIndexOrdinal(position, 300);
             return Describe(position);
         }},
        {"find", [&](TIndexPath& path, TIndexPosition& position) {
             TIndexNavigation(*file, path, scope).FindIndexKey(position, sought.data(), true, false);
             return Describe(position);
         }},
        {"count", [&](TIndexPath& path, TIndexPosition&) {
             bool changed = false;
             const std::int32_t count = CountIndexedRecords(*file, path, low.data(), high.data(), changed);
             return changed ? std::string("changed") : std::to_string(count);
         }},
        {"records", [&](TIndexPath& path, TIndexPosition&) {
             bool changed = false;
             TRecordsBitmap bitmap;
             bitmap.SetNumOfBits(600);
             NavigateIndexedRecords(*file, path, low.data(), high.data(), changed, bitmap);
             return changed ? std::string("changed") : std::to_string(bitmap.GetTotalBitsSet());
         }},
    };
    for (const auto& [what, move] : moves) {
        // changeAt 0 is the run with no change. Navigation moves must restart on their own and
        // give the unchanged result. Count and records only report the change to the caller.
        for (int changeAt = 0; changeAt <= 2; ++changeAt) {  // every move reads at least two pages
            SCOPED_TRACE(std::string(what) + ", change at read " + std::to_string(changeAt));
            TIndexPosition position(*file);
            TIndexPath start = PathOf(Ascending);
            TIndexNavigation(*file, start, scope).GotoFirstIndexPosition(position);
            // The expected result comes from an ordinary path, starting from the first position,
            // just as the changing run does.
            const std::string expected = move(start, position);
            TIndexNavigation(*file, start, scope).GotoFirstIndexPosition(position);
            Flush();
            // Without this the pages would stay cached and the path's read lock might never be
            // consulted.
            file->FreePageBuffers();  // every page is read again
            TChangingPath path;
            path.IndexSlot = Ascending;
            path.ChangeAt = changeAt;
            const std::string result = move(path, position);
            EXPECT_GE(path.Reads, changeAt);
            const bool reported = std::string(what) == "count" || std::string(what) == "records";
            if (reported && changeAt > 0) {
                EXPECT_EQ(result, "changed");
                // Reads is already past ChangeAt, so the second try sees no change.
                EXPECT_EQ(move(path, position), expected);  // the caller's second try
            } else {
                EXPECT_EQ(result, expected);
            }
        }
    }
}

// k0300 is record 301 at ordinal 301. After its removal a skip still starts from where it stood,
// so keys after it move down one ordinal.
TEST_F(IndexNavigationEdgeTest, AMoveFromAPageThatChangedFindsItsKeyAgain) {
    Fill(600);
    TIndexPath path = PathOf(Ascending);
    TIndexNavigation navigation(*file, path, {});
    TIndexPosition position(*file);
    const TKey gone = Key(Ascending, Name(300));
    for (const int n : {1, -1, 2}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(navigation.FindIndexKey(position, gone.data(), false, false));
        Remove(Ascending, gone);
        navigation.SkipIndexKeys(position, n);
        // From where k0300 stood: k0301 is now the 301st key, k0299 the 300th.
        EXPECT_EQ(Describe(position), n == 1 ? "302@301" : n == -1 ? "300@300" : "303@302");
        // Reinserted under its old record, so the next round starts from the same index.
        Insert(Ascending, gone, 301);
    }
    // An index emptied since: no position, and no page appended for the old page number.
    ASSERT_TRUE(navigation.FindIndexKey(position, gone.data(), false, false));
    // The index is emptied underneath a position that still refers to one of its pages.
    file->ClearHeader();
    navigation.SkipIndexKeys(position, 1);
    EXPECT_EQ(Describe(position), "0@0 BOF EOF");
    // Zero pages used means that reaching the old page number did not create one.
    EXPECT_EQ(file->GetPhysicalPagesUsed(), 0);
}

// The first leaf and its right sibling are linked to each other in both directions. With no record
// visible, GotoFirstIndexPosition keeps following right links in search of a key and comes back to
// the first leaf.
TEST_F(IndexNavigationEdgeTest, SiblingLinksThatRunInACircleAreReportedAsCorruption) {
    Fill(600);
    std::int32_t first = 0;
    std::int32_t second = 0;
    {
        TIndexPath path = PathOf(Ascending);
        TLeafPlace place;
        bool changed = false;
        // The braces end this path and leaf before the pages are changed.
        ASSERT_TRUE(DescendToLeaf(*file, path, {.Scan = TDescentScan::First}, place, changed));
        first = place.Leaf->GetPageNumber();
        second = place.Leaf->GetRightPageNumber();
        ASSERT_NE(second, 0);
    }
    Page(Ascending, second)->SetRightPageNumber(first);
    Page(Ascending, first)->SetLeftPageNumber(second);
    TRecordsBitmap nothingVisible;
    nothingVisible.SetNumOfBits(600);
    TIndexPath path = PathOf(Ascending);
    TIndexNavigation navigation(*file, path, {.Visible = &nothingVisible});
    TIndexPosition position(*file);
    EXPECT_EQ(RaisedBy([&] { navigation.GotoFirstIndexPosition(position); }).Code, STRATA_INDEXCORRUPT);
    // The error must leave the position empty rather than half moved.
    EXPECT_EQ(Describe(position), "0@0 BOF EOF");
}

// The parameter is the index compression mode.
class IndexNavigationModelTest : public IndexNavigationTest, public ::testing::WithParamInterface<int> {};

TEST_P(IndexNavigationModelTest, MovesSearchesAndIntervalsAgreeWithTheModel) {
    // A small cache: leaves are read back from the file while walking.
    file->SetPageCacheCapacity(24);
    ASSERT_NO_FATAL_FAILURE(BuildIndexes(static_cast<std::uint8_t>(GetParam())));
    // Reopening makes every check run against what was written, not against pages left over from
    // the build.
    Reopen();
    for (const TIndexUnderTest& index : indexes) {
        SCOPED_TRACE("slot " + std::to_string(index.Slot));
        ASSERT_NO_FATAL_FAILURE(CheckIntervals(index));
        for (int trial = 0; trial < ScopeTrials; ++trial) {
            const auto range = RandomRange(index);
            TRecordsBitmap visible;
            // Two scopes in three carry a visibility bitmap; the rest see every record.
            const bool filtered = random() % 3 != 0;
            if (filtered) RandomVisibility(visible);
            SCOPED_TRACE("trial " + std::to_string(trial));
            ASSERT_NO_FATAL_FAILURE(CheckScope(index, range, filtered ? &visible : nullptr));
        }
    }
}

// One instance per compression mode, named "Mode" followed by the mode's numeric value.
INSTANTIATE_TEST_SUITE_P(CompressionModes, IndexNavigationModelTest,
                         ::testing::Values(icNone, icDuplicateBytes, icTrailingBytes, icFull),
                         [](const ::testing::TestParamInfo<int>& info) { return "Mode" + std::to_string(info.param); });

}  // namespace
}  // namespace strata::index_testing
