// Field objects: one value of the dataset's current record each, read and written in the
// record buffer that the dataset's state selects (the active record while browsing and
// editing, the old record in dsOldValue, the record under test in dsFilter, ...).
//
// Ownership: a persistent field is made and owned by whoever declares it (a form) and joins a
// dataset through SetDataSet while the dataset is closed; the dataset binds it by name to a
// field definition when it opens. Default fields are made and owned by the dataset for an open
// without persistent fields and destroyed when it closes. Either way the dataset's field list
// only refers to them; a field destroyed first leaves the list itself.
//
// Values are the table's own: AsString is text in the table's code page (FieldText.h turns it
// into Unicode for the windows), dates are TDateTime. Data reaches the dataset in the record's
// formats: a string field's data is its characters ending in a zero byte (Size + 1 bytes), a
// date field's an int32 day number with 1 January of year 1 as day 1; a BLOB field has no data
// of its own and is read and written through the dataset's BLOB streams.
//
// Threads: the dataset's thread only.
#pragma once

#include "framework/data/DataTypes.h"

#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace framework {

class TDataSet;
class TStream;

using TFieldNotifyEvent = std::function<void(TField& field)>;

class TField {
public:
    TField(TFieldType dataType, int size = 0);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    // --- Place and definition ---
    TDataSet* GetDataSet() const { return dataSet_; }
    // Leaves the old dataset's field list and joins the new one's; both must be closed
    // ("Cannot perform this operation on an open dataset"), and the new one must not have a
    // field of the same name ("Duplicate field name '%s'").
    void SetDataSet(TDataSet* dataSet);
    const std::string& GetFieldName() const { return fieldName_; }
    // Only while the dataset is closed.
    void SetFieldName(std::string name);
    // The field's number in the record, from its definition when bound; 0 while unbound.
    // Calculated and lookup fields have none (0).
    int GetFieldNo() const { return fieldNo_; }
    TFieldType GetDataType() const { return dataType_; }
    TFieldKind GetFieldKind() const { return fieldKind_; }
    // Only while the dataset is closed.
    void SetFieldKind(TFieldKind kind);
    bool GetCalculated() const { return fieldKind_ == fkCalculated || fieldKind_ == fkLookup; }
    // Characters of a string field; 0 for the fixed-size types. Only while closed.
    int GetSize() const { return size_; }
    void SetSize(int size);
    // Bytes of the field's data in a record buffer (see the top of this file).
    virtual int GetDataSize() const = 0;
    // Where a calculated or lookup field's has-value byte and data lie in the calculated area
    // of a record buffer; set when the dataset binds its fields.
    int GetOffset() const { return offset_; }

    bool GetRequired() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    bool GetReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // The caption a control shows for the field; the field name until one is set.
    const std::string& GetDisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
    // Where the value comes from (the table's own name for the field).
    const std::string& GetOrigin() const { return origin_; }
    void SetOrigin(std::string origin) { origin_ = std::move(origin); }

    // --- Values in the record buffer of the dataset's state ---
    // Null when the buffer has no value for the field, and when there is no buffer (a closed
    // or empty dataset).
    bool IsNull() const;
    virtual std::string GetAsString() const = 0;
    virtual void SetAsString(std::string_view text) = 0;
    // Raises "Cannot access field '%s' as type %s" where the type has no date.
    virtual TDateTime GetAsDateTime() const;
    virtual void SetAsDateTime(TDateTime value);
    virtual TVariant GetValue() const = 0;
    // A null value clears the field.
    virtual void SetValue(const TVariant& value) = 0;
    // The value as it was before the record was edited (the dataset's old record).
    TVariant GetOldValue() const;
    // The field becomes null: SetData without data (for a BLOB field the dataset drops the BLOB).
    virtual void Clear();

    // The field's data copied into buffer (GetDataSize bytes; none when buffer is null);
    // answers whether the field has a value. False without a dataset.
    bool GetData(void* buffer) const;
    // Puts the data (null: no value) into the record buffer of the dataset's state, through the
    // dataset's checks ("Table is not in edit or insert mode.", read-only fields, Validate).
    void SetData(const void* buffer);

    // --- Called by the dataset ---
    // Before the dataset stores data: OnValidate, which may raise to refuse the value.
    void Validate(const void* buffer);
    // After the value changed: OnChange.
    void Change();
    // Binding to a definition (fieldNo > 0) or to a place in the calculated area.
    void Bind(int fieldNo, int offset);
    void Unbind();

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;

protected:
    // Raises "Cannot access field '%s' as type %s".
    [[noreturn]] void AccessError(std::string_view typeName) const;
    // Raises "Invalid value for field '%s'".
    [[noreturn]] void ValueError() const;
    void CheckInactive() const;

private:
    // The dataset forgets its persistent fields when it goes first.
    friend class TDataSet;

    TDataSet* dataSet_ = nullptr;
    std::string fieldName_;
    TFieldType dataType_;
    TFieldKind fieldKind_ = fkData;
    int size_;
    int fieldNo_ = 0;
    int offset_ = 0;
    bool required_ = false;
    bool readOnly_ = false;
    std::string displayLabel_;
    std::string origin_;
};

// Text of up to Size characters of the table's code page.
class TStringField : public TField {
public:
    // Twenty characters until set otherwise.
    explicit TStringField(int size = 20);

    int GetDataSize() const override { return GetSize() + 1; }
    // The characters up to the zero byte; empty when null.
    std::string GetAsString() const override;
    // Cut to Size characters.
    void SetAsString(std::string_view text) override;
    // The text read with the short date format; "'%s' is not a valid date" otherwise.
    TDateTime GetAsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;
    TVariant GetValue() const override;
    void SetValue(const TVariant& value) override;
};

// A calendar date without a time.
class TDateField : public TField {
public:
    TDateField();

    int GetDataSize() const override { return 4; }
    // In the short date format; empty when null.
    std::string GetAsString() const override;
    // Empty text clears the field; other text must be a date in the short date format
    // ("'%s' is not a valid date").
    void SetAsString(std::string_view text) override;
    // 0 when null.
    TDateTime GetAsDateTime() const override;
    // Keeps the date part.
    void SetAsDateTime(TDateTime value) override;
    TVariant GetValue() const override;
    void SetValue(const TVariant& value) override;
};

// Bytes of any length, kept apart from the record and streamed through the dataset.
class TBlobField : public TField {
public:
    explicit TBlobField(TFieldType dataType = ftBlob);

    int GetDataSize() const override { return 0; }
    // The BLOB's length in bytes (0 when null or without a record).
    std::int64_t GetBlobSize() const;
    // The whole BLOB.
    std::string GetAsString() const override;
    // Replaces the BLOB with the bytes; empty text clears it.
    void SetAsString(std::string_view bytes) override;
    TVariant GetValue() const override;
    void SetValue(const TVariant& value) override;

    // Replace the BLOB with the stream's bytes from its start, or with a file's bytes.
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const std::string& fileName);
    // Write the whole BLOB into the stream at its position, or into a new file.
    void SaveToStream(TStream& stream) const;
    void SaveToFile(const std::string& fileName) const;

    // Whether the BLOB was written in the current record (set by the dataset's BLOB stream).
    bool GetModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

private:
    bool modified_ = false;
};

// Text of any length.
class TMemoField : public TBlobField {
public:
    TMemoField() : TBlobField(ftMemo) {}
};

// A picture stored as the bytes of its image file.
class TGraphicField : public TBlobField {
public:
    TGraphicField() : TBlobField(ftGraphic) {}

    // The picture decoded from the BLOB's bytes, whatever image format they hold; a null
    // image for a null field. Bytes that are no picture raise "Bitmap image is not valid".
    QImage GetPicture() const;
};

// The field object a default field of that type is made as: string, date, BLOB, memo,
// formatted memo, typed binary and graphic fields; other types raise "Field '%s' is of an
// unknown type" with the given name.
std::unique_ptr<TField> CreateFieldOfType(TFieldType type, const std::string& name);

}  // namespace framework
