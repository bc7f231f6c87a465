// Field and index definitions: names, duplicates, look-ups and reading them from the dataset.
#include "framework/data/DatabaseError.h"
#include "tests/framework/ErrorText.h"
#include "framework/data/FieldDefs.h"
#include "tests/framework/data/MemoryDataSet.h"
#include "tests/support/AnsiText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace framework {
namespace {

using testing::ErrorOf;

using strata::Ansi;
using testing::TMemoryDataSet;
using Names = std::vector<std::string>;

// Each piece is trimmed of blanks and tabs, and empty pieces are dropped. Blanks and hyphens
// inside a name are kept.
TEST(FieldNames, SplitAtSemicolonsWithoutBlanksOrEmptyNames) {
    const struct {
        const char* names;
        Names expected;
    } cases[] = {
        {"Nick", {"Nick"}},
        {"Nick;Family;Imya", {"Nick", "Family", "Imya"}},
        {" Nick ;\tFamily ; ", {"Nick", "Family"}},
        {";;Nick;;", {"Nick"}},
        {"", {}},
        {" ; ", {}},
        {"e-mail;Second Name", {"e-mail", "Second Name"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitFieldNames(c.names), c.expected) << c.names;
}

TEST(FieldNames, AreTheSameWithoutRegardToCaseInTheTablesCodePage) {
    EXPECT_TRUE(SameName("Nick", "NICK"));
    EXPECT_TRUE(SameName("e-mail", "E-Mail"));
    // Cyrillic names are compared case-insensitively too, with Ё matching ё in the next line.
    EXPECT_TRUE(SameName(Ansi("Имя"), Ansi("иМЯ")));
    EXPECT_TRUE(SameName(Ansi("Ёлка"), Ansi("ёЛКА")));
    EXPECT_FALSE(SameName(Ansi("Елка"), Ansi("Ёлка")));  // a different letter, not another case
    EXPECT_FALSE(SameName("Nick", "Nick2"));
    EXPECT_FALSE(SameName("Nick", "Nock"));
    // Two empty names count as the same name.
    EXPECT_TRUE(SameName("", ""));
}

// Add numbers definitions by position, 1 and 2, unless a FieldNo is given. Names are looked up
// ignoring case: IndexOf returns -1 for an unknown name, while Find throws.
TEST(FieldDefs, AddNumbersLooksUpAndRefusesDuplicates) {
    TMemoryDataSet dataSet;
    TFieldDefs& defs = dataSet.GetFieldDefs();
    defs.Add("Nick", ftString, 25, true);
    defs.Add(Ansi("Имя"), ftString, 20);
    defs.Add(TFieldDef{.Name = "DR", .DataType = ftDate, .FieldNo = 7});
    ASSERT_EQ(defs.Count(), 3);
    EXPECT_EQ(defs[0].FieldNo, 1);
    EXPECT_EQ(defs[1].FieldNo, 2);
    EXPECT_EQ(defs[2].FieldNo, 7);  // given numbers are kept
    EXPECT_TRUE(defs[0].Required);
    EXPECT_EQ(defs[0].Size, 25);

    EXPECT_EQ(defs.IndexOf("nick"), 0);
    EXPECT_EQ(defs.IndexOf(Ansi("ИМЯ")), 1);
    EXPECT_EQ(defs.IndexOf("Foto"), -1);
    EXPECT_EQ(defs.Find("dr").DataType, ftDate);
    EXPECT_EQ(ErrorOf([&] { defs.Find("Foto"); }), "Field 'Foto' not found");

    // The duplicate check ignores case, and the refused Add leaves the count at three.
    EXPECT_EQ(ErrorOf([&] { defs.Add("NICK", ftString, 10); }), "Duplicate field name 'NICK'");
    EXPECT_EQ(defs.Count(), 3);
    defs.Clear();
    EXPECT_TRUE(defs.IsEmpty());
}

// Counts the readings of index definitions the lists ask for.
class TCountingDataSet : public TMemoryDataSet {
public:
    // Replaces the dataset's reading of index definitions with a counter, so the test can see how
    // often the list asks for it.
    void UpdateIndexDefs() override { ++IndexReads; }
    int IndexReads = 0;
};

TEST(Definitions, UpdateReadsFromTheDataSetOnlyWhenNotUpdated) {
    TCountingDataSet dataSet;
    dataSet.DefineField("Nick", ftString, 25);
    dataSet.DefineField("DR", ftDate);
    TFieldDefs& defs = dataSet.GetFieldDefs();
    // Update fills the definitions from the dataset by opening its cursor for information. A
    // further Update does nothing while GetUpdated is true.
    defs.Update();
    EXPECT_TRUE(defs.GetUpdated());
    ASSERT_EQ(defs.Count(), 2);
    EXPECT_EQ(defs[1].Name, "DR");
    // Counts the "OpenCursor(info)" entries in the memory dataset's call log, one for each reading
    // of the field definitions.
    const auto infoOpens = [&] { return std::count(dataSet.Calls.begin(), dataSet.Calls.end(), "OpenCursor(info)"); };
    EXPECT_EQ(infoOpens(), 1);
    defs.Update();
    EXPECT_EQ(infoOpens(), 1);
    defs.SetUpdated(false);
    // After SetUpdated(false) the definitions are read again and replace the old ones, so the
    // count stays at two rather than doubling.
    defs.Update();
    EXPECT_EQ(infoOpens(), 2);
    EXPECT_EQ(defs.Count(), 2);

    TIndexDefs indexes(dataSet);
    indexes.Update();
    indexes.Update();
    EXPECT_EQ(dataSet.IndexReads, 1);
    EXPECT_TRUE(indexes.GetUpdated());
}

TEST(IndexDefs, LookUpByNameAndByFields) {
    TMemoryDataSet dataSet;
    TIndexDefs indexes(dataSet);
    indexes.Add("ByNick", "Nick", ixCaseInsensitive);
    indexes.Add("ByName", "Family;Imya;Otchestvo", 0);
    indexes.Add("ByName2", "family; imya ;otchestvo", ixDescending);
    indexes.Add("ByFamily", "Family", 0);

    // Index names, like field names, are looked up without regard to case, and duplicates are
    // refused the same way.
    EXPECT_EQ(indexes.IndexOf("byname"), 1);
    EXPECT_EQ(indexes.Find("BYFAMILY").Fields, "Family");
    EXPECT_EQ(ErrorOf([&] { indexes.Find("ByDate"); }), "Index 'ByDate' not found");
    EXPECT_EQ(ErrorOf([&] { indexes.Add("bynick", "Nick2", 0); }), "Duplicate index name 'bynick'");
    EXPECT_EQ(indexes.Count(), 4);

    // GetIndexForFields matches field lists ignoring case and the blanks around names, but needs
    // the same fields in the same order. It returns the first match in list order, or null.
    const auto nameFor = [&](const char* fields) {
        const TIndexDef* found = indexes.GetIndexForFields(fields);
        return found == nullptr ? std::string("(none)") : found->Name;
    };
    EXPECT_EQ(nameFor("NICK"), "ByNick");
    EXPECT_EQ(nameFor(" Family ;IMYA;Otchestvo"), "ByName");  // the first of two that match
    EXPECT_EQ(nameFor("Imya;Family;Otchestvo"), "(none)");     // order matters
    EXPECT_EQ(nameFor("Family;Imya"), "(none)");               // so do all the fields
    EXPECT_EQ(nameFor("Family;Imya;Otchestvo;Nick"), "(none)");
    EXPECT_EQ(nameFor(""), "(none)");
}

TEST(IndexDefs, MoveToFrontKeepsTheOthersInOrder) {
    TMemoryDataSet dataSet;
    TIndexDefs indexes(dataSet);
    for (const char* name : {"A", "B", "C", "D"}) indexes.Add(name, name, 0);
    // C is taken out of position 2 and put first; A and B each move down one place, and D stays
    // last.
    indexes.MoveToFront(2);
    Names order;
    for (int i = 0; i < indexes.Count(); ++i) order.push_back(indexes[i].Name);
    EXPECT_EQ(order, (Names{"C", "A", "B", "D"}));
    indexes.MoveToFront(0);
    EXPECT_EQ(indexes[0].Name, "C");
    // Valid positions run from 0 to Count() - 1; 4 and -1 both throw.
    EXPECT_THROW(indexes.MoveToFront(4), std::out_of_range);
    EXPECT_THROW(indexes.MoveToFront(-1), std::out_of_range);
}

}  // namespace
}  // namespace framework
