// Owning handles for the ICU objects the support library opens, so that each is closed on
// every path, errors included.
#pragma once

#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>

#include <memory>

namespace strata {

struct TCollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
struct TConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
struct TCollationElementsCloser {
    void operator()(UCollationElements* elements) const { ucol_closeElements(elements); }
};
struct TUnicodeSetCloser {
    void operator()(USet* set) const { uset_close(set); }
};

using TCollatorHandle = std::unique_ptr<UCollator, TCollatorCloser>;
using TConverterHandle = std::unique_ptr<UConverter, TConverterCloser>;
using TCollationElementsHandle = std::unique_ptr<UCollationElements, TCollationElementsCloser>;
using TUnicodeSetHandle = std::unique_ptr<USet, TUnicodeSetCloser>;

}  // namespace strata
