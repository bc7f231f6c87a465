// A length-prefixed string of up to N single-byte characters, as kept in the table files:
// one length byte followed by N character bytes, of which only the first `length` count.
//
// The length byte on disk is not trusted: Get never reads past the N character bytes
// whatever it says, and StoredLength lets a checker see a length above N. Set cuts the text
// to N characters and zeroes the bytes after it, so equal texts are stored as equal bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace strata {

template <std::size_t N>
class TShortString {
    static_assert(N >= 1 && N <= 255);

public:
    static constexpr std::size_t MaxLength = N;

    // The counted characters, at most N.
    std::string Get() const { return std::string(reinterpret_cast<const char*>(chars_.data()), Length()); }

    void Set(std::string_view text) {
        const std::size_t length = std::min(text.size(), N);
        length_ = static_cast<std::uint8_t>(length);
        chars_.fill(0);
        std::memcpy(chars_.data(), text.data(), length);
    }

    // The length byte clamped to N.
    std::size_t Length() const { return std::min<std::size_t>(length_, N); }
    // The length byte as stored, possibly above N.
    std::uint8_t StoredLength() const { return length_; }

    // The counted character bytes, for scrambling them in place.
    std::uint8_t* Characters() { return chars_.data(); }

private:
    std::uint8_t length_ = 0;
    std::array<std::uint8_t, N> chars_{};
};

}  // namespace strata
