// Field objects over the in-memory dataset: null rules, string, date and BLOB values, pictures,
// binding of persistent fields and old values.
#include "tests/framework/data/MemoryDataSet.h"
#include "tests/framework/ErrorText.h"

#include "framework/data/DatabaseError.h"
#include "framework/data/DateTime.h"
#include "framework/data/FieldText.h"
#include "tests/support/AnsiText.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace framework::testing {
namespace {

using strata::Ansi;

// 22 March 1984 as the record stores it.
constexpr std::int32_t BirthdayDayNumber = 724357;

// Builds a white 3×2 picture with one coloured pixel at (2, 1) and encodes it in memory in the
// given Qt image format. Throws if Qt cannot write that format.
std::string EncodedPicture(const char* format) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixelColor(2, 1, QColor(200, 30, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) throw std::runtime_error("cannot encode the test picture");
    return bytes.toStdString();
}

class FieldTest : public ::testing::Test {
protected:
    // The fields are numbered 1 to 3 in this order; Nick holds at most 10 characters.
    FieldTest() {
        dataSet.DefineField("Nick", ftString, 10);
        dataSet.DefineField("DR", ftDate);
        dataSet.DefineField("Foto", ftGraphic);
    }

    // The row is added before Open, so it is the first record once the dataset is open.
    void OpenWith(TMemoryDataSet::TRow row) {
        dataSet.AddRow(std::move(row));
        dataSet.Open();
    }
    TField& Nick() const { return dataSet.FieldByName("Nick"); }
    TField& DR() const { return dataSet.FieldByName("DR"); }
    // A reference dynamic_cast throws std::bad_cast if Foto is not a graphic field.
    TGraphicField& Foto() const { return dynamic_cast<TGraphicField&>(dataSet.FieldByName("Foto")); }
    std::string PathOf(const char* name) const { return QDir(dir.path()).filePath(name).toStdString(); }
    // Returns the file's raw bytes; a file that cannot be opened reads as an empty string.
    static std::string Contents(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    TMemoryDataSet dataSet;
    QTemporaryDir dir;
};

TEST_F(FieldTest, AnEmptyDataSetHasOnlyNullFields) {
    dataSet.Open();
    for (const char* name : {"Nick", "DR", "Foto"}) {
        TField& field = dataSet.FieldByName(name);
        EXPECT_TRUE(field.IsNull()) << name;
        EXPECT_EQ(field.GetAsString(), "") << name;
        EXPECT_TRUE(IsNullValue(field.GetValue())) << name;
        EXPECT_TRUE(IsNullValue(field.GetOldValue())) << name;
    }
    // A null date reads as 0, the TDateTime zero, rather than failing.
    EXPECT_EQ(DR().GetAsDateTime(), 0);
    EXPECT_EQ(Foto().GetBlobSize(), 0);
    EXPECT_TRUE(Foto().GetPicture().isNull());
}

// Without persistent fields, opening creates one field per definition, with the class matching its
// type and the field number taken from the definition order.
TEST_F(FieldTest, DefaultFieldsHaveTheClassOfTheirType) {
    dataSet.Open();
    ASSERT_EQ(dataSet.GetFieldCount(), 3);
    EXPECT_NE(dynamic_cast<TStringField*>(&Nick()), nullptr);
    EXPECT_EQ(Nick().GetSize(), 10);
    EXPECT_NE(dynamic_cast<TDateField*>(&DR()), nullptr);
    EXPECT_EQ(Foto().GetDataType(), ftGraphic);
    EXPECT_EQ(DR().GetFieldNo(), 2);
}

TEST(CreateFieldOfType, MakesTheStoredKindsAndRefusesTheRest) {
    for (const TFieldType type : {ftString, ftDate, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftTypedBinary}) {
        // Each stored type yields a field of that type carrying the given name. Other types, such
        // as ftInteger, are refused with the field named in the message.
        const std::unique_ptr<TField> field = CreateFieldOfType(type, "F");
        EXPECT_EQ(field->GetDataType(), type);
        EXPECT_EQ(field->GetFieldName(), "F");
    }
    EXPECT_NE(dynamic_cast<TGraphicField*>(CreateFieldOfType(ftGraphic, "F").get()), nullptr);
    EXPECT_NE(dynamic_cast<TMemoField*>(CreateFieldOfType(ftMemo, "F").get()), nullptr);
    EXPECT_EQ(ErrorOf([] { CreateFieldOfType(ftInteger, "Count"); }), "Field 'Count' is of an unknown type");
}

TEST_F(FieldTest, ValuesCanOnlyBeSetWhileEditing) {
    OpenWith({"nick", std::nullopt, std::nullopt});
    const std::string notEditing = "Table is not in edit or insert mode.";
    EXPECT_EQ(ErrorOf([&] { Nick().SetAsString("other"); }), notEditing);
    EXPECT_EQ(ErrorOf([&] { DR().SetAsDateTime(1); }), notEditing);
    EXPECT_EQ(ErrorOf([&] { Nick().Clear(); }), notEditing);
    EXPECT_EQ(ErrorOf([&] { Foto().SetAsString("bytes"); }), notEditing);
    EXPECT_EQ(Nick().GetAsString(), "nick");

    // A field with no dataset reads as null and empty, but refuses writes with the closed-dataset
    // message rather than the edit-mode one.
    TStringField loose;
    loose.SetFieldName("Loose");
    EXPECT_TRUE(loose.IsNull());
    EXPECT_EQ(loose.GetAsString(), "");
    EXPECT_EQ(ErrorOf([&] { loose.SetAsString("x"); }), "Cannot perform this operation on a closed dataset");
}

TEST_F(FieldTest, StringsAreCutToTheFieldSize) {
    dataSet.Open();
    dataSet.Append();
    // The value is cut to the field size at the moment it is set, not only when the record is
    // posted.
    Nick().SetAsString("0123456789ABC");
    EXPECT_EQ(Nick().GetAsString(), "0123456789");
    dataSet.Post();
    EXPECT_EQ(dataSet.StoredRow(0)[0], "0123456789");

    dataSet.Edit();
    const std::string cyrillic = Ansi("Александрович");  // 13 characters, one byte each
    Nick().SetAsString(cyrillic);
    EXPECT_EQ(Nick().GetAsString(), cyrillic.substr(0, 10));
    // The display text turns the ten stored bytes back into ten Unicode letters.
    EXPECT_EQ(FieldDisplayText(Nick()), QString::fromUtf8("Александро"));
}

TEST_F(FieldTest, StringFieldsTakeValuesOfEveryKind) {
    dataSet.Open();
    dataSet.Append();
    const struct {
        TVariant value;
        const char* text;
    } cases[] = {
        {std::string("text"), "text"}, {std::int64_t{-42}, "-42"}, {1.5, "1.5"}, {true, "True"}, {false, "False"},
    };
    for (const auto& c : cases) {
        Nick().SetValue(c.value);
        EXPECT_EQ(Nick().GetValue(), TVariant(std::string(c.text)));
    }
    Nick().SetValue(TVariant());
    EXPECT_TRUE(Nick().IsNull());
}

TEST_F(FieldTest, DateFieldsReadAndWriteTheShortDateFormatAndTheDayNumber) {
    OpenWith({std::nullopt, TMemoryDataSet::DayValue(BirthdayDayNumber), std::nullopt});
    // The stored day number is read back as the TDateTime of 22 March 1984, as text through the
    // short date format, and as a double value.
    EXPECT_EQ(DR().GetAsDateTime(), EncodeDate(1984, 3, 22));
    EXPECT_EQ(DR().GetAsString(), "22.03.1984");
    EXPECT_EQ(DR().GetValue(), TVariant(EncodeDate(1984, 3, 22)));

    dataSet.Edit();
    DR().SetAsDateTime(EncodeDate(2000, 2, 29) + 0.75);  // the time is dropped
    EXPECT_EQ(DR().GetAsString(), "29.02.2000");
    EXPECT_EQ(DR().GetAsDateTime(), EncodeDate(2000, 2, 29));
    // Text is parsed with the short date format, whether given through SetAsString or as a string
    // value.
    DR().SetAsString("1.1.2001");
    EXPECT_EQ(DR().GetAsDateTime(), EncodeDate(2001, 1, 1));
    DR().SetValue(std::string("22.03.1984"));
    dataSet.Post();
    // Posting stores the day number again, the same form the row was loaded in.
    EXPECT_EQ(dataSet.StoredRow(0)[1], TMemoryDataSet::DayValue(BirthdayDayNumber));

    dataSet.Edit();
    // An empty string clears the date rather than being refused.
    DR().SetAsString("");
    EXPECT_TRUE(DR().IsNull());
    EXPECT_EQ(DR().GetAsDateTime(), 0);
}

TEST_F(FieldTest, DateFieldsRefuseWhatIsNoDate) {
    OpenWith({std::nullopt, TMemoryDataSet::DayValue(BirthdayDayNumber), std::nullopt});
    dataSet.Edit();
    EXPECT_EQ(ErrorOf([&] { DR().SetAsString("31.02.1984"); }), "'31.02.1984' is not a valid date");
    EXPECT_EQ(ErrorOf([&] { DR().SetValue(true); }), "Invalid value for field 'DR'");
    // Even 30763, the TDateTime of 22 March 1984 as an integer, is refused: only text or a double
    // is accepted.
    EXPECT_EQ(ErrorOf([&] { DR().SetValue(std::int64_t{30763}); }), "Invalid value for field 'DR'");
    EXPECT_EQ(ErrorOf([&] { DR().SetAsDateTime(std::numeric_limits<double>::quiet_NaN()); }),
              "Invalid value for field 'DR'");
    EXPECT_EQ(ErrorOf([&] { DR().SetAsDateTime(EncodeDate(1, 1, 1) - 1); }), "Invalid value for field 'DR'");
    EXPECT_EQ(DR().GetAsString(), "22.03.1984");  // every refusal left the value alone
}

TEST_F(FieldTest, StringFieldsConvertDatesThroughTheShortDateFormat) {
    dataSet.Open();
    dataSet.Append();
    Nick().SetAsDateTime(EncodeDate(1984, 3, 22));
    EXPECT_EQ(Nick().GetAsString(), "22.03.1984");
    EXPECT_EQ(Nick().GetAsDateTime(), EncodeDate(1984, 3, 22));
    Nick().SetAsString("abc");
    EXPECT_EQ(ErrorOf([&] { Nick().GetAsDateTime(); }), "'abc' is not a valid date");
    // A graphic field has no date reading at all.
    EXPECT_EQ(ErrorOf([&] { Foto().GetAsDateTime(); }), "Cannot access field 'Foto' as type DateTime");
}

TEST_F(FieldTest, BlobsRoundTripThroughFilesAndStreams) {
    dataSet.Open();
    dataSet.Append();
    Nick().SetAsString("n");
    // The explicit length of 18 keeps the embedded and trailing zero bytes that a plain C string
    // would cut off.
    const std::string bytes("BM\0\x01\xFF photo bytes\0", 18);
    const std::string source = PathOf("chosen.bmp");
    // The temporary stream is flushed and closed at the end of the statement, before LoadFromFile
    // reads the file.
    std::ofstream(source, std::ios::binary) << bytes;
    Foto().LoadFromFile(source);
    EXPECT_EQ(Foto().GetBlobSize(), 18);
    EXPECT_TRUE(Foto().GetModified());
    dataSet.Post();
    EXPECT_EQ(dataSet.StoredRow(0)[2], bytes);

    const std::string saved = PathOf("temp.bmp");
    // The existing longer file must be replaced entirely: after saving it holds exactly the 18
    // bytes, with no leftover tail.
    std::ofstream(saved) << "an older and much longer file to be replaced";
    Foto().SaveToFile(saved);
    EXPECT_EQ(Contents(saved), bytes);

    dataSet.Edit();
    TMemoryStream stream(std::vector<char>{'n', 'e', 'w'});
    stream.SetPosition(2);  // the whole stream is loaded, wherever it stands
    Foto().LoadFromStream(stream);
    EXPECT_EQ(Foto().GetAsString(), "new");
    // The target is positioned at its end, so saving appends after the two '>' bytes.
    TMemoryStream target(std::vector<char>{'>', '>'});
    target.Seek(0, soEnd);
    Foto().SaveToStream(target);  // written at the stream's position
    EXPECT_EQ(target.Bytes(), (std::vector<char>{'>', '>', 'n', 'e', 'w'}));
    EXPECT_EQ(Foto().GetValue(), TVariant(std::string("new")));

    Foto().Clear();
    EXPECT_TRUE(Foto().IsNull());
    EXPECT_EQ(Foto().GetBlobSize(), 0);
    dataSet.Post();
    // A cleared BLOB is stored as no value at all, not as an empty string.
    EXPECT_EQ(dataSet.StoredRow(0)[2], std::nullopt);
}

TEST_F(FieldTest, BlobFileErrorsNameTheFileAndChangeNothing) {
    OpenWith({"n", std::nullopt, "stored"});
    dataSet.Edit();
    const std::string missing = PathOf("missing.bmp");
    // The failed load leaves the field's earlier value in place.
    EXPECT_EQ(ErrorOf([&] { Foto().LoadFromFile(missing); }), "Cannot open file " + missing);
    EXPECT_EQ(Foto().GetAsString(), "stored");
    const std::string unwritable = PathOf("no/such/dir/temp.bmp");
    // The target's directory does not exist, so the file cannot be created and the error names the
    // full path.
    EXPECT_EQ(ErrorOf([&] { Foto().SaveToFile(unwritable); }), "Cannot create file " + unwritable);
}

TEST_F(FieldTest, PicturesDecodeFromTheStoredBytesWhateverTheirFormat) {
    // The image format is recognised from the bytes themselves; PNG and BMP decode to the same
    // pixels.
    for (const char* format : {"PNG", "BMP"}) {
        TMemoryDataSet pictures;
        pictures.DefineField("Foto", ftGraphic);
        pictures.AddRow({EncodedPicture(format)});
        pictures.Open();
        const QImage picture = dynamic_cast<TGraphicField&>(pictures.FieldByName("Foto")).GetPicture();
        ASSERT_FALSE(picture.isNull()) << format;
        EXPECT_EQ(picture.size(), QSize(3, 2)) << format;
        EXPECT_EQ(picture.pixelColor(2, 1), QColor(200, 30, 60)) << format;
        EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::white)) << format;
    }
    // These bytes start like a bitmap but are not one, so decoding fails.
    OpenWith({"n", std::nullopt, std::string("BM not really a bitmap")});
    EXPECT_EQ(ErrorOf([&] { Foto().GetPicture(); }), "Bitmap image is not valid");
}

// A field given a dataset becomes a persistent field of that dataset. Open checks each persistent
// field against the table's definitions and stays closed on a type mismatch or an unknown name.
TEST_F(FieldTest, PersistentFieldsMustMatchTheTableOnOpen) {
    {
        TDateField wrongType;
        wrongType.SetFieldName("Nick");
        wrongType.SetDataSet(&dataSet);
        EXPECT_EQ(ErrorOf([&] { dataSet.Open(); }), "Type mismatch for field 'Nick', expecting: Date actual: String");
        EXPECT_FALSE(dataSet.GetActive());
    }
    EXPECT_EQ(dataSet.FindField("Nick"), nullptr);  // the destroyed field left the dataset
    {
        TStringField unknown(10);
        unknown.SetFieldName("Missing");
        unknown.SetDataSet(&dataSet);
        EXPECT_EQ(ErrorOf([&] { dataSet.Open(); }), "Field 'Missing' not found");
        EXPECT_FALSE(dataSet.GetActive());
    }
    TStringField nick(10);
    nick.SetFieldName("Nick");
    nick.SetDataSet(&dataSet);
    TStringField twin(10);
    twin.SetFieldName("NICK");
    // The duplicate name check ignores case and happens before binding, so the twin never joins
    // the dataset.
    EXPECT_EQ(ErrorOf([&] { twin.SetDataSet(&dataSet); }), "Duplicate field name 'NICK'");
    EXPECT_EQ(twin.GetDataSet(), nullptr);
    dataSet.AddRow({"bound"});
    dataSet.Open();
    EXPECT_EQ(dataSet.GetFieldCount(), 1);  // persistent fields only
    EXPECT_EQ(nick.GetAsString(), "bound");
    // Neither the binding nor the size may change while the dataset is open; both become possible
    // again after Close.
    EXPECT_EQ(ErrorOf([&] { nick.SetDataSet(nullptr); }), "Cannot perform this operation on an open dataset");
    EXPECT_EQ(ErrorOf([&] { nick.SetSize(5); }), "Cannot perform this operation on an open dataset");
    dataSet.Close();
    nick.SetDataSet(nullptr);
    EXPECT_EQ(dataSet.GetFieldCount(), 0);
}

// A string field whose value cannot be read, to see the old-value state undone on an error.
class TFailingField : public TStringField {
public:
    using TStringField::TStringField;
    // Every read throws, so GetOldValue fails partway through.
    TVariant GetValue() const override { throw std::runtime_error("unreadable"); }
};

TEST_F(FieldTest, OldValuesAreTheRecordAsItWasBeforeTheEdit) {
    OpenWith({"old", TMemoryDataSet::DayValue(BirthdayDayNumber), std::nullopt});
    dataSet.Edit();
    Nick().SetAsString("new");
    DR().SetAsDateTime(EncodeDate(2000, 1, 1));
    // During the edit, old values give the record as loaded, while current values give the edits.
    EXPECT_EQ(Nick().GetOldValue(), TVariant(std::string("old")));
    EXPECT_EQ(DR().GetOldValue(), TVariant(EncodeDate(1984, 3, 22)));
    EXPECT_TRUE(IsNullValue(Foto().GetOldValue()));
    EXPECT_EQ(Nick().GetValue(), TVariant(std::string("new")));
    EXPECT_EQ(dataSet.GetState(), dsEdit);
    dataSet.Cancel();

    dataSet.Append();
    EXPECT_TRUE(IsNullValue(Nick().GetOldValue()));  // a new record has no old values
    dataSet.Cancel();
}

// After GetOldValue throws, the test expects the dataset still in dsEdit, and expects a write and
// a Post to reach the edited record.
TEST(OldValue, TheStateComesBackWhenReadingFails) {
    TMemoryDataSet dataSet;
    dataSet.DefineField("Nick", ftString, 10);
    dataSet.AddRow({"old"});
    TFailingField failing(10);
    failing.SetFieldName("Nick");
    failing.SetDataSet(&dataSet);
    dataSet.Open();
    dataSet.Edit();
    EXPECT_EQ(ErrorOf<std::runtime_error>([&] { failing.GetOldValue(); }), "unreadable");
    EXPECT_EQ(dataSet.GetState(), dsEdit);
    failing.SetAsString("new");  // the dataset still directs writes to the edited record
    dataSet.Post();
    EXPECT_EQ(dataSet.StoredRow(0)[0], "new");
}

TEST_F(FieldTest, AValidateHandlerRefusesAValueBeforeItIsStored) {
    OpenWith({"kept"});
    // The handler throws through DatabaseErrorFmt, so the refused value never replaces the stored
    // one.
    Nick().OnValidate = [](TField& field) { DatabaseErrorFmt("'%s' refuses", {field.GetFieldName()}); };
    dataSet.Edit();
    EXPECT_EQ(ErrorOf([&] { Nick().SetAsString("refused"); }), "'Nick' refuses");
    EXPECT_EQ(Nick().GetAsString(), "kept");
}

}  // namespace
}  // namespace framework::testing
