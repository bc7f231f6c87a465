// Where the program and the people behind it are reached; the about window shows them.
#pragma once

#include <QString>

namespace brisvel {

// The program's web site: its description and its updates.
inline constexpr QLatin1StringView ProjectSite("https://brisvel.org");
// The first developer, Korvalen.
inline constexpr QLatin1StringView FirstDeveloperMail("korvalen@brisvel.org");
// The second developer, Tamrod.
inline constexpr QLatin1StringView SecondDeveloperMail("tamrod@brisvel.org");
// The person the developers thank especially (Зеларину).
inline constexpr QLatin1StringView ThankedPersonMail("zelarin@brisvel.org");

}  // namespace brisvel
