// The data file's header and definitions: what reaches the disk, what is read back, the
// counters, the lookups and encrypted tables.
#include "engine/format/DateTimeValues.h"
#include "support/Scrambler.h"
#include "support/SupportSettings.h"
#include "tests/engine/record/DataFileFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace strata::testing_table {
namespace {

// The 768 bytes a stored definition of the friends table must have.
std::string ExpectedDefinition(std::uint16_t number, const std::string& name, std::uint8_t type,
                               std::uint8_t subType, std::uint8_t size, std::uint8_t physicalSize,
                               std::uint16_t offset) {
    // Zero-filled so that every byte the helper leaves unset must also be zero on disk; any stray
    // byte in a stored definition fails the whole-string comparison.
    std::string bytes(FieldDefinitionSize, '\0');
    // The field number goes in bytes 0-1, and the name goes from byte 2 as a length byte followed
    // by its characters.
    StoreLE(bytes, 0, number, 2);
    StoreShortString(bytes, 2, name);
    // Type, subtype and size take bytes 84-86, the physical size byte 88, and the offset bytes
    // 90-91; bytes 87 and 89 stay zero. For example, "Opis" is number 13, type 1, size 100,
    // physical size 101, offset 283.
    bytes[84] = static_cast<char>(type);
    bytes[85] = static_cast<char>(subType);
    bytes[86] = static_cast<char>(size);
    bytes[88] = static_cast<char>(physicalSize);
    StoreLE(bytes, 90, offset, 2);
    return bytes;
}

// Creation computes the layout in memory only; the header and then the definitions reach the file
// through the two writes, and the bytes are checked against fixed positions.
TEST_F(DataFileTest, TheFriendsTableIsWrittenByteForByte) {
    auto file = NewDataFile();
    file->CreateDataFile(0, 0, 1, 0, false, "", "", 512, FriendsDefinitions());
    EXPECT_EQ(file->GetRecordSize(), FriendsRecordSize);
    EXPECT_EQ(file->GetBlobFieldCount(), 1);
    EXPECT_EQ(file->GetFileSize(), FriendsFirstSlot);
    EXPECT_EQ(FileBytes().size(), 0u);  // nothing reaches the file before the first flush
    // The two clock readings bracket the header write, so the stored timestamp must fall between
    // them once shifted.
    const double before = LocalNowAsDateTime();
    EXPECT_TRUE(file->WriteHeader(false));
    const double after = LocalNowAsDateTime();
    EXPECT_TRUE(file->WriteFields());
    EXPECT_TRUE(owner.WrittenSinceOpen);
    file->CloseFile();

    const std::string bytes = FileBytes();
    // The file holds only the header and the thirteen definitions checked below; no record slot
    // exists yet.
    ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), FriendsFirstSlot);
    EXPECT_EQ(LoadLE(bytes, 0, 4), 1u);      // LastUpdateStamp after the first write
    EXPECT_EQ(LoadLE(bytes, 4, 4), 512u);    // BlobBlockSize
    EXPECT_EQ(LoadLE(bytes, 8, 1), 5u);      // VersionNum
    EXPECT_EQ(LoadLE(bytes, 9, 4), 0u);      // NextFreeRecordNumber
    EXPECT_EQ(LoadLE(bytes, 13, 4), 1u);     // NextPhysicalRecordNumber
    EXPECT_EQ(LoadLE(bytes, 17, 4), 0u);     // LastRecordID
    // 385 is the record size. Offsets start at 9 and each field takes its physical size plus one
    // byte: Nick at 9 with 26 bytes puts Nick2 at 36, and Opis at 283 with 101 bytes ends at 384.
    EXPECT_EQ(LoadLE(bytes, 21, 2), 385u);   // RecordSize
    EXPECT_EQ(LoadLE(bytes, 23, 2), 13u);    // FieldCount
    EXPECT_EQ(LoadLE(bytes, 25, 2), 1u);     // BlobFieldCount
    const std::uint64_t lastUpdatedBits = LoadLE(bytes, 27, 8);
    double lastUpdated = 0;
    std::memcpy(&lastUpdated, &lastUpdatedBits, sizeof lastUpdated);
    // The local time of the write less 693594.0, as a double.
    EXPECT_GE(lastUpdated, before - 693594.0);
    EXPECT_LE(lastUpdated, after - 693594.0);
    EXPECT_EQ(LoadLE(bytes, 35, 1), 0u);     // Description: empty
    EXPECT_EQ(LoadLE(bytes, 86, 1), 0u);     // Encrypted
    EXPECT_EQ(LoadLE(bytes, 87, 1), 0u);     // Password: empty
    EXPECT_EQ(LoadLE(bytes, 103, 2), 0u);    // LanguageID
    EXPECT_EQ(LoadLE(bytes, 105, 2), 0u);    // SortID
    EXPECT_EQ(LoadLE(bytes, 107, 2), 1u);    // UserMajorVersion
    EXPECT_EQ(LoadLE(bytes, 109, 2), 0u);    // UserMinorVersion
    EXPECT_EQ(LoadLE(bytes, 111, 1), 1u);    // HeaderModified travels as it was: a modified header
    EXPECT_EQ(LoadLE(bytes, 112, 4), 0u);    // LastBlobSignature
    EXPECT_EQ(LoadLE(bytes, 116, 8), 31000u);  // EngineVersion
    EXPECT_EQ(LoadLE(bytes, 124, 3), 0u);    // reserved
    // Unused bytes of the description area (36-85) and the password area (88-102) must be zero.
    EXPECT_EQ(bytes.substr(36, 50), std::string(50, '\0'));  // no stray description bytes
    EXPECT_EQ(bytes.substr(88, 15), std::string(15, '\0'));  // nor password bytes

    struct TExpected {
        const char* name;
        std::uint8_t type, subType, size, physicalSize;
        std::uint16_t offset;
    };
    // Strings have a physical size one more than their size; the other types have size 0 and a
    // fixed physical size.
    const TExpected expected[] = {
        {"Nick", 1, 0, 25, 26, 9},       {"Nick2", 1, 0, 20, 21, 36},    {"Nick3", 1, 0, 25, 26, 58},
        {"Family", 1, 0, 25, 26, 85},    {"Imya", 1, 0, 25, 26, 112},    {"Otchestvo", 1, 0, 25, 26, 139},
        {"DR", 2, 0, 0, 4, 166},         {"Foto", 3, 26, 0, 8, 171},     {"WWW", 1, 0, 25, 26, 180},
        {"e-mail", 1, 0, 25, 26, 207},   {"ICQ", 1, 0, 25, 26, 234},     {"Telefone", 1, 0, 20, 21, 261},
        {"Opis", 1, 0, 100, 101, 283},
    };
    // The definitions follow the header back to back, in the order given and numbered from 1.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TExpected& e = expected[i];
        SCOPED_TRACE(e.name);
        const std::string stored = bytes.substr(DataHeaderSize + i * FieldDefinitionSize, FieldDefinitionSize);
        EXPECT_EQ(stored, ExpectedDefinition(static_cast<std::uint16_t>(i + 1), e.name, e.type, e.subType, e.size,
                                             e.physicalSize, e.offset));
    }
}

TEST_F(DataFileTest, AWrittenTableOpensChecksAndReadsBack) {
    CreateWritten(FriendsDefinitions());
    auto file = OpenedAndChecked();
    EXPECT_NO_THROW(file->CheckInvariants());
    // Byte 111 was stored as 1, yet after opening and checking both modified flags are clear.
    EXPECT_FALSE(file->GetHeaderModified());
    EXPECT_FALSE(file->GetFieldsModified());
    const double now = LocalNowAsDateTime();
    // The stored value was the local time less 693594.0; reading it back gives a value near the
    // current local time, so the read adds it back.
    EXPECT_NEAR(file->GetLastUpdated(), now, 1.0);  // written moments ago, read back as a local time
    EXPECT_LE(file->GetLastUpdated(), now + 1e-6);
    EXPECT_EQ(file->GetFieldCount(), 13);
    EXPECT_EQ(file->GetBlobBlockSize(), 512u);
    EXPECT_EQ(file->GetUserMajorVersion(), 1);
    EXPECT_EQ(file->GetUserMinorVersion(), 0);
    EXPECT_EQ(file->GetVersionNum(), 5);
    EXPECT_EQ(file->GetLastUpdateStamp(), 1);
    EXPECT_EQ(file->GetPhysicalRecordsUsed(), 0);
    EXPECT_EQ(file->GetFileSize(), FriendsFirstSlot);
    EXPECT_FALSE(file->GetEncrypted());
    EXPECT_EQ(file->GetPassword(), "");
    TFieldDefinition definition{};
    // Positions count from 1, so position 13 is the last of the thirteen fields.
    ASSERT_TRUE(file->GetFieldDefinitionByPos(13, definition));
    EXPECT_EQ(definition.FieldName.Get(), "Opis");
    EXPECT_EQ(definition.Offset, 283);
}

// An open failure names the full file path as its table context, while the creation errors below
// name the table "base".
TEST_F(DataFileTest, AMissingFileRaises11010NamingItsPath) {
    const TRaised raised = Raised([&] { NewDataFile()->OpenFile(); });
    EXPECT_EQ(raised.Code, STRATA_OSENOENT);
    EXPECT_EQ(raised.Table, DataPath());
}

TEST_F(DataFileTest, HeaderWritesStampEveryWriteAndOnlyWhenAsked) {
    CreateWritten(FriendsDefinitions());
    auto file = OpenedAndChecked();
    owner.WrittenSinceOpen = false;
    // With nothing modified and no forcing, both writes return false, do no writing and leave the
    // owner unmarked.
    EXPECT_FALSE(file->WriteHeader(false));
    EXPECT_FALSE(file->WriteFields());
    EXPECT_FALSE(owner.WrittenSinceOpen);

    // A forced write still advances the stamp from 1 to 2, and it stores 0 at byte 111 because the
    // header was unmodified when it was written.
    EXPECT_TRUE(file->WriteHeader(true));  // forced on an unmodified header
    EXPECT_EQ(file->GetLastUpdateStamp(), 2);
    EXPECT_EQ(LoadLE(FileBytes(), 111, 1), 0u);
    EXPECT_TRUE(owner.WrittenSinceOpen);

    file->UpdateHeaderStamp();  // deferred: the stamp moves, nothing is written
    EXPECT_EQ(file->GetLastUpdateStamp(), 3);
    EXPECT_TRUE(file->GetHeaderModified());
    EXPECT_EQ(LoadLE(FileBytes(), 0, 4), 2u);
    // Each header write advances the stamp once more, so 2 becomes 3 in memory through the
    // deferred update and 4 on disk through the write.
    EXPECT_TRUE(file->WriteHeader(false));
    EXPECT_EQ(LoadLE(FileBytes(), 0, 4), 4u);
    EXPECT_FALSE(file->GetHeaderModified());

    // The arguments here are the password, the description, the last record ID and the user major
    // and minor versions; on an unencrypted table the password is dropped.
    file->UpdateHeader("ignored", "My friends", 41, 2, 7);
    EXPECT_TRUE(file->WriteHeader(false));
    // Rereading from disk proves that the values were written, not merely held in memory.
    file->ReadHeader();
    EXPECT_EQ(file->GetDescription(), "My friends");
    EXPECT_EQ(file->GetPassword(), "");  // kept only for an encrypted table
    EXPECT_EQ(LoadLE(FileBytes(), 87, 1), 0u);
    EXPECT_EQ(file->GetLastRecordID(), 41);
    EXPECT_EQ(file->GetUserMajorVersion(), 2);
    EXPECT_EQ(file->GetUserMinorVersion(), 7);
}

TEST_F(DataFileTest, ClearHeaderCutsTheSlotsAndResetsTheCounters) {
    CreateWritten(FriendsDefinitions());
    std::string bytes = FileBytes();
    // Three dummy slots are added by hand, and NextPhysicalRecordNumber is set to 4 to match them.
    // The used count is that number less one: 4 gives 3 here, and 1 gave 0 after creation.
    bytes.append(3 * FriendsRecordSize, '\x01');
    StoreLE(bytes, 9, 2, 4);   // NextFreeRecordNumber
    StoreLE(bytes, 13, 4, 4);  // NextPhysicalRecordNumber
    StoreLE(bytes, 17, 9, 4);  // LastRecordID
    SetFileBytes(bytes);
    auto file = OpenedAndChecked();
    EXPECT_EQ(file->GetPhysicalRecordsUsed(), 3);
    EXPECT_EQ(file->GetFileSize(), FriendsFirstSlot + 3 * FriendsRecordSize);

    // The file is cut back to the first slot and the counters are zeroed in memory; the header is
    // marked modified but not written, so the following WriteHeader(false) returns true.
    file->ClearHeader();
    EXPECT_EQ(static_cast<std::int64_t>(FileBytes().size()), FriendsFirstSlot);
    EXPECT_EQ(file->GetLastUpdateStamp(), 0);
    EXPECT_EQ(file->GetPhysicalRecordsUsed(), 0);
    EXPECT_EQ(file->GetLastRecordID(), 0);
    EXPECT_TRUE(file->GetHeaderModified());
    EXPECT_NO_THROW(file->CheckInvariants());
    EXPECT_TRUE(file->WriteHeader(false));
    file->CloseFile();
    // The invariants must hold on a closed file too.
    EXPECT_NO_THROW(file->CheckInvariants());
    EXPECT_NO_THROW(OpenedAndChecked());
    EXPECT_EQ(LoadLE(FileBytes(), 9, 4), 0u);
}

TEST_F(DataFileTest, RecordIDsAndBlobSignaturesWrapAroundToOne) {
    CreateWritten(FriendsDefinitions());
    std::string bytes = FileBytes();
    // One below the int32 maximum, so the next two signatures show the wrap.
    StoreLE(bytes, 112, 2147483646, 4);  // LastBlobSignature
    SetFileBytes(bytes);
    auto file = OpenedAndChecked();

    // With LastRecordID at 0 the first ID handed out is 1, and handing it out modifies the header.
    EXPECT_EQ(file->GetNextFreeRecordID(), 1);
    EXPECT_TRUE(file->GetHeaderModified());
    file->WriteHeader(false);
    // As these checks show, the value set becomes the last ID handed out, so setting 1 right after
    // 1 was handed out changes nothing.
    file->SetNextFreeRecordID(1);  // unchanged: not modified
    EXPECT_FALSE(file->GetHeaderModified());
    // The next ID after the int32 maximum wraps to 1, not to 0 or a negative number, and then goes
    // on with 2.
    file->SetNextFreeRecordID(std::numeric_limits<std::int32_t>::max());
    EXPECT_TRUE(file->GetHeaderModified());
    EXPECT_EQ(file->GetNextFreeRecordID(), 1);
    EXPECT_EQ(file->GetNextFreeRecordID(), 2);

    // Each call first advances the stored signature: 2147483646 becomes the maximum, and the
    // maximum wraps to 1.
    EXPECT_EQ(file->GetNextFreeBlobSignature(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(file->GetNextFreeBlobSignature(), 1);
}

TEST_F(DataFileTest, LookupsHandOutCopiesAndCompareNamesWithoutCase) {
    CreateWritten(FriendsDefinitions());
    auto file = OpenedAndChecked();
    TFieldDefinition definition{};
    // Names are compared without regard to case, and the copy returned carries the stored
    // spelling.
    ASSERT_TRUE(file->GetFieldDefinitionByName("E-MAIL", definition));
    EXPECT_EQ(definition.FieldName.Get(), "e-mail");
    EXPECT_EQ(definition.Position, 10);
    EXPECT_EQ(file->GetFieldNumber("opis"), 13);
    // The name must match in full length: a trailing space is not trimmed and gives 0, the same as
    // an unknown name.
    EXPECT_EQ(file->GetFieldNumber("Nick "), 0);
    EXPECT_EQ(file->GetFieldNumber("Photo"), 0);
    // Here field numbers equal positions because the definitions were numbered 1 to 13 in order.
    ASSERT_TRUE(file->GetFieldDefinitionByNumber(8, definition));
    EXPECT_EQ(definition.FieldName.Get(), "Foto");
    EXPECT_EQ(definition.Position, 8);

    // A copy changed is not the stored definition.
    definition.FieldName.Set("Changed");
    // A fresh lookup shows the stored name untouched by the change to the earlier copy.
    TFieldDefinition again{};
    ASSERT_TRUE(file->GetFieldDefinitionByPos(8, again));
    EXPECT_EQ(again.FieldName.Get(), "Foto");

    // Nothing found: the output stays as it was.
    TFieldDefinition untouched = EncodeFieldDefinition("Sentinel", ftInteger, 0);
    // A byte copy taken before the failed lookups, to prove that none of them writes to the
    // output.
    const TFieldDefinition before = untouched;
    EXPECT_FALSE(file->GetFieldDefinitionByName("Photo", untouched));
    EXPECT_FALSE(file->GetFieldDefinitionByNumber(14, untouched));
    // Valid positions are 1 to 13, so both 0 and 14 miss.
    EXPECT_FALSE(file->GetFieldDefinitionByPos(0, untouched));
    EXPECT_FALSE(file->GetFieldDefinitionByPos(14, untouched));
    EXPECT_EQ(std::memcmp(&untouched, &before, sizeof before), 0);
}

TEST_F(DataFileTest, UpdatingADefinitionKeepsItsTypeSizesAndOffset) {
    CreateWritten(FriendsDefinitions());
    auto file = OpenedAndChecked();
    // The update carries a different type, size, offset and number. Only the name, description,
    // default and required flag are taken from it; the rest stays as stored.
    TFieldDefinition update = EncodeFieldDefinition("Remarks", ftInteger, 0);
    update.FieldNumber = 13;
    update.Required = 1;
    update.DefaultValue.Set("none");
    update.FieldDescription.Set("free text");
    update.Offset = 5;
    // A position past the last field is refused without marking the fields modified.
    EXPECT_FALSE(file->UpdateFieldDefinitionByPos(14, update));
    EXPECT_FALSE(file->GetFieldsModified());
    ASSERT_TRUE(file->UpdateFieldDefinitionByPos(13, update));
    EXPECT_TRUE(file->GetFieldsModified());
    EXPECT_TRUE(file->WriteFields());
    file->CloseFile();

    auto reopened = OpenedAndChecked();
    TFieldDefinition stored{};
    ASSERT_TRUE(reopened->GetFieldDefinitionByPos(13, stored));
    EXPECT_EQ(stored.FieldName.Get(), "Remarks");
    EXPECT_EQ(stored.FieldDescription.Get(), "free text");
    EXPECT_EQ(stored.DefaultValue.Get(), "none");
    EXPECT_EQ(stored.Required, 1);
    EXPECT_EQ(stored.DataType, 1);
    EXPECT_EQ(stored.Size, 100);
    EXPECT_EQ(stored.PhysicalSize, 101);
    // Type 1, size 100, physical size 101 and offset 283 are still those of the original Opis
    // definition, despite the integer type and offset 5 in the update.
    EXPECT_EQ(stored.Offset, 283);
}

TEST_F(DataFileTest, AnEncryptedTableIsNotPlainOnDiskAndReadsBackInClear) {
    // The 24-character password is kept to 15 on disk, as the decrypted check below shows.
    CreateWritten(FriendsDefinitions(), true, "Secret-password-too-long", "Friends of mine");
    const std::string bytes = FileBytes();
    const std::string definitions = bytes.substr(DataHeaderSize);
    // None of the field names may appear in plain form anywhere in the definition area.
    for (const char* name : {"Nick", "Otchestvo", "e-mail", "Opis"}) EXPECT_EQ(definitions.find(name), std::string::npos) << name;
    EXPECT_EQ(bytes.find("Friends"), std::string::npos);
    EXPECT_EQ(bytes.find("Secret"), std::string::npos);
    EXPECT_EQ(LoadLE(bytes, 86, 1), 1u);

    // Lengths in clear; the counted characters scrambled with the header key, one string at a time.
    EXPECT_EQ(LoadLE(bytes, 35, 1), 15u);
    // Only the 15 counted characters are decrypted, separately from the password, both under the
    // header key.
    std::string description = bytes.substr(36, 15);
    DecryptBuffer(description.data(), 15, SupportSettings().HeaderKey);
    EXPECT_EQ(description, "Friends of mine");
    EXPECT_EQ(LoadLE(bytes, 87, 1), 15u);
    std::string password = bytes.substr(88, 15);
    DecryptBuffer(password.data(), 15, SupportSettings().HeaderKey);
    // Only the first 15 characters of the password were stored.
    EXPECT_EQ(password, "Secret-password");
    // The definitions: one block under the data key.
    std::string block = definitions;
    // The whole definition area decrypts as one block, after which the first definition shows a
    // name length of 4 and "Nick".
    DecryptBuffer(block.data(), static_cast<std::int64_t>(block.size()), SupportSettings().DataKey);
    EXPECT_EQ(LoadLE(block, 2, 1), 4u);
    EXPECT_EQ(block.substr(3, 4), "Nick");

    // Opening decrypts the header and the definitions, so lookups and getters see plain values.
    auto file = OpenedAndChecked();
    EXPECT_TRUE(file->GetEncrypted());
    EXPECT_EQ(file->GetPassword(), "Secret-password");
    EXPECT_EQ(file->GetDescription(), "Friends of mine");
    EXPECT_EQ(file->GetFieldNumber("Opis"), 13);

    // On an encrypted table the new password is kept, unlike the unencrypted update above.
    file->UpdateHeader("Another", "Changed", 0, 1, 0);
    EXPECT_EQ(file->GetPassword(), "Another");
    EXPECT_TRUE(file->WriteHeader(false));
    // The new password must not be stored in plain form.
    EXPECT_EQ(FileBytes().find("Another"), std::string::npos);
    file->ReadHeader();
    EXPECT_EQ(file->GetPassword(), "Another");
    EXPECT_EQ(file->GetDescription(), "Changed");
}

TEST_F(DataFileTest, CreationLimits) {
    // Builds count string fields named F1, F2 and so on, each of the given size.
    const auto strings = [](int count, int size) {
        std::vector<TFieldDefinition> definitions;
        for (int i = 0; i < count; ++i)
            definitions.push_back(EncodeFieldDefinition("F" + std::to_string(i + 1), ftString, size));
        return definitions;
    };
    const auto blobs = [](int count) {
        std::vector<TFieldDefinition> definitions;
        for (int i = 0; i < count; ++i) definitions.push_back(EncodeFieldDefinition("B" + std::to_string(i + 1), ftBlob, 0));
        return definitions;
    };
    // 9 + 260 x 252 + 6 = 65535: the largest record.
    std::vector<TFieldDefinition> largest = strings(260, 250);
    // A string of size 4 has a physical size of 5, which plus one byte gives the 6 in 9 + 260 x
    // 252 + 6.
    largest.push_back(EncodeFieldDefinition("Last", ftString, 4));
    std::vector<TFieldDefinition> oneByteMore = strings(260, 250);
    // Size 5 adds one byte, which makes 65536 and one byte too many.
    oneByteMore.push_back(EncodeFieldDefinition("Last", ftString, 5));
    // An auto-increment field has no bytes of its own and does not count.
    std::vector<TFieldDefinition> withAutoInc = largest;
    withAutoInc.push_back(EncodeFieldDefinition("ID", ftAutoInc, 0));

    struct TCase {
        const char* name;
        std::vector<TFieldDefinition> definitions;
        int code;
    };
    const TCase cases[] = {
        {"record size 65535", Prepared(largest), 0},
        {"record size 65536", Prepared(oneByteMore), STRATA_RECTOOBIG},
        {"record size 65535 and an auto-increment field", Prepared(withAutoInc), 0},
        {"128 BLOB fields", Prepared(blobs(128)), 0},
        {"129 BLOB fields", Prepared(blobs(129)), STRATA_BLOBLIMIT},
        {"1024 fields", Prepared(strings(1024, 1)), 0},
        {"1025 fields", Prepared(strings(1025, 1)), STRATA_FLDLIMIT},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = NewDataFile();
        const TRaised raised = Raised([&] { file->CreateDataFile(0, 0, 1, 0, false, "", "", 512, c.definitions); });
        EXPECT_EQ(raised.Code, c.code);
        // A refused creation must still leave consistent state, with the file closed and the error
        // naming the owner's table.
        EXPECT_NO_THROW(file->CheckInvariants());
        if (c.code != 0) {
            EXPECT_EQ(raised.Table, "base");
            EXPECT_FALSE(file->GetIsOpen());
            continue;
        }
        // Accepted layouts are written, closed and reopened to show that the header check accepts
        // them.
        file->WriteHeader(false);
        file->WriteFields();
        file->CloseFile();
        EXPECT_NO_THROW(OpenedAndChecked());
    }
}

}  // namespace
}  // namespace strata::testing_table
