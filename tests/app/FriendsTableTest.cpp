// The main window's friends table: made on the first start exactly as `strata create-friends`
// makes it, opened again unchanged, and refused without a change to any file when it is not the
// friends table, is damaged, cannot be made, or is held by another running copy. The start-up
// cases run the real program as a child process; the table's life through the components runs
// in this process.

#include "QuestionAnswerer.h"

#include "app/MainForm.h"
#include "components/SessionList.h"
#include "engine/format/DataFileLayout.h"
#include "framework/Application.h"
#include "framework/data/DateTime.h"
#include "framework/data/FieldText.h"
#include "schema/FriendsTable.h"
#include "support/SupportFunctions.h"
#include "tools/strata/ToolSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <grp.h>
#include <unistd.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace brisvel;
using framework::Application;
using framework::TApplication;

namespace {

int ApplicationArgc = 1;
char ApplicationName[] = "friends_table_tests";
char* ApplicationArgv[] = {ApplicationName, nullptr};

// How long a child may take for what it is asked, on a busy machine.
constexpr int ChildTimeoutMs = 60000;

// A table's files by extension; a file that is not there is not in the map.
using TTableFiles = std::map<QString, QByteArray>;

TTableFiles ReadTable(const QString& folder) {
    TTableFiles files;
    for (const QString& extension : {QStringLiteral("DAT"), QStringLiteral("IDX"), QStringLiteral("BLB")}) {
        QFile file(folder + QStringLiteral("base.") + extension);
        if (file.open(QIODevice::ReadOnly)) {
            files[extension] = file.readAll();
        }
    }
    return files;
}

// Two makings of the same table differ only in the data file's last-update time, the moment its
// header was written.
TTableFiles WithoutUpdateTime(TTableFiles files) {
    QByteArray& data = files[QStringLiteral("DAT")];
    constexpr auto at = static_cast<qsizetype>(offsetof(strata::TDataHeader, LastUpdated));
    if (data.size() >= at + qsizetype(sizeof(double))) {
        data.replace(at, sizeof(double), QByteArray(sizeof(double), '\0'));
    }
    return files;
}

struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

TRun RunTool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral(STRATA_TOOL), arguments);
    TRun run;
    if (tool.waitForFinished(ChildTimeoutMs) && tool.exitStatus() == QProcess::NormalExit) {
        run.ExitCode = tool.exitCode();
    }
    run.Out = QString::fromUtf8(tool.readAllStandardOutput());
    run.Err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

// The friends table as the strata tool makes it, in a new folder.
TTableFiles ToolMadeTable(const QString& folder) {
    QDir().mkpath(folder);
    const TRun run = RunTool({QStringLiteral("create-friends"), folder});
    if (run.ExitCode != 0) {
        qWarning("create-friends: %s", qPrintable(run.Err));
    }
    return ReadTable(folder + QLatin1Char('/'));
}

// A table "base" in folder from the friends table's definition changed by change.
template <typename Change>
void MakeTable(const QString& folder, Change change) {
    QDir().mkpath(folder);
    const strata::TSupportScope support;
    strata::TTableDefinition definition = strata::schema::FriendsTableDefinition();
    change(definition.FieldDefinitions);
    for (std::size_t i = 0; i < definition.FieldDefinitions.size(); ++i) {
        definition.FieldDefinitions[i].FieldNumber = static_cast<std::uint16_t>(i + 1);
    }
    strata::tool::CreateTableFiles(strata::tool::SplitTablePath(QDir(folder).filePath("base").toStdString()),
                                   definition);
}

constexpr auto ReportPrefix = QLatin1StringView("brisvel.friends: ");

// The real program on Qt's offscreen platform with the report of its table switched on; ended
// from outside (SIGTERM, as at the end of a desktop session) when no longer needed.
class TProgram {
public:
    // asOrdinaryUser: when the tests run as root, the program runs as nobody, for whom a folder
    // without write permission is read-only (root writes anywhere).
    explicit TProgram(const QProcessEnvironment& environment,
                      const QString& executable = QStringLiteral(BRISVEL_EXECUTABLE), bool asOrdinaryUser = false) {
        process_.setProcessEnvironment(environment);
        // The report comes on the error output.
        process_.setReadChannel(QProcess::StandardError);
        if (asOrdinaryUser && ::geteuid() == 0) {
            process_.setChildProcessModifier([] {
                constexpr gid_t nobodyGroup = 65534;
                constexpr uid_t nobody = 65534;
                if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0) {
                    ::_exit(126);
                }
            });
        }
        process_.start(executable, {});
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;
    ~TProgram() { Stop(); }

    // What the program reported of its table ("opened in FOLDER" or "not opened in FOLDER:
    // MESSAGE"); empty when it ended or reported nothing in time.
    QString WaitForTable() {
        QString report;
        while (report.isEmpty() && process_.state() != QProcess::NotRunning) {
            if (!process_.waitForReadyRead(ChildTimeoutMs)) {
                break;
            }
            errors_ += QString::fromUtf8(process_.readAllStandardError());
            const qsizetype start = errors_.indexOf(ReportPrefix);
            const qsizetype end = errors_.indexOf(QLatin1Char('\n'), start);
            if (start >= 0 && end >= 0) {
                report = errors_.mid(start + ReportPrefix.size(), end - start - ReportPrefix.size());
            }
        }
        return report;
    }

    // Everything the program wrote on its error output so far.
    const QString& Errors() const { return errors_; }

    void Stop() {
        if (process_.state() == QProcess::NotRunning) {
            return;
        }
        process_.terminate();
        if (!process_.waitForFinished(ChildTimeoutMs)) {
            process_.kill();
            process_.waitForFinished(ChildTimeoutMs);
        }
    }

private:
    QProcess process_;
    QString errors_;
};

enum TPreparation {
    prNothing,         // no folder
    prEmptyFolder,     // the folder without files
    prFriendsTable,    // the friends table with friends in it
    prMissingField,    // the friends table without Opis
    prExtraField,      // the friends table and one more field, with a Cyrillic name
    prOtherType,       // DR a string
    prDamaged,         // the friends table with its data file cut short
    prFolderUnderFile, // the folder's parent is a file
};

}  // namespace

class FriendsTableTest : public QObject {
    Q_OBJECT

    // What happened to a damaged table: its index header garbled, or a file cut short.
    enum TDamage { Garbled, IndexCutShort, BlobCutShort };

    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<TApplication> application_;
    std::vector<std::string> handled_;
    std::vector<TAskedQuestion> asked_;

    QString Root() const { return root_->path() + QLatin1Char('/'); }

    // The environment of a run whose table folder, when base is given, is that folder below the
    // test's directory; the user's data home is there too, so nothing lands outside it.
    QProcessEnvironment ProgramEnvironment(const QString& base = {}) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("brisvel.friends.debug=true"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), Root() + QStringLiteral("xdg"));
        environment.remove(QStringLiteral("BRISVEL_BASE"));
        if (!base.isEmpty()) {
            environment.insert(QStringLiteral("BRISVEL_BASE"), Root() + base);
        }
        return environment;
    }

    // The main window made in this process over the table in folder; the questions it asks on
    // the way are answered with answer.
    void CreateMainWindow(const QString& folder, QMessageBox::StandardButton answer = QMessageBox::No) {
        qputenv("BRISVEL_BASE", folder.toUtf8());
        application_ = std::make_unique<TApplication>(ApplicationArgc, ApplicationArgv);
        Application->SetOnException([this](const std::exception& error) { handled_.push_back(error.what()); });
        const TQuestionAnswerer answerer(answer);
        Application->CreateForm(Form1);
        asked_ = answerer.Asked();
    }

    // As at the end of the process: the window closes the table, then the engine shuts down.
    void EndMainWindow() {
        application_.reset();
        components::Sessions().CloseAll();
    }

private Q_SLOTS:
    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(root_->isValid());
        handled_.clear();
        asked_.clear();
    }

    void cleanup() {
        EndMainWindow();
        qunsetenv("BRISVEL_BASE");
        root_.reset();
    }

    void startUp_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("preparation");
        // Empty: the table opens; else what the program reports instead, %1 the folder.
        QTest::addColumn<QString>("refusal");

        QTest::newRow("first start") << "BASE" << int(prNothing) << QString();
        QTest::newRow("folder without files") << "BASE" << int(prEmptyFolder) << QString();
        QTest::newRow("blanks and Cyrillic") << "Мои друзья/Брисвел BASE" << int(prNothing) << QString();
        QTest::newRow("existing table") << "BASE" << int(prFriendsTable) << QString();
        QTest::newRow("missing field") << "BASE" << int(prMissingField) << "Field 'Opis' not found";
        QTest::newRow("extra field") << "BASE" << int(prExtraField) << "Unknown field 'Скайп' in table '%1base'";
        QTest::newRow("field of another type") << "BASE" << int(prOtherType)
                                               << "Type mismatch for field 'DR', expecting: Date actual: String";
        QTest::newRow("damaged files") << "BASE" << int(prDamaged) << "Strata Engine Error # 9217 ";
        QTest::newRow("folder cannot be made") << "file/BASE" << int(prFolderUnderFile) << "Strata Engine Error # 11010 ";
    }

    void startUp() {
        QFETCH(QString, base);
        QFETCH(int, preparation);
        QFETCH(QString, refusal);
        const QString folder = Root() + base + QLatin1Char('/');
        switch (preparation) {
        case prEmptyFolder:
            QVERIFY(QDir().mkpath(folder));
            break;
        case prFriendsTable: {
            ToolMadeTable(folder);
            const TRun sample = RunTool({QStringLiteral("sample"), folder + QStringLiteral("base"), QStringLiteral("5"),
                                         QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--photos")});
            QVERIFY2(sample.ExitCode == 0, qPrintable(sample.Err));
            break;
        }
        case prMissingField:
            MakeTable(folder, [](auto& fields) { fields.pop_back(); });
            break;
        case prExtraField:
            MakeTable(folder, [](auto& fields) {
                const std::string name = framework::UnicodeToTableText(QStringLiteral("Скайп")).value();
                fields.push_back(strata::EncodeFieldDefinition(name, strata::ftString, 25));
            });
            break;
        case prOtherType:
            MakeTable(folder, [](auto& fields) {
                fields[strata::schema::ffDR - 1] = strata::EncodeFieldDefinition("DR", strata::ftString, 10);
            });
            break;
        case prDamaged: {
            ToolMadeTable(folder);
            QFile data(folder + QStringLiteral("base.DAT"));
            QVERIFY(data.resize(100));
            break;
        }
        case prFolderUnderFile: {
            QFile file(Root() + QStringLiteral("file"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            break;
        }
        }
        const TTableFiles before = ReadTable(folder);

        TProgram program(ProgramEnvironment(base));
        const QString report = program.WaitForTable();
        program.Stop();

        if (refusal.isEmpty()) {
            QCOMPARE(report, QStringLiteral("opened in ") + folder);
        } else {
            const QString expected = QStringLiteral("not opened in ") + folder + QStringLiteral(": ") +
                                     QString(refusal).replace(QStringLiteral("%1"), folder);
            QVERIFY2(report.startsWith(expected), qPrintable(report + QStringLiteral("\n") + program.Errors()));
        }
        const TTableFiles after = ReadTable(folder);
        if (before.empty() && refusal.isEmpty()) {
            QCOMPARE(WithoutUpdateTime(after), WithoutUpdateTime(ToolMadeTable(Root() + QStringLiteral("tool"))));
            const TRun verify = RunTool({QStringLiteral("verify"), folder + QStringLiteral("base")});
            QVERIFY2(verify.ExitCode == 0, qPrintable(verify.Out + verify.Err));
        } else {
            QCOMPARE(after, before);
        }
        // Nothing was written anywhere else.
        QVERIFY(!QFileInfo::exists(Root() + QStringLiteral("xdg")));
        if (preparation == prFolderUnderFile) {
            QVERIFY(QFileInfo(Root() + QStringLiteral("file")).isFile());
        }
    }

    void secondCopyIsRefusedAndChangesNothing() {
        const QString folder = Root() + QStringLiteral("BASE/");
        TProgram first(ProgramEnvironment(QStringLiteral("BASE")));
        QCOMPARE(first.WaitForTable(), QStringLiteral("opened in ") + folder);
        const TTableFiles held = ReadTable(folder);
        QCOMPARE(held.size(), std::size_t(3));

        TProgram second(ProgramEnvironment(QStringLiteral("BASE")));
        const QString report = second.WaitForTable();
        QVERIFY2(report.startsWith(QStringLiteral("not opened in ") + folder + QStringLiteral(": Strata Engine Error # 11013 ")),
                 qPrintable(report + QStringLiteral("\n") + second.Errors()));
        second.Stop();
        QCOMPARE(ReadTable(folder), held);
        first.Stop();
        QCOMPARE(ReadTable(folder), held);
    }

    void readOnlyProgramFolderFallsBackToTheDataHome() {
        const QString program = Root() + QStringLiteral("program/");
        const QString executable = program + QStringLiteral("brisvel");
        QVERIFY(QDir().mkpath(program));
        QVERIFY(QFile::copy(QStringLiteral(BRISVEL_EXECUTABLE), executable));
        const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const auto enterable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(executable, readable | enterable));
        QVERIFY(QFile::setPermissions(program, readable | enterable));
        // The ordinary user the program may run as makes its data home here.
        QVERIFY(QFile::setPermissions(Root(), readable | enterable | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));

        const QString folder = Root() + QStringLiteral("xdg/brisvel/BASE/");
        TProgram run(ProgramEnvironment(), executable, true);
        QCOMPARE(run.WaitForTable(), QStringLiteral("opened in ") + folder);
        run.Stop();
        QCOMPARE(ReadTable(folder).size(), std::size_t(3));
        QVERIFY(!QFileInfo::exists(program + QStringLiteral("BASE")));
    }

    void tableLivesThroughTheComponents() {
        const QString folder = Root() + QStringLiteral("BASE/");
        const std::string nick = framework::UnicodeToTableText(QStringLiteral("Шаман")).value();
        const framework::TDateTime birthday = framework::EncodeDate(1989, 11, 3);

        CreateMainWindow(folder);
        QVERIFY(Form1->Table1.GetActive());
        QVERIFY(Form1->Table1.IsEmpty());
        EndMainWindow();
        // Closing the new table wrote nothing more than the tool writes.
        const TTableFiles made = ReadTable(folder);
        QCOMPARE(WithoutUpdateTime(made), WithoutUpdateTime(ToolMadeTable(Root() + QStringLiteral("tool"))));

        CreateMainWindow(folder);
        QVERIFY(Form1->Table1.GetActive());
        QCOMPARE(Form1->Table1.GetFieldCount(), 13);
        EndMainWindow();
        QCOMPARE(ReadTable(folder), made);

        CreateMainWindow(folder);
        Form1->Table1.Append();
        Form1->Table1Nick.SetAsString(nick);
        Form1->Table1DR.SetAsDateTime(birthday);
        Form1->Table1Opis.SetAsString(std::string(100, 'x'));
        Form1->Table1.Post();
        EndMainWindow();

        CreateMainWindow(folder);
        QCOMPARE(Form1->Table1.GetRecordCount(), 1);
        QCOMPARE(Form1->Table1Nick.GetAsString(), nick);
        QCOMPARE(Form1->Table1DR.GetAsDateTime(), birthday);
        QCOMPARE(Form1->Table1Opis.GetAsString(), std::string(100, 'x'));
        QVERIFY(Form1->Table1Nick2.IsNull());
        QVERIFY(handled_.empty());
    }

    // A damaged table (its index header garbled, its index or BLOB file cut short): on Yes its
    // files go aside and it is repaired and opened with its friends; on No it stays closed and
    // untouched, the damage reported.
    void damagedTableIsRepairedWhenTheUserAgrees_data() {
        QTest::addColumn<int>("damage");
        QTest::addColumn<bool>("yes");
        QTest::newRow("garbled, yes") << int(Garbled) << true;
        QTest::newRow("garbled, no") << int(Garbled) << false;
        QTest::newRow("index cut short, yes") << int(IndexCutShort) << true;
        QTest::newRow("BLOB file cut short, yes") << int(BlobCutShort) << true;
    }

    void damagedTableIsRepairedWhenTheUserAgrees() {
        QFETCH(int, damage);
        QFETCH(bool, yes);
        const QString folder = Root() + QStringLiteral("BASE/");
        CreateMainWindow(folder);
        for (const char* nick : {"one", "two"}) {
            Form1->Table1.Append();
            Form1->Table1Nick.SetAsString(nick);
            Form1->Table1.Post();
        }
        EndMainWindow();
        QFile file(folder + (damage == BlobCutShort ? QStringLiteral("base.BLB") : QStringLiteral("base.IDX")));
        if (damage == Garbled) {
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.write(QByteArray(64, '\xA5'));
            file.close();
        } else {
            QVERIFY(file.resize(100));
        }
        const TTableFiles damaged = ReadTable(folder);

        CreateMainWindow(folder, yes ? QMessageBox::Yes : QMessageBox::No);
        QCOMPARE(asked_.size(), std::size_t(1));
        QCOMPARE(asked_[0].Caption, QStringLiteral("Таблица повреждена"));
        QVERIFY(asked_[0].Text.startsWith(QStringLiteral("Таблица друзей повреждена:")));
        const QStringList backups = QDir(folder).entryList({QStringLiteral("base.bak-*")}, QDir::Dirs);
        if (!yes) {
            QVERIFY(!Form1->Table1.GetActive());
            QCOMPARE(handled_.size(), std::size_t(1));
            QVERIFY(backups.isEmpty());
            EndMainWindow();
            QCOMPARE(ReadTable(folder), damaged);
            handled_.clear();
            return;
        }
        QVERIFY(Form1->Table1.GetActive());
        QCOMPARE(Form1->Table1.GetRecordCount(), 2);
        QCOMPARE(Form1->Table1Nick.GetAsString(), std::string("one"));
        QVERIFY(handled_.empty());
        QCOMPARE(backups.size(), 1);
        QCOMPARE(ReadTable(folder + backups[0] + QLatin1Char('/')), damaged);
    }

    void refusedTableLeavesTheWindowOpenWithTheTableClosed() {
        const QString folder = Root() + QStringLiteral("BASE/");
        MakeTable(folder, [](auto& fields) { fields.pop_back(); });
        CreateMainWindow(folder);
        QCOMPARE(handled_, std::vector<std::string>{"Field 'Opis' not found"});
        QVERIFY(!Form1->Table1.GetActive());
        bool shown = false;
        QTimer::singleShot(0, [&] {
            shown = Form1->isVisible();
            Form1->Close();
        });
        const TQuestionAnswerer confirmClose(QMessageBox::Yes);
        QCOMPARE(Application->Run(), 0);
        QVERIFY(shown);
    }
};

int main(int argc, char** argv) {
    FriendsTableTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FriendsTableTest.moc"
