/*
 * Splits CSV text in one forward pass, with an index and a line counter that advance together. At
 * the start of a record the caller's test sees the whole line first; if it declines, fields are
 * read until one is not followed by a comma. Line breaks inside quotes count as lines but do not
 * end the record. On a fault, the records finished before it stay in the output.
 */
#include "projectfileio/csvrecords.h"

namespace ProjectIO {

namespace {

// The length of the line end at `at` ("\r\n", "\n", "\r"), or 0.
size_t LineEnd(std::string_view text, size_t at) {
    if (at >= text.size()) return 0;
    // The pair is tested first: taken as two line ends, "\r\n" would add a blank record after a
    // line.
    if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    return text[at] == '\n' ? 1 : 0;
}

}  // namespace

bool SplitCsvRecords(std::string_view text, const std::function<bool(std::string_view line)>& isComment,
                     std::vector<CsvRecord>& records, CsvFault& fault) {
    records.clear();
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t at = 0;
    size_t line = 1;
    while (at < text.size()) {
        CsvRecord record;
        record.line = line;
        size_t lineStop = at;
        while (lineStop < text.size() && !LineEnd(text, lineStop)) ++lineStop;
        // An empty function means no comments. The test runs only between records, so a line
        // inside a quoted field is never taken for one.
        if (isComment && isComment(text.substr(at, lineStop - at))) {
            record.text = std::string(text.substr(at, lineStop - at));
            record.fields.push_back(record.text);
            record.comment = true;
            at = lineStop + LineEnd(text, lineStop);
            ++line;
            records.push_back(std::move(record));
            continue;
        }
        const size_t start = at;
        std::string field;
        for (;;) {
            // Only a quote in first position opens a quoted field; in a"b it is kept as an
            // ordinary character.
            if (at < text.size() && text[at] == '"') {
                // A quoted field: up to the quote that is not doubled.
                const size_t opened = line;
                for (++at;; ++at) {
                    if (at >= text.size()) {
                        fault = {opened, "a quoted field is not closed"};
                        return false;
                    }
                    if (text[at] == '"') {
                        if (at + 1 < text.size() && text[at + 1] == '"') {
                            field += '"';
                            ++at;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    if (const size_t end = LineEnd(text, at)) {
                        field.append(text.substr(at, end));
                        // The loop's own step passes the last character of the line end, so "\r\n"
                        // needs 1 more here and "\n" needs 0.
                        at += end - 1;
                        ++line;
                        continue;
                    }
                    field += text[at];
                }
                if (at < text.size() && text[at] != ',' && !LineEnd(text, at)) {
                    fault = {line, "text follows the closing quote of a field"};
                    return false;
                }
            } else {
                while (at < text.size() && text[at] != ',' && !LineEnd(text, at)) field += text[at++];
            }
            record.fields.push_back(std::move(field));
            field.clear();
            // A trailing comma sends the loop round once more, so "a," gives two fields, the
            // second empty.
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            break;
        }
        record.text = std::string(text.substr(start, at - start));
        const size_t end = LineEnd(text, at);
        // A line end that closes the text leaves nothing to read, so no blank record follows it.
        at += end;
        if (end) ++line;
        records.push_back(std::move(record));
    }
    return true;
}

}  // namespace ProjectIO
