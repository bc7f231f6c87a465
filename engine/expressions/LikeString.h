// LikeString: the LIKE pattern match. "%" matches any run of characters (none too), "_" any
// one character, every other pattern character must equal the value's character under the
// table locale (CompareChar: bytes without a language, accents ignored with one; case always
// counts). After a mismatch the match goes back to the last "%" and lets it take one more
// character of the value.
#pragma once

#include "engine/expressions/Expressions.h"

#include <string_view>

namespace strata {

class TLocaleCollation;

// Character equality under the locale, with the locale's collation looked up once.
class TCharacterEquality {
public:
    explicit TCharacterEquality(const TExpressionLocale& locale);
    bool operator()(char a, char b) const;

private:
    const TLocaleCollation* Collation = nullptr;  // none: bytes compare
};

bool LikeString(const TExpressionLocale& locale, std::string_view value, std::string_view pattern);

}  // namespace strata
