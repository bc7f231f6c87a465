// A pin on a unit (an index page, a BLOB block) cached by its file: the file's Unpin releases
// it when the holder goes, errors included, so no path can leave a unit pinned and unusable
// for the cache. Holders must not outlive their file.
#pragma once

#include <utility>

namespace strata {

template <typename TFile, typename TUnit>
class TPinned {
public:
    TPinned() = default;
    TPinned(TFile& file, TUnit& unit) : File(&file), Unit(&unit) {}
    TPinned(TPinned&& other) noexcept
        : File(std::exchange(other.File, nullptr)), Unit(std::exchange(other.Unit, nullptr)) {}
    TPinned& operator=(TPinned&& other) noexcept {
        if (this != &other) {
            Release();
            File = std::exchange(other.File, nullptr);
            Unit = std::exchange(other.Unit, nullptr);
        }
        return *this;
    }
    TPinned(const TPinned&) = delete;
    TPinned& operator=(const TPinned&) = delete;
    ~TPinned() { Release(); }

    void Release() {
        if (Unit != nullptr) File->Unpin(*Unit);
        File = nullptr;
        Unit = nullptr;
    }
    TUnit* Get() const { return Unit; }
    TUnit* operator->() const { return Unit; }
    TUnit& operator*() const { return *Unit; }
    explicit operator bool() const { return Unit != nullptr; }

private:
    TFile* File = nullptr;
    TUnit* Unit = nullptr;
};

}  // namespace strata
