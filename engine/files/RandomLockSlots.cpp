/*
 * Hands out read-lock slots from one clock-seeded generator shared by the whole program; a mutex
 * serialises the draws, so any thread may call.
 */
#include "engine/files/RandomLockSlots.h"

#include <chrono>
#include <mutex>
#include <random>

namespace strata {

namespace {

std::mutex GeneratorSection;
std::minstd_rand Generator(static_cast<std::minstd_rand::result_type>(
    std::chrono::high_resolution_clock::now().time_since_epoch().count()));

}  // namespace

std::uint16_t DrawRandomLockSlot() {
    std::lock_guard guard(GeneratorSection);
    // The low 16 bits of each draw give 0 ... 65535.
    return static_cast<std::uint16_t>(Generator() & 0xFFFF);
}

}  // namespace strata
