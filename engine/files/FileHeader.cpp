/*
 * Holds the non-template helpers of TFileWithHeader: moving the update stamp, and scrambling or
 * unscrambling a header image in place with the data key.
 */
#include "engine/files/FileHeader.h"

#include "support/Scrambler.h"
#include "support/SupportSettings.h"

namespace strata {

namespace {

bool IsScrambled(const TTableFileOwner& owner, THeaderScrambling scrambling) {
    return scrambling == THeaderScrambling::WithDataKey && owner.GetEncrypted();
}

}  // namespace

std::int32_t NextUpdateStamp(std::int32_t stamp) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(stamp) + 1U);
}

void UnscrambleHeaderImage(void* image, std::int64_t size, const TTableFileOwner& owner, THeaderScrambling scrambling) {
    // Scrambling and unscrambling test the same condition, so an image read back is unscrambled
    // exactly when it was scrambled on write.
    if (IsScrambled(owner, scrambling)) DecryptBuffer(image, size, SupportSettings().DataKey);
}

void ScrambleHeaderImage(void* image, std::int64_t size, const TTableFileOwner& owner, THeaderScrambling scrambling) {
    if (IsScrambled(owner, scrambling)) EncryptBuffer(image, size, SupportSettings().DataKey);
}

}  // namespace strata
