#include "support/Bcd.h"

#include <algorithm>
#include <limits>

namespace strata {

namespace {

constexpr int CurrencyDecimals = 4;  // CurrencyScale = 10^4

int Digit(const std::uint8_t* bcd, int index) {
    const std::uint8_t pair = bcd[2 + index / 2];
    return index % 2 == 0 ? pair >> 4 : pair & 0x0F;
}

}  // namespace

std::int64_t BcdToCurrency(const std::uint8_t* bcd) {
    const int precision = std::min<int>(bcd[0], MaxBcdDigits);
    const bool negative = (bcd[1] & BcdNegativeBit) != 0;
    const int places = bcd[1] & BcdPlacesMask;
    // The magnitude may reach one more than INT64_MAX for the most negative value.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);

    // Digit k weighs 10^(scaledDigits - 1 - k) in the scaled value, so the first
    // scaledDigits digits are kept and the next one rounds.
    const int scaledDigits = precision - places + CurrencyDecimals;
    std::uint64_t magnitude = 0;
    bool saturated = false;
    auto accumulate = [&](int digit) {
        if (saturated || magnitude > (limit - digit) / 10) {
            saturated = true;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    };
    for (int k = 0; k < scaledDigits; ++k) accumulate(k < precision ? Digit(bcd, k) : 0);
    if (saturated) magnitude = limit;
    if (scaledDigits >= 0 && scaledDigits < precision && Digit(bcd, scaledDigits) >= 5 && magnitude < limit) ++magnitude;
    if (!negative) return static_cast<std::int64_t>(magnitude);
    return magnitude == 0 ? 0 : static_cast<std::int64_t>(0 - magnitude);
}

}  // namespace strata
