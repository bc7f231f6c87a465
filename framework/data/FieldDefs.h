// Field and index definitions: a dataset's structure as the framework sees it, read from the
// dataset's implementation (Update) or set by a program before it creates a table.
//
// Names are compared without regard to case, as field and index names are everywhere in this
// system. Both lists belong to their dataset; the dataset's thread only.
#pragma once

#include "framework/data/DataTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace framework {

class TDataSet;

// The names of a field list written as "Name1;Name2;..." (blanks around a name ignored, empty
// names skipped).
std::vector<std::string> SplitFieldNames(std::string_view names);
// Field and index names are equal without regard to case (in the table's code page).
bool SameName(std::string_view a, std::string_view b);

struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;        // characters of a string, bytes of a byte field, decimals of a BCD
    int Precision = 0;   // digits of a BCD
    bool Required = false;
    int FieldNo = 0;     // the field's number in the record, from 1
};

class TFieldDefs {
public:
    explicit TFieldDefs(TDataSet& dataSet) : dataSet_(dataSet) {}

    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    const TFieldDef& operator[](int index) const { return items_.at(index); }
    // Appends the definition; FieldNo 0 becomes its place in the list (from 1). A name the list
    // holds already raises "Duplicate field name '%s'".
    void Add(TFieldDef definition);
    void Add(std::string name, TFieldType dataType, int size = 0, bool required = false);
    void Clear();
    // -1 when no definition has that name.
    int IndexOf(std::string_view name) const;
    // Raises "Field '%s' not found".
    const TFieldDef& Find(std::string_view name) const;

    // Updated: the list reflects the dataset's structure. Update reads it again through the
    // dataset (TDataSet::InitFieldDefs) when it is not updated.
    bool GetUpdated() const { return updated_; }
    void SetUpdated(bool updated) { updated_ = updated; }
    void Update();

private:
    TDataSet& dataSet_;
    std::vector<TFieldDef> items_;
    bool updated_ = false;
};

enum TIndexOption : unsigned {
    ixPrimary = 1,
    ixUnique = 2,
    ixDescending = 4,
    ixCaseInsensitive = 8,
    ixExpression = 16,
};
using TIndexOptions = unsigned;

struct TIndexDef {
    std::string Name;
    std::string Fields;  // field names separated by ";"
    TIndexOptions Options = 0;
};

class TIndexDefs {
public:
    explicit TIndexDefs(TDataSet& dataSet) : dataSet_(dataSet) {}

    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    const TIndexDef& operator[](int index) const { return items_.at(index); }
    // A name the list holds already raises "Duplicate index name '%s'".
    void Add(std::string name, std::string fields, TIndexOptions options);
    void Clear();
    // Moves the definition at index to the front, the others keeping their order.
    void MoveToFront(int index);
    // -1 when no definition has that name.
    int IndexOf(std::string_view name) const;
    // Raises "Index '%s' not found".
    const TIndexDef& Find(std::string_view name) const;
    // The first definition whose fields are exactly these (same names, same order, without
    // regard to case), or none.
    const TIndexDef* GetIndexForFields(std::string_view fields) const;

    bool GetUpdated() const { return updated_; }
    void SetUpdated(bool updated) { updated_ = updated; }
    // Reads the list again through the dataset (TDataSet::UpdateIndexDefs) when not updated.
    void Update();

private:
    TDataSet& dataSet_;
    std::vector<TIndexDef> items_;
    bool updated_ = false;
};

}  // namespace framework
