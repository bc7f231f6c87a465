// Records of CSV text as RFC 4180 writes them: fields separated by commas, records by CRLF
// (a bare LF too), a field in double quotes when it holds a comma, quote or line break, a
// quote inside doubled. A UTF-8 byte order mark before the first record is skipped; a line
// break at the very end ends the last record rather than starting an empty one.
//
// States: before each record, Line is the line it starts on; after the last, Next answers
// false. Bad quoting raises std::runtime_error naming the line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace strata::tool {

class TCsvReader {
public:
    explicit TCsvReader(std::string text);

    // The next record's fields into `fields`; false at the end of the text.
    bool Next(std::vector<std::string>& fields);
    // The line (from 1) the record last read by Next starts on.
    std::size_t RecordLine() const { return StartLine; }

private:
    // One field from Position, which is left on the separator or line end after it.
    std::string ReadField();
    void SkipLineEnd();

    std::string Text;
    std::size_t Position = 0;
    std::size_t Line = 1;
    std::size_t StartLine = 1;
};

}  // namespace strata::tool
