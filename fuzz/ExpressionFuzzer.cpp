// libFuzzer target: a filter text through the whole of the expression library. The first
// byte picks the filter's options and locale, the rest is the text: it is parsed as a filter
// is, checked against a table of fields of every kind, prepared with the options and
// evaluated on three fixed records. Every step either succeeds or raises the engine's error;
// a prepared tree must also copy and compare equal to its copy.
#include "engine/expressions/Expressions.h"
#include "engine/format/DateTimeValues.h"
#include "engine/format/FieldValues.h"
#include "fuzz/ExpressionTable.h"
#include "support/FieldTypes.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using namespace strata;

constexpr std::uint16_t Russian = 0x0419;  // the program's own language: a locale other than bytes

struct TFixture {
    TFixture() {
        for (const TExpressionTable* table : {&Table, &Cyrillic}) {
            std::vector<std::vector<std::uint8_t>>& records = table == &Table ? Records : CyrillicRecords;
            records.push_back(table->NewRecord());  // every field null
            records.push_back(Filled(*table, "Ann", 30, 2000, 1.5));
            records.push_back(Filled(*table, "\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2", -7, 1, -1e300));
        }
        Table.SetMemo("Notes", "likes tea, hates coffee");
        Cyrillic.SetMemo("Notes", "likes tea, hates coffee");
    }

    static std::vector<std::uint8_t> Filled(const TExpressionTable& table, std::string_view name, std::int64_t age,
                                            int year, double price) {
        std::vector<std::uint8_t> record = table.NewRecord();
        table.PutText(record, "Name", name);
        PutIntegerValue(record, table.Field("Age"), age);
        PutIntegerValue(record, table.Field("Small"), age);
        PutIntegerValue(record, table.Field("Count"), age * 1000000000000);
        PutFloatValue(record, table.Field("Price"), price);
        PutIntegerValue(record, table.Field("Birth"), *EncodeDayNumber(year, 2, year % 4 == 0 ? 29 : 28));
        PutIntegerValue(record, table.Field("Alarm"), 1000 * (age < 0 ? -age : age));
        PutFloatValue(record, table.Field("Stamp"), EncodeTimeStamp(*EncodeDayNumber(year, 12, 31), 86399999));
        PutIntegerValue(record, table.Field("Flag"), age > 0);
        return record;
    }

    TSupportScope Support;
    TExpressionTable Table;
    TExpressionTable Cyrillic{{Russian, 0}};
    std::vector<std::vector<std::uint8_t>> Records;
    std::vector<std::vector<std::uint8_t>> CyrillicRecords;
};

void Run(const TExpressionTable& table, const std::vector<std::vector<std::uint8_t>>& records, std::string_view text,
         bool caseInsensitive, bool noPartialCompare) {
    const TExpTokenPtr prepared = table.PrepareFilter(text, caseInsensitive, noPartialCompare);
    if (!prepared) return;
    if (!CompareExpressionTokens(prepared.get(), CopyExpressionTokens(*prepared).get())) std::abort();
    const TFieldProvider provider = table.Provider();
    const TFieldTextReader reader = table.TextReader();
    for (const std::vector<std::uint8_t>& record : records) {
        const TExpTokenPtr value = EvaluateExpressionToken(*prepared, record, provider, table.Locale());
        const bool accepted = EvaluatesToTrue(*prepared, record, provider, table.Locale());
        if (accepted && (value->IsNull || value->DataType != dtBoolean)) std::abort();
        // Judged in place, a tree of text comparisons gives the evaluator's answer.
        const std::optional<bool> judged = JudgeTextComparisons(*prepared, record, reader, table.Locale());
        if (judged && *judged != accepted) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TFixture fixture;
    if (size == 0) return 0;
    const std::uint8_t options = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool cyrillic = (options & 4) != 0;
    try {
        Run(cyrillic ? fixture.Cyrillic : fixture.Table, cyrillic ? fixture.CyrillicRecords : fixture.Records, text,
            (options & 1) != 0, (options & 2) != 0);
    } catch (const EStrataEngineError&) {
        // A text that is no filter, or a value it cannot take: the expected refusal.
    }
    return 0;
}
