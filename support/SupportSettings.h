// Settings of the support library, in one place.
//
// They are read by every comparison, case mapping and scrambling call and may be changed
// only before the engine starts (before any session exists): nothing guards them against a
// change while other threads work.
#pragma once

#include <cstdint>
#include <string>

namespace strata {

// A scrambler key: the two starting values of its counters.
struct TScramblerKey {
    std::uint8_t KeyA;
    std::uint8_t KeyB;
};

struct TSupportSettings {
    // The code page of every string stored in a table (ICU converter name). Comparisons and
    // case mappings convert through it. The program's own texts and data are Russian.
    std::string AnsiCodePage = "windows-1251";

    // Table scrambling is obfuscation, not secrecy: the keys are the same for every table and
    // every installation, so anybody holding this program can unscramble any table. They are
    // settings only so that they are named in one place; changing them makes existing
    // encrypted tables unreadable.
    // Index pages and header, BLOB blocks and header, records and field definitions.
    TScramblerKey DataKey{0xB7, 0x3D};
    // The table description and password in the data file header.
    TScramblerKey HeaderKey{0x6E, 0xA1};
};

// The settings in force. Change them only before the engine starts.
TSupportSettings& SupportSettings();

}  // namespace strata
