// Common ground of the file layer tests: an initialised support library, a private
// directory, and helpers to make handlers and to catch engine errors.
#pragma once

#include "support/FileHandler.h"
#include "support/FileLayer.h"
#include "support/SupportFunctions.h"
#include "support/errors/StrataErrors.h"
#include "tests/platform/TestDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace strata::testing_support {

// The engine error that `action` raises, or nothing (a failure is added then).
inline std::optional<EStrataEngineError> RaisedBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const EStrataEngineError& error) {
        return error;
    }
    ADD_FAILURE() << "no engine error was raised";
    return std::nullopt;
}

// The code `action` raises; 0 when it raises none.
inline int CodeRaisedBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const EStrataEngineError& error) {
        return error.ErrorCode();
    }
    return 0;
}

class FileLayerTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_NO_THROW(FileList().CheckInvariants()); }

    std::unique_ptr<TFileHandler> Handler(const std::string& name, bool exclusive = false) {
        auto handler = std::make_unique<TFileHandler>();
        handler->SetFileName(dir / name);
        handler->SetExclusive(exclusive);
        return handler;
    }

    std::unique_ptr<TFileHandler> Opened(const std::string& name, bool exclusive = false) {
        auto handler = Handler(name, exclusive);
        handler->OpenFile();
        return handler;
    }

    std::unique_ptr<TFileHandler> Created(const std::string& name, const std::string& contents = "") {
        auto handler = Handler(name);
        handler->CreateFile();
        if (!contents.empty()) handler->Write(contents.data(), static_cast<std::int64_t>(contents.size()));
        return handler;
    }

    std::string NewFile(const std::string& name, const std::string& contents = "0123456789") {
        testing_files::WriteWholeFile(dir / name, contents);
        return dir / name;
    }

    TSupportScope support;
    testing_files::TestDirectory dir;
};

}  // namespace strata::testing_support
