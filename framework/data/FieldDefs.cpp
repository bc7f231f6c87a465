/*
 * Keeps the lists of field and index definitions that a dataset reads through InitFieldDefs and
 * UpdateIndexDefs, together with the name helpers both lists share. Every lookup goes through
 * IndexOfName, a linear search comparing with SameName. So IndexOf, Find and the duplicate checks
 * in Add all follow the same case rule. Update calls back into the dataset only while the list is
 * not marked updated.
 */
#include "framework/data/FieldDefs.h"

#include "framework/data/DataSet.h"
#include "framework/data/DatabaseError.h"
#include "support/Collation.h"
#include "support/EngineText.h"

#include <algorithm>
#include <stdexcept>

namespace framework {

namespace {

// Upper case in the table's code page, through the support library's case mapping (language 0:
// the code page's own characters under the neutral locale), so that Cyrillic names match too.
std::string UpperName(std::string_view name) {
    // The copy is mapped in place, so the result has exactly the length of the name.
    std::string upper(name);
    strata::OSUpperString(0, 0, upper.data(), upper.size());
    return upper;
}

// A linear scan from the front: with two equal names the first one wins, and -1 means none.
template <typename TDefinition>
int IndexOfName(const std::vector<TDefinition>& items, std::string_view name) {
    const auto found = std::find_if(items.begin(), items.end(),
                                    [name](const TDefinition& definition) { return SameName(definition.Name, name); });
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

}  // namespace

// For "A; ;B;" the result is A and B: the blank middle name trims to empty and is skipped, and the
// trailing ';' leaves an empty rest that ends the loop.
std::vector<std::string> SplitFieldNames(std::string_view names) {
    std::vector<std::string> result;
    while (!names.empty()) {
        const std::size_t end = names.find(';');
        const std::string_view name = strata::TrimBlanks(names.substr(0, end));
        if (!name.empty()) result.emplace_back(name);
        // When no ';' is left, end is npos, so substr took the whole rest and all of it is
        // consumed here.
        names.remove_prefix(end == std::string_view::npos ? names.size() : end + 1);
    }
    return result;
}

bool SameName(std::string_view a, std::string_view b) {
    // Upper-casing keeps the length, so names of different lengths can never match; names that are
    // equal byte for byte skip the case mapping.
    if (a.size() != b.size()) return false;
    return a == b || UpperName(a) == UpperName(b);
}

// --- TFieldDefs ---

void TFieldDefs::Add(TFieldDef definition) {
    // The duplicate check comes before numbering, so a refused definition leaves the list and its
    // count unchanged.
    if (IndexOf(definition.Name) >= 0) DatabaseErrorFmt(SDuplicateFieldName, {definition.Name});
    // The number is the place the definition takes at the end: with two definitions in the list,
    // the new one gets FieldNo 3. An explicit FieldNo is kept as given.
    if (definition.FieldNo == 0) definition.FieldNo = Count() + 1;
    items_.push_back(std::move(definition));
}

void TFieldDefs::Add(std::string name, TFieldType dataType, int size, bool required) {
    TFieldDef definition;
    definition.Name = std::move(name);
    definition.DataType = dataType;
    definition.Size = size;
    definition.Required = required;
    Add(std::move(definition));
}

void TFieldDefs::Clear() { items_.clear(); }

int TFieldDefs::IndexOf(std::string_view name) const { return IndexOfName(items_, name); }

const TFieldDef& TFieldDefs::Find(std::string_view name) const {
    const int index = IndexOf(name);
    // DatabaseErrorFmt raises, so the index used below is never -1.
    if (index < 0) DatabaseErrorFmt(SFieldNotFound, {name});
    return items_[index];
}

void TFieldDefs::Update() {
    if (updated_) return;
    dataSet_.InitFieldDefs();
    // The flag is set only after InitFieldDefs returns, so if it raises, the next Update reads the
    // structure again.
    updated_ = true;
}

// --- TIndexDefs ---

void TIndexDefs::Add(std::string name, std::string fields, TIndexOptions options) {
    if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateIndexName, {name});
    items_.push_back({std::move(name), std::move(fields), options});
}

void TIndexDefs::Clear() { items_.clear(); }

void TIndexDefs::MoveToFront(int index) {
    if (index < 0 || index >= Count()) throw std::out_of_range("TIndexDefs::MoveToFront: no definition at that index");
    // For [A,B,C,D] and index 2, the rotation over the first three gives [C,A,B,D]; index 0 leaves
    // the list as it is.
    std::rotate(items_.begin(), items_.begin() + index, items_.begin() + index + 1);
}

int TIndexDefs::IndexOf(std::string_view name) const { return IndexOfName(items_, name); }

const TIndexDef& TIndexDefs::Find(std::string_view name) const {
    const int index = IndexOf(name);
    if (index < 0) DatabaseErrorFmt(SIndexNotFound, {name});
    return items_[index];
}

const TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields) const {
    const std::vector<std::string> wanted = SplitFieldNames(fields);
    // An empty or all-blank list of names matches no index.
    if (wanted.empty()) return nullptr;
    const auto found = std::find_if(items_.begin(), items_.end(), [&wanted](const TIndexDef& definition) {
        const std::vector<std::string> names = SplitFieldNames(definition.Fields);
        // The four-iterator equal also demands equal counts, so "A;B" does not match an index on
        // "A;B;C".
        return std::equal(names.begin(), names.end(), wanted.begin(), wanted.end(),
                          [](const std::string& a, const std::string& b) { return SameName(a, b); });
    });
    return found == items_.end() ? nullptr : &*found;
}

void TIndexDefs::Update() {
    if (updated_) return;
    // As for field definitions, the flag stays false if UpdateIndexDefs raises.
    dataSet_.UpdateIndexDefs();
    updated_ = true;
}

}  // namespace framework
