// A second process for the cross-process lock tests: one table object on the table "base" of
// a directory, driven one command a line on its standard input, each answered with one line:
//
//   open DIRECTORY EXCLUSIVE(0|1)   OpenTable                           -> "ok" | "error CODE"
//   lockrecord N                    UserWriteLockRecord (only the record stays locked)
//   locktable                       UserWriteLockTable
//   readlock / readunlock           ReadLockTable / ReadUnlockTable
//   append VALUE                    a record whose field bytes are all VALUE, written as a
//                                   sharing writer does: under the table write lock
//   modify N VALUE                  record N's field bytes all VALUE, likewise
//   close                           CloseTable
//
// Lock commands answer "ok" or "error CODE". Application locks are tried once, and the pauses
// of the internal retry loops are skipped, so that every answer comes at once. It says
// "ready" first and ends at "exit" or at the end of its input.
#include "engine/record/RecordCursor.h"
#include "engine/table/DataTable.h"
#include "platform/SystemCalls.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class TNoPauses : public platform::SystemCalls {
public:
    void Sleep(std::uint32_t) override {}
};

// Sets the field bytes of record `recordNumber` (a new one when it is 0) to `value` and
// writes it as a sharing writer does.
void WriteRecord(strata::TDataTable& table, std::int32_t recordNumber, std::uint8_t value) {
    table.WriteLockTable();
    try {
        strata::TRecordCursor cursor;
        strata::TPinnedRecord record;
        const bool fetched = recordNumber == 0 ? table.GetNextFreeRecord(cursor, record)
                                               : table.GetRecord(cursor, recordNumber, record, true, false, false);
        if (!fetched) throw std::runtime_error("record not fetched");
        if (recordNumber == 0) record->Initialize(true);
        std::vector<std::uint8_t> image(record->GetRecordBufferPtr().begin(), record->GetRecordBufferPtr().end());
        std::fill(image.begin() + 9, image.end(), value);
        record->CopyRecordBuffer(image);
        record.Release();
        table.FlushAfterWrite(false);
    } catch (...) {
        table.WriteUnlockTable();
        throw;
    }
    table.WriteUnlockTable();
}

}  // namespace

int main() {
    strata::TSupportScope support;
    TNoPauses noPauses;
    platform::ScopedSystemCalls installed(noPauses);
    strata::TSessionSettings settings;
    settings.LockRetries = 0;
    std::unique_ptr<strata::TDataTable> table;
    auto answer = [](const std::string& text) { std::cout << text << std::endl; };
    auto guarded = [&](const std::function<void()>& action) {
        try {
            action();
            answer("ok");
        } catch (const strata::EStrataEngineError& error) {
            answer("error " + std::to_string(error.ErrorCode()));
        } catch (const std::exception& error) {
            answer(std::string("failed ") + error.what());
        }
    };

    answer("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "exit") break;
        if (command == "open") {
            std::string directory;
            int exclusive = 0;
            words >> directory >> exclusive;
            guarded([&] {
                table = std::make_unique<strata::TDataTable>(settings, directory, "base");
                table->SetExclusive(exclusive != 0);
                table->OpenTable();
            });
        } else if (!table) {
            answer("no table");
        } else if (command == "lockrecord") {
            std::int32_t recordNumber = 0;
            words >> recordNumber;
            guarded([&] {
                table->UserWriteLockRecord(recordNumber);
                table->ReadUnlockTable();
            });
        } else if (command == "locktable") {
            guarded([&] { table->UserWriteLockTable(); });
        } else if (command == "readlock") {
            guarded([&] { table->ReadLockTable(); });
        } else if (command == "readunlock") {
            guarded([&] { table->ReadUnlockTable(); });
        } else if (command == "append" || command == "modify") {
            std::int32_t recordNumber = 0;
            int value = 0;
            if (command == "modify") words >> recordNumber;
            words >> value;
            guarded([&] { WriteRecord(*table, recordNumber, static_cast<std::uint8_t>(value)); });
        } else if (command == "close") {
            guarded([&] { table->CloseTable(false); });
        } else {
            answer("unknown command");
        }
    }
    table.reset();
    return 0;
}
