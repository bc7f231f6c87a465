/*
 * Builds a TTableDefinition from a JSON schema file. Each JSON object is wrapped in a
 * TObjectReader, whose getters record every key they are asked for, whether or not the key is
 * present. Once all expected keys have been read, RefuseUnknownKeys rejects any key left over, so
 * a misspelt key fails instead of being ignored. Fields are read first and numbered by their place
 * in the array. The indexes then look up their key fields by name among those definitions. Every
 * problem becomes a runtime_error naming the dotted key path, such as fields[2].type.
 */
#include "tools/strata/TableSchema.h"

#include "engine/format/FieldValues.h"
#include "support/EngineText.h"
#include "support/Languages.h"
#include "tools/strata/ToolSupport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <limits>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace strata::tool {

namespace {

using TJson = nlohmann::json;

[[noreturn]] void Refuse(const std::string& key, const std::string& reason) {
    throw std::runtime_error("schema key '" + key + "': " + reason);
}

// One object of the schema: its keys are read by name, and what is left unread at the end is
// refused.
class TObjectReader {
public:
    TObjectReader(const TJson& object, std::string path) : Object(object), Path(std::move(path)) {
        if (!Object.is_object()) Refuse(Path, "must be a JSON object");
    }

    // At the top level the path is empty, so keys appear bare, as in "fields". Below that they are
    // joined with a dot, as in "primaryIndex.fields".
    std::string Key(std::string_view name) const { return Path.empty() ? std::string(name) : Path + "." + std::string(name); }

    const TJson* Find(std::string_view name) {
        // The key is marked as read even when it is absent. This is what lets RefuseUnknownKeys
        // tell expected keys from stray ones.
        Read.insert(std::string(name));
        const auto found = Object.find(std::string(name));
        return found == Object.end() ? nullptr : &*found;
    }

    const TJson& Required(std::string_view name) {
        const TJson* value = Find(name);
        if (value == nullptr) Refuse(Key(name), "is required");
        return *value;
    }

    bool Boolean(std::string_view name) {
        const TJson* value = Find(name);
        if (value == nullptr) return false;
        if (!value->is_boolean()) Refuse(Key(name), "must be true or false");
        return value->get<bool>();
    }

    std::int64_t Integer(std::string_view name, std::int64_t fallback, std::int64_t maximum) {
        const TJson* value = Find(name);
        if (value == nullptr) return fallback;
        // Only JSON integers pass this check. A value such as 3.0, a negative number or anything
        // above the maximum is refused.
        if (!value->is_number_integer() || value->get<std::int64_t>() < 0 || value->get<std::int64_t>() > maximum)
            Refuse(Key(name), "must be a whole number from 0 to " + std::to_string(maximum));
        return value->get<std::int64_t>();
    }

    // UTF-8 as the schema has it.
    std::string Utf8(std::string_view name, std::string fallback = {}) {
        const TJson* value = Find(name);
        if (value == nullptr) return fallback;
        if (!value->is_string()) Refuse(Key(name), "must be a string");
        return value->get<std::string>();
    }

    // In the table's code page, at most maxLength characters.
    std::string TableText(std::string_view name, std::size_t maxLength) { return ToTableText(Utf8(name), Key(name), maxLength); }

    static std::string ToTableText(const std::string& utf8, const std::string& key, std::size_t maxLength) {
        const std::optional<std::string> bytes = Utf8ToAnsi(utf8);
        if (!bytes) Refuse(key, "has a character the table's code page cannot hold");
        // The length check counts bytes of the converted text, which is one byte per character in
        // the table's code page.
        if (bytes->size() > maxLength) Refuse(key, "is longer than " + std::to_string(maxLength) + " characters");
        return *bytes;
    }

    // The one of the names the value is (case ignored), as its position.
    std::size_t Choice(std::string_view name, const std::vector<std::string_view>& names) {
        const TJson* value = Find(name);
        // A missing key gives position 0, which every caller's list makes the first choice,
        // "none".
        if (value == nullptr) return 0;
        std::string list;
        for (const std::string_view each : names) list += (list.empty() ? "\"" : ", \"") + std::string(each) + "\"";
        if (!value->is_string()) Refuse(Key(name), "must be one of " + list);
        const std::string given = value->get<std::string>();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (EqualsIgnoringAsciiCase(names[i], given)) return i;
        // Refuse never returns, so the function needs no return statement after it.
        Refuse(Key(name), "must be one of " + list);
    }

    void RefuseUnknownKeys() const {
        // This must run after every getter for the object has been called. A key that is read only
        // later would otherwise be refused as unknown.
        for (const auto& [name, value] : Object.items())
            if (!Read.contains(name)) Refuse(Key(name), "is not a key of the schema here");
    }

private:
    const TJson& Object;
    std::string Path;
    std::set<std::string> Read;
};

std::string ItemKey(const std::string& list, std::size_t i) { return list + "[" + std::to_string(i) + "]"; }

const TJson& ArrayAt(TObjectReader& reader, std::string_view name, bool required) {
    // A single static empty array stands for an absent optional array. Callers can keep the
    // reference and loop over it without special cases.
    static const TJson Empty = TJson::array();
    const TJson* value = required ? &reader.Required(name) : reader.Find(name);
    if (value == nullptr) return Empty;
    if (!value->is_array()) Refuse(reader.Key(name), "must be a JSON array");
    return *value;
}

TFieldDefinition ReadField(const TJson& object, const std::string& key, std::uint16_t number) {
    TObjectReader reader(object, key);
    TFieldDefinition field;
    field.FieldNumber = number;
    field.FieldName.Set(reader.TableText("name", MaxFieldNameLength));
    const std::string typeKey = reader.Key("type");
    const TJson& type = reader.Required("type");
    const std::optional<TEngineFieldType> engineType =
        type.is_string() ? FindTypeKeyword(type.get<std::string>()) : std::nullopt;
    if (!engineType) Refuse(typeKey, "is not a type keyword of the engine (CHAR, INTEGER, DATE, BLOB ...)");
    field.DataType = engineType->DataType;
    field.SubType = engineType->SubType;
    // An empty subtype string is treated the same as an absent one, and the subtype that comes
    // with the type keyword is kept.
    if (const std::string subtype = reader.Utf8("subtype"); !subtype.empty()) {
        const std::optional<std::uint8_t> code = FindSubTypeName(subtype);
        if (!code) Refuse(reader.Key("subtype"), "is not a subtype name (memo, binary, graphic ...)");
        field.SubType = *code;
    }
    // The range check in Integer keeps size and decimals between 0 and 255, so these casts never
    // lose bits.
    field.Size = static_cast<std::uint8_t>(reader.Integer("size", 0, std::numeric_limits<std::uint8_t>::max()));
    field.Decimals = static_cast<std::uint8_t>(reader.Integer("decimals", 0, std::numeric_limits<std::uint8_t>::max()));
    field.Required = reader.Boolean("required") ? 1 : 0;
    field.CharCase = static_cast<std::uint8_t>(reader.Choice("charCase", {"none", "lower", "upper"}));
    // Ties the positions in the Choice list to the engine's values, so the returned index can be
    // stored as it is.
    static_assert(fcNoChange == 0 && fcLowerCase == 1 && fcUpperCase == 2);
    field.DefaultValue.Set(reader.TableText("default", MaxLiteralLength));
    field.MinValue.Set(reader.TableText("minimum", MaxLiteralLength));
    field.MaxValue.Set(reader.TableText("maximum", MaxLiteralLength));
    field.FieldDescription.Set(reader.TableText("description", MaxDescriptionLength));
    reader.RefuseUnknownKeys();
    return field;
}

std::uint16_t FieldNumberOf(const std::vector<TFieldDefinition>& fields, const TJson& name, const std::string& key) {
    if (!name.is_string()) Refuse(key, "must be the name of a field");
    // A name that cannot be converted leaves bytes empty. It then matches no field and reaches the
    // refusal below.
    const std::optional<std::string> bytes = Utf8ToAnsi(name.get<std::string>());
    for (const TFieldDefinition& field : fields)
        if (bytes && EqualsIgnoringAsciiCase(field.FieldName.Get(), *bytes)) return field.FieldNumber;
    Refuse(key, "names no field of the schema");
}

// The keys shared by the primary and the secondary indexes.
void ReadIndex(TObjectReader& reader, const std::vector<TFieldDefinition>& fields, TIndexDefinition& index) {
    const TJson& keyFields = ArrayAt(reader, "fields", true);
    // The length is checked before the loop, so KeyFields is never indexed past MaxKeyFields.
    if (keyFields.size() > MaxKeyFields)
        Refuse(reader.Key("fields"), "has more than " + std::to_string(MaxKeyFields) + " fields");
    for (std::size_t i = 0; i < keyFields.size(); ++i)
        index.KeyFields[i] = FieldNumberOf(fields, keyFields[i], ItemKey(reader.Key("fields"), i));
    index.Descending = reader.Boolean("descending") ? 1 : 0;
    index.CaseInsensitive = reader.Boolean("caseInsensitive") ? 1 : 0;
    index.Compression = static_cast<std::uint8_t>(reader.Choice("compression", {"none", "duplicates", "trailing", "full"}));
    static_assert(icNone == 0 && icDuplicateBytes == 1 && icTrailingBytes == 2 && icFull == 3);
}

void ReadIndexes(TObjectReader& schema, const std::vector<TFieldDefinition>& fields, TTableDefinition& definition) {
    // The primary index is optional. When it is absent, its slot keeps its default definition.
    if (const TJson* primary = schema.Find("primaryIndex")) {
        TObjectReader reader(*primary, schema.Key("primaryIndex"));
        ReadIndex(reader, fields, definition.IndexDefinitions[PrimaryIndexSlot]);
        reader.RefuseUnknownKeys();
    }
    const TJson& indexes = ArrayAt(schema, "indexes", false);
    // More than the engine takes are counted, for its own error, but not read.
    definition.IndexCount = static_cast<std::uint8_t>(std::min<std::size_t>(indexes.size(), std::numeric_limits<std::uint8_t>::max()));
    for (std::size_t i = 0; i < indexes.size() && i < MaxSecondaryIndexes; ++i) {
        TObjectReader reader(indexes[i], ItemKey("indexes", i));
        // Secondary index i goes into slot i + 1, so it cannot overlap the primary slot.
        TIndexDefinition& index = definition.IndexDefinitions[i + 1];
        index.IndexName.Set(reader.TableText("name", MaxIndexNameLength));
        index.Unique = reader.Boolean("unique") ? 1 : 0;
        ReadIndex(reader, fields, index);
        reader.RefuseUnknownKeys();
    }
}

void ReadLanguage(TObjectReader& schema, TTableDefinition& definition) {
    // An absent language falls back to the name of language entry 0.
    const std::string language = schema.Utf8("language", GetLanguageEntry(0).Name);
    if (!IsValidLanguageConstant(language))
        Refuse(schema.Key("language"), "is not a language name (\"ANSI Standard\", \"Russian\", \"German (Standard)\" ...)");
    definition.LanguageID = ConvertLanguageConstantToID(language);
    // The sort order is validated against the language just resolved, so the language must be read
    // first.
    const std::string sort = schema.Utf8("sort", "Default Order");
    if (!IsValidSortConstant(definition.LanguageID, sort))
        Refuse(schema.Key("sort"), "is not a sort order of the language (\"Default Order\" ...)");
    definition.SortID = ConvertSortConstantToID(definition.LanguageID, sort);
}

// "major" or "major.minor", or a whole number.
void ReadUserVersion(TObjectReader& schema, TTableDefinition& definition) {
    const TJson* value = schema.Find("userVersion");
    if (value == nullptr) return;
    const std::string reason = "must be a version such as \"1.0\"";
    std::string text;
    // Only non-negative whole numbers are accepted as JSON numbers. For example, 7 becomes "7",
    // which gives version 7.0, while -1 and 1.5 are refused.
    if (value->is_number_unsigned()) text = std::to_string(value->get<std::uint64_t>());
    else if (value->is_string()) text = value->get<std::string>();
    else Refuse(schema.Key("userVersion"), reason);
    const std::size_t dot = text.find('.');
    const auto part = [&](std::string_view digits) {
        // Limiting a part to 5 digits before calling stoul keeps it from throwing out_of_range.
        // Values from 65536 to 99999 are then refused by the comparison. Text like "1.2.3" is
        // refused too, because its minor part "2.3" holds a dot.
        if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoul(std::string(digits)) > std::numeric_limits<std::uint16_t>::max())
            Refuse(schema.Key("userVersion"), reason);
        return static_cast<std::uint16_t>(std::stoul(std::string(digits)));
    };
    definition.UserMajorVersion = part(std::string_view(text).substr(0, dot));
    // Without a dot the minor version is 0, so "2" gives 2.0.
    definition.UserMinorVersion = dot == std::string::npos ? 0 : part(std::string_view(text).substr(dot + 1));
}

}  // namespace

TTableDefinition ReadTableSchema(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot read the schema file '" + path + "'");
    TJson json;
    try {
        json = TJson::parse(file);
    } catch (const TJson::parse_error& error) {
        // The parser's message is kept, with the file path added in front.
        throw std::runtime_error("the schema file '" + path + "' is not JSON: " + error.what());
    }
    TObjectReader schema(json, "");
    // Looking this key up also marks it as read. That does not matter here, because its presence
    // is refused at once.
    if (schema.Find("password") != nullptr)
        Refuse("password", "a schema file does not keep a password; create asks for it (or reads --password-stdin)");
    TTableDefinition definition;
    // This becomes the major version when the schema gives no userVersion.
    definition.UserMajorVersion = 1;
    definition.Description = schema.TableText("description", MaxDescriptionLength);
    ReadLanguage(schema, definition);
    ReadUserVersion(schema, definition);
    definition.BlobBlockSize = static_cast<std::uint16_t>(
        schema.Integer("blobBlockSize", definition.BlobBlockSize, std::numeric_limits<std::uint16_t>::max()));
    definition.Encrypted = schema.Boolean("encrypted");
    const TJson& fields = ArrayAt(schema, "fields", true);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // More fields than a definition can number are left to the engine's count check.
        const auto number = static_cast<std::uint16_t>(std::min<std::size_t>(i + 1, std::numeric_limits<std::uint16_t>::max()));
        definition.FieldDefinitions.push_back(ReadField(fields[i], ItemKey("fields", i), number));
    }
    // Indexes are read after all fields, because their key fields are looked up among the finished
    // field definitions.
    ReadIndexes(schema, definition.FieldDefinitions, definition);
    // This runs last, after every top-level key has been asked for.
    schema.RefuseUnknownKeys();
    return definition;
}

}  // namespace strata::tool
