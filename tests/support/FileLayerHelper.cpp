// A second process for the cross-process file layer tests. It reads one command a line
// from its standard input and answers each with one line on its standard output:
//
//   open PATH EXCLUSIVE(0|1)   open a new handler              -> "ok" | "error CODE"
//   create PATH                create through a new handler    -> "ok" | "error CODE"
//   lock OFFSET LENGTH         LockRegion on the newest handler -> "ok" | "fail"
//   unlock OFFSET LENGTH                                        -> "ok" | "fail"
//   close                      close every handler             -> "ok"
//   osopen PATH MODE           OSFileOpen with a numeric mode  -> "ok" | "error ERRNO"
//   oslock OFFSET LENGTH       OSFileLock on that descriptor   -> "ok" | "fail"
//   osclose                                                     -> "ok"
//   sleep MILLISECONDS         answers only after that long    -> "ok"
//
// It says "ready" first and ends at "exit" or at the end of its input.
#include "platform/OS.h"
#include "support/FileHandler.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

int main() {
    strata::TSupportScope support;
    std::vector<std::unique_ptr<strata::TFileHandler>> handlers;
    platform::OSHandle descriptor = platform::InvalidOSHandle;
    auto answer = [](const std::string& text) { std::cout << text << std::endl; };
    auto guarded = [&](auto&& action) {
        try {
            action();
            answer("ok");
        } catch (const strata::EStrataEngineError& error) {
            answer("error " + std::to_string(error.ErrorCode()));
        }
    };

    answer("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "exit") break;
        if (command == "open" || command == "create") {
            std::string path;
            int exclusive = 0;
            words >> path >> exclusive;
            auto handler = std::make_unique<strata::TFileHandler>();
            handler->SetFileName(path);
            handler->SetExclusive(exclusive != 0);
            guarded([&] {
                command == "open" ? handler->OpenFile() : handler->CreateFile();
                handlers.push_back(std::move(handler));
            });
        } else if (command == "lock" || command == "unlock") {
            std::int64_t offset = 0, length = 0;
            words >> offset >> length;
            const bool done = !handlers.empty() && handlers.back()->LockRegion(offset, length, command == "lock");
            answer(done ? "ok" : "fail");
        } else if (command == "close") {
            handlers.clear();
            answer("ok");
        } else if (command == "osopen") {
            std::string path;
            int mode = 0;
            words >> path >> mode;
            if (descriptor >= 0) platform::OSFileClose(descriptor);
            descriptor = platform::OSFileOpen(path, mode, false);
            answer(descriptor >= 0 ? "ok" : "error " + std::to_string(platform::OSLastError()));
        } else if (command == "oslock") {
            std::int64_t offset = 0, length = 0;
            words >> offset >> length;
            answer(platform::OSFileLock(descriptor, offset, length) ? "ok" : "fail");
        } else if (command == "osclose") {
            if (descriptor >= 0) platform::OSFileClose(descriptor);
            descriptor = platform::InvalidOSHandle;
            answer("ok");
        } else if (command == "sleep") {
            std::uint32_t milliseconds = 0;
            words >> milliseconds;
            platform::OSSleep(milliseconds);
            answer("ok");
        } else {
            answer("unknown command");
        }
    }
    handlers.clear();
    if (descriptor >= 0) platform::OSFileClose(descriptor);
    return 0;
}
