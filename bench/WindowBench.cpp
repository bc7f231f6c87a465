// The main window over 100,000 made-up friends. Its record grid against reading the same records
// through the table component alone, in one run:
//   - start-up: the window made (the table opened) up to its first painted grid, against opening
//     the table and reading the first screen's records;
//   - a page of scrolling: the grid moved down one page and painted, against reading that page's
//     records from where the last page ended;
//   - a jump to the last row: the grid scrolled to its end and painted, with nothing read there
//     yet, against going to the last record and reading a screen back from it.
// "Reading" a record is taking the display text of each shown field, as the grid does.
// And the birthday list's refresh, which reads every friend's nickname and date of birth
// through a copy of the window's cursor, against a bare walk of such a copy over the same
// records (the least a visit of every record costs) and against the same reading done by
// moving the window's table itself. And a post of a changed friend as the window makes it,
// written through to disk and synced, against the same post left in the caches of the
// exclusively held table; these two on the wall clock, since a sync waits without using the CPU.
//
// The table is made by the strata tool (create-friends, then sample) off the clock. Times are
// the process's CPU time, the fastest of several passes; the summary gives each grid figure as a
// ratio to its reference.
#include "app/MainForm.h"
#include "components/SessionList.h"
#include "components/StrataTable.h"
#include "framework/Application.h"
#include "framework/controls/GridView.h"
#include "framework/data/DateTime.h"
#include "framework/data/FieldText.h"

#include "bench/BenchTiming.h"
#include "bench/BenchWorkDirectory.h"
#include "bench/RatioReporter.h"

#include <QProcess>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace brisvel;
using strata::benchmarks::ProcessSeconds;
using strata::benchmarks::Ratio;
using strata::benchmarks::TRatioReporter;

constexpr int FriendCount = 100'000;
constexpr int Passes = 5;      // the fastest counts; the others measure the machine's other work
constexpr int ScreenRows = 12; // rows of the 248-pixel grid under its caption and header
const char* const ShownFields[] = {"Nick", "Nick2", "Nick3", "Family", "Imya", "Otchestvo", "DR"};

std::string Folder() { return strata::benchmarks::BenchWorkDirectory("window-bench") + "BASE/"; }

void RunTool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral(STRATA_TOOL), arguments);
    if (!tool.waitForFinished(-1) || tool.exitCode() != 0) {
        throw std::runtime_error("strata " + arguments.join(' ').toStdString() + " failed");
    }
}

void MakeFriends() {
    const QString folder = QString::fromStdString(Folder());
    // The tool makes a table in a folder that exists.
    std::filesystem::create_directories(Folder());
    RunTool({QStringLiteral("create-friends"), folder});
    RunTool({QStringLiteral("sample"), folder + QStringLiteral("base"), QString::number(FriendCount)});
}

// The shown fields' texts of the current record, summed up so that nothing is left unread.
qsizetype ReadRecord(framework::TDataSet& table) {
    qsizetype length = 0;
    for (const char* field : ShownFields) length += framework::FieldDisplayText(table.FieldByName(field)).size();
    return length;
}

qsizetype ReadRecords(framework::TDataSet& table, int count) {
    qsizetype length = 0;
    for (int row = 0; row < count && !table.GetEOF(); ++row, table.Next()) length += ReadRecord(table);
    return length;
}

// The table component alone, opened on the friends.
struct TBareTable {
    TBareTable() {
        table.SetDatabaseName(Folder());
        table.SetTableName(Folder() + "base");
        table.Open();
    }
    ~TBareTable() {
        table.Close();
        components::Sessions().CloseAll();
    }
    components::TStrataTable table;
};

int ApplicationArgc = 1;
char ApplicationName[] = "window_bench";
char* ApplicationArgv[] = {ApplicationName, nullptr};

// The program's application object, which owns its windows: one made anew for every window, so
// that each start is a first start of the window and closing it closes the table.
std::unique_ptr<framework::TApplication> TheApplication;

void CloseWindow() {
    TheApplication.reset();
    components::Sessions().CloseAll();
}

void NewApplication() {
    CloseWindow();
    TheApplication = std::make_unique<framework::TApplication>(ApplicationArgc, ApplicationArgv);
}

void CreateWindow() {
    framework::Application->CreateForm(Form1);
    Form1->show();
    Form1->GridView1->show();
}

void OpenWindow() {
    NewApplication();
    CreateWindow();
}

void PaintGrid() { Form1->GridView1->grab(); }

QScrollBar& GridScrollBar() { return *Form1->GridView1->GetTable().verticalScrollBar(); }

// Runs pass Passes times, each after prepare, and keeps the fastest as the figure.
template <typename TPrepare, typename TPass>
void Measure(benchmark::State& state, TPrepare prepare, TPass pass) {
    state.counters["ms"] = strata::benchmarks::BestOf(state, Passes, prepare, pass) * 1000;
}

void Register(const char* name, void (*function)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, function)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void GridStartUp(benchmark::State& state) {
    Measure(state, NewApplication, [] {
        CreateWindow();
        PaintGrid();
    });
    CloseWindow();
}

void TableStartUp(benchmark::State& state) {
    qsizetype length = 0;
    // Closed off the clock, as the window is.
    std::optional<TBareTable> bare;
    Measure(state, [&] { bare.reset(); }, [&] {
        bare.emplace();
        length += ReadRecords(bare->table, ScreenRows);
    });
    benchmark::DoNotOptimize(length);
}

void GridPage(benchmark::State& state) {
    OpenWindow();
    PaintGrid();
    Measure(state,
            [] {
                // Nothing read on the next page: a refresh drops what the grid had read.
                const int value = GridScrollBar().value();
                Form1->Table1.Refresh();
                GridScrollBar().setValue(value);
            },
            [] {
                GridScrollBar().setValue(GridScrollBar().value() + GridScrollBar().pageStep());
                PaintGrid();
            });
    CloseWindow();
}

void TablePage(benchmark::State& state) {
    TBareTable bare;
    qsizetype length = ReadRecords(bare.table, ScreenRows);
    Measure(state, [] {}, [&] { length += ReadRecords(bare.table, ScreenRows); });
    benchmark::DoNotOptimize(length);
}

void GridJumpToEnd(benchmark::State& state) {
    OpenWindow();
    Measure(state,
            [] {
                // Nothing read at the end: a refresh drops what the grid had read.
                Form1->Table1.Refresh();
                GridScrollBar().setValue(0);
                PaintGrid();
            },
            [] {
                GridScrollBar().setValue(GridScrollBar().maximum());
                PaintGrid();
            });
    CloseWindow();
}

void TableJumpToEnd(benchmark::State& state) {
    TBareTable bare;
    qsizetype length = 0;
    Measure(state, [&] { bare.table.First(); }, [&] {
        bare.table.Last();
        for (int row = 0; row < ScreenRows && !bare.table.GetBOF(); ++row, bare.table.Prior()) {
            length += ReadRecord(bare.table);
        }
    });
    benchmark::DoNotOptimize(length);
}

// The day the refresh looks for; any day does, every record is visited either way.
framework::TDateTime BenchToday() { return framework::EncodeDate(2026, 12, 14); }

void BirthdaysRefresh(benchmark::State& state) {
    OpenWindow();
    Form1->Today = BenchToday;
    Measure(state, [] {}, [] { Form1->StyledButton1Click(); });
    CloseWindow();
}

// A clone of the window's cursor read from first to last record, nothing decoded.
void BirthdaysCursorWalk(benchmark::State& state) {
    OpenWindow();
    const std::unique_ptr<strata::TDataCursor> cursor = Form1->Table1.GetHandle()->CloneCursor();
    std::vector<std::uint8_t> record(cursor->GetRecordSize());
    std::int64_t visited = 0;
    Measure(state, [] {}, [&] {
        cursor->SetToBegin();
        while (cursor->GetNextRecord(record) == strata::STRATA_NONE) ++visited;
    });
    benchmark::DoNotOptimize(visited);
    CloseWindow();
}

// The window's table itself moved through every record, its controls told nothing, reading
// what the refresh reads.
void BirthdaysTableWalk(benchmark::State& state) {
    OpenWindow();
    components::TStrataTable& table = Form1->Table1;
    qsizetype length = 0;
    Measure(state, [] {}, [&] {
        table.DisableControls();
        for (table.First(); !table.GetEOF(); table.Next()) {
            length += framework::FieldDisplayText(Form1->Table1Nick).size();
            if (!Form1->Table1DR.IsNull()) length += framework::DecodeDate(Form1->Table1DR.GetAsDateTime()).Day;
        }
        table.First();
        table.EnableControls();
    });
    benchmark::DoNotOptimize(length);
    CloseWindow();
}

// Posts of a change to the current friend, Posts a pass, as the window makes them (written
// through to disk), or left in the caches; the figure is the fastest pass's time per post on
// the wall clock.
void Posts(benchmark::State& state, bool writeThrough) {
    constexpr int Posts = 50;  // enough that one slow sync does not make the figure
    OpenWindow();
    if (!writeThrough) Form1->Table1.AfterPost = nullptr;
    double best = 0;
    int change = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < Passes; ++pass) {
            const auto start = std::chrono::steady_clock::now();
            for (int post = 0; post < Posts; ++post) {
                Form1->Table1.Edit();
                Form1->Table1Opis.SetAsString("change " + std::to_string(++change));
                Form1->Table1.Post();
            }
            const double used = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / Posts;
            if (pass == 0 || used < best) best = used;
        }
        state.SetIterationTime(best);
    }
    state.counters["ms"] = best * 1000;
    CloseWindow();
}

void DurablePosts(benchmark::State& state) { Posts(state, true); }
void CachedPosts(benchmark::State& state) { Posts(state, false); }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("BRISVEL_BASE", QByteArray::fromStdString(Folder()));
    NewApplication();
    MakeFriends();

    Register("start_up/grid", GridStartUp);
    Register("start_up/table", TableStartUp);
    Register("page/grid", GridPage);
    Register("page/table", TablePage);
    Register("jump_to_end/grid", GridJumpToEnd);
    Register("jump_to_end/table", TableJumpToEnd);
    Register("birthdays/refresh", BirthdaysRefresh);
    Register("birthdays/cursor_walk", BirthdaysCursorWalk);
    Register("birthdays/table_walk", BirthdaysTableWalk);
    Register("post/durable", DurablePosts);
    Register("post/cached", CachedPosts);
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    CloseWindow();

    std::printf("\n%-14s %12s %12s %10s\n", "workload", "grid ms", "table ms", "x table");
    for (const char* workload : {"start_up", "page", "jump_to_end"}) {
        const double grid = reporter.Get(std::string(workload) + "/grid", "ms");
        const double table = reporter.Get(std::string(workload) + "/table", "ms");
        std::printf("%-14s %12.3f %12.3f %10.1f\n", workload, grid, table, Ratio(grid, table));
    }
    const double refresh = reporter.Get("birthdays/refresh", "ms");
    const double cursorWalk = reporter.Get("birthdays/cursor_walk", "ms");
    const double tableWalk = reporter.Get("birthdays/table_walk", "ms");
    std::printf("\n%-14s %12s %12s %12s %10s %10s\n", "workload", "refresh ms", "cursor ms", "table ms",
                "x cursor", "x table");
    std::printf("%-14s %12.3f %12.3f %12.3f %10.1f %10.2f\n", "birthdays", refresh, cursorWalk, tableWalk,
                Ratio(refresh, cursorWalk), Ratio(refresh, tableWalk));
    const double durable = reporter.Get("post/durable", "ms");
    const double cached = reporter.Get("post/cached", "ms");
    std::printf("\n%-14s %12s %12s %10s\n", "workload", "durable ms", "cached ms", "x cached");
    std::printf("%-14s %12.3f %12.3f %10.1f\n", "post", durable, cached, Ratio(durable, cached));
    std::filesystem::remove_all(strata::benchmarks::BenchWorkDirectory("window-bench"));
    return 0;
}
