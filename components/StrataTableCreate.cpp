// Whether the table exists, and making it from the component's field and index definitions.
#include "components/StrataDatabase.h"
#include "components/StrataTable.h"
#include "engine/cursor/CreateTable.h"
#include "engine/cursor/CursorErrorNames.h"
#include "engine/format/FieldTypeMap.h"
#include "engine/format/TableDefinition.h"
#include "engine/session/DataDirectory.h"
#include "framework/data/DatabaseError.h"
#include "support/errors/StrataErrors.h"

#include <utility>

namespace components {

namespace {

// Settings every table the component makes has: the neutral language, user version 1.0, no
// encryption, no description, and BLOB blocks of 512 bytes, small enough for short texts and
// large enough that a photograph takes few of them.
constexpr std::uint16_t NewTableUserMajorVersion = 1;
constexpr std::uint16_t NewTableBlobBlockSize = 512;

// The engine's form of a framework index definition over the new table's fields (numbered by
// their place in `fields`, from 1): its name, options and up to 16 key fields; no compression.
strata::TIndexDefinition EncodeIndexDefinition(const framework::TIndexDef& index, const framework::TFieldDefs& fields) {
    strata::TIndexDefinition definition{};
    definition.IndexName.Set(index.Name);
    const bool descending = (index.Options & framework::ixDescending) != 0;
    definition.Descending = descending ? 1 : 0;
    definition.DescendingFields.fill(descending ? 1 : 0);
    definition.CaseInsensitive = (index.Options & framework::ixCaseInsensitive) != 0 ? 1 : 0;
    definition.Unique = (index.Options & framework::ixUnique) != 0 ? 1 : 0;
    const std::vector<std::string> names = framework::SplitFieldNames(index.Fields);
    for (std::size_t i = 0; i < names.size() && i < strata::MaxKeyFields; ++i) {
        const int position = fields.IndexOf(names[i]);
        if (position < 0) framework::DatabaseErrorFmt(framework::SFieldNotFound, {names[i]});
        definition.KeyFields[i] = static_cast<std::uint16_t>(position + 1);
    }
    definition.Compression = strata::icNone;
    return definition;
}

}  // namespace

bool TStrataTable::Exists() {
    if (GetActive()) return true;
    if (tableName_.empty()) return false;
    TDBFlagScope flag(*this, dfTableWork);
    const strata::TDataDirectory* directory = GetDatabase()->GetHandle();
    return directory != nullptr && directory->DataTableExists(tableName_, GetInMemory());
}

void TStrataTable::MovePrimaryIndexFirst() {
    for (int i = 1; i < indexDefs_.Count(); ++i) {
        if ((indexDefs_[i].Options & framework::ixPrimary) != 0) {
            indexDefs_.MoveToFront(i);
            return;
        }
    }
}

void TStrataTable::CreateTable() {
    CheckInactive();
    framework::TFieldDefs& fieldDefs = GetFieldDefs();
    if (fieldDefs.IsEmpty()) {
        for (int i = 0; i < GetFieldCount(); ++i) {
            const framework::TField& field = Fields(i);
            if (field.GetFieldKind() != framework::fkData) continue;
            fieldDefs.Add(field.GetFieldName(), field.GetDataType(), field.GetSize(), field.GetRequired());
        }
    }
    TDBFlagScope flag(*this, dfTableWork);
    std::unique_ptr<strata::TDataCursor> cursor = NewCursor(true, false);

    strata::TTableDefinition definition;
    definition.UserMajorVersion = NewTableUserMajorVersion;
    definition.BlobBlockSize = NewTableBlobBlockSize;
    for (int i = 0; i < fieldDefs.Count(); ++i) {
        const framework::TFieldDef& field = fieldDefs[i];
        strata::TFieldDefinition encoded = strata::EncodeFieldDefinition(field.Name, field.DataType, field.Size);
        encoded.FieldNumber = static_cast<std::uint16_t>(i + 1);
        encoded.Required = field.Required ? 1 : 0;
        definition.FieldDefinitions.push_back(encoded);
    }

    MovePrimaryIndexFirst();
    strata::TIndexDefinition& text = definition.IndexDefinitions[strata::TextIndexSlot];
    text.IndexName.Set(strata::TextIndexName);
    text.Compression = strata::icFull;
    // Without a primary index slot 0 stays empty, which makes a table without one.
    const bool hasPrimary = !indexDefs_.IsEmpty() && (indexDefs_[0].Options & framework::ixPrimary) != 0;
    const int firstSlot = hasPrimary ? strata::PrimaryIndexSlot : strata::PrimaryIndexSlot + 1;
    const int secondaryCount = indexDefs_.Count() - (hasPrimary ? 1 : 0);
    // Refused before any file is made: the slots after the secondary ones are the engine's own.
    if (secondaryCount > strata::MaxSecondaryIndexes)
        strata::TCursorErrorNames(cursor->GetDirectory(), cursor->GetTableName()).Raise(strata::STRATA_INDEXLIMIT);
    for (int i = 0; i < indexDefs_.Count(); ++i)
        definition.IndexDefinitions[firstSlot + i] = EncodeIndexDefinition(indexDefs_[i], fieldDefs);
    definition.IndexCount = static_cast<std::uint8_t>(secondaryCount);

    strata::CreateTable(*cursor, std::move(definition), false);
}

}  // namespace components
