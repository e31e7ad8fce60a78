#pragma once
// CSV text as spreadsheets and Python's csv module write it (RFC 4180): records end at
// "\r\n", "\n" or "\r"; a field in double quotes may hold commas, line breaks and doubled
// quotes; a UTF-8 byte-order mark before the first record is no part of it.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ProjectIO {

struct CsvRecord {
    size_t line = 0;                  // where the record begins, from 1
    std::string text;                 // the record's line as written, without its line end
    std::vector<std::string> fields;  // unquoted; one empty field for a blank line
    bool comment = false;             // a line the caller's test took for a comment, not split
};

struct CsvFault {
    size_t line = 0;
    std::string reason;
};

// The records of `text`. A line for which `isComment` holds (at the start of a record) is
// kept whole as a comment, so that quotes in it mean nothing. False, with the line, for a
// quoted field that is not closed or is followed by text other than a comma or line end.
bool SplitCsvRecords(std::string_view text, const std::function<bool(std::string_view line)>& isComment,
                     std::vector<CsvRecord>& records, CsvFault& fault);

}  // namespace ProjectIO
