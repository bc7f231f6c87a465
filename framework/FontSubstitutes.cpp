/*
 * Registers with QFont, once per process, an installed face for each Windows face name in the
 * table, so fonts asked for by the Windows name resolve to it.
 */
#include "framework/FontSubstitutes.h"

#include <QFont>
#include <QString>

#include <mutex>

namespace framework {

namespace {

struct TFontSubstitute {
    const char* windowsFamily;
    const char* standInFamily;  // from the packages fonts-dejavu-extra and fonts-comic-neue
};

constexpr TFontSubstitute FontSubstitutes[] = {
    {"MS Sans Serif", "DejaVu Sans Condensed"},
    {"Comic Sans MS", "Comic Neue"},
};

}  // namespace

void RegisterFontSubstitutes() {
    // call_once makes any later call a no-op.
    static std::once_flag registered;
    std::call_once(registered, [] {
        for (const TFontSubstitute& substitute : FontSubstitutes) {
            QFont::insertSubstitution(QString::fromLatin1(substitute.windowsFamily),
                                      QString::fromLatin1(substitute.standInFamily));
        }
    });
}

}  // namespace framework
