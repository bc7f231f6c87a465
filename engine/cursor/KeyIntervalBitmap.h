// The records of a key interval of one index as a bitmap over the record slots: by walking
// the interval's keys, or, when the interval holds most of the index, by walking the keys
// outside it and inverting (fewer keys to visit). The range of the index order and the
// filters' index conditions both build their bitmaps here.
//
// Both report false when a page read found the table changed; the bitmap is then
// meaningless and the caller starts over.
#pragma once

#include "engine/format/IndexKeys.h"

namespace strata {

class TIndexFile;
class TIndexPath;
class TRecordsBitmap;

// Clears the bitmap (sized by the caller), then sets the bit of every record whose key lies
// from low to high, both included, in the index's order.
bool CollectKeyInterval(TIndexFile& file, TIndexPath& path, const TKeyBuffer& low, const TKeyBuffer& high,
                        TRecordsBitmap& bitmap);

// The same set built from its complement: the records whose keys lie below low or above high,
// inverted. Slots that have no key in the index (deleted ones) come out set; the caller's
// intersection with the live records drops them. Only for bounds that byte arithmetic can
// step: a table without a language.
bool CollectKeyIntervalFromComplement(TIndexFile& file, TIndexPath& path, const TIndexKeys& keys,
                                      const TKeyBuffer& low, const TKeyBuffer& high, TRecordsBitmap& bitmap);

// The cheaper of the two for an interval holding `inInterval` of `liveCount` live records: its
// complement when that holds fewer keys and byte arithmetic can step the bounds
// (`byteSteppable`), the interval itself otherwise.
bool CollectCheaperKeyInterval(TIndexFile& file, TIndexPath& path, const TIndexKeys& keys, const TKeyBuffer& low,
                               const TKeyBuffer& high, std::int32_t inInterval, std::int32_t liveCount,
                               bool byteSteppable, TRecordsBitmap& bitmap);

}  // namespace strata
