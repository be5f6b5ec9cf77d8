#pragma once

// The rows of an archive's table as `xpac list --format csv|json` gives them
// and the explorer's File > Export List writes them: one function makes the
// fields of a row, so both carry the same columns in the same form. Nothing
// here throws but std::bad_alloc.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brv {

// One entry as a listing shows it.
struct ListedEntry {
    std::uint32_t hash = 0;
    // What it is written and listed under: the fallback name unless known.
    std::string_view name;
    // Nothing for a file that is not in the archive yet.
    std::optional<std::uint32_t> offset;
    std::uint32_t size = 0;
    bool known = false;    // the name comes from the names list
    bool refused = false;  // the list's name was refused as unsafe
    std::string_view type;  // ContentType::name
    // What the evidence beside the names lists says of the list's name
    // (GradeName); empty where no list names the entry.
    std::string_view grade;
    // The lists' other names of the hash, which the first line outranks.
    std::vector<std::string_view> rivals;
};

// A field of a row: what it is tells each output form how to write it (a
// JSON number or truth value unquoted, an empty field as null).
struct ListField {
    enum class Kind { Empty, Text, Number, Boolean, List };
    Kind kind;
    std::string text;  // as csv writes it; "true" or "false" for a truth value
    std::vector<std::string> items;  // of a list, which csv writes joined (JoinedList)
};

// A list's items in one field, joined by '|', a character no Windows path
// can hold.
std::string JoinedList(const std::vector<std::string>& items);

// The columns, in order: hash, name, offset, size, known, refused, type,
// grade, rivals.
const std::vector<std::string>& EntryListColumns();
// The fields of the entry's row, one per column.
std::vector<ListField> EntryListRow(const ListedEntry& entry);

// RFC 4180: a field with a comma, a quote or a line end goes in quotes, its
// quotes doubled; bytes stand as they are.
std::string CsvField(std::string_view field);
// The fields as one CSV line, ended by a line feed.
std::string CsvLine(const std::vector<std::string>& fields);
// The row's fields as one CSV line.
std::string CsvLine(const std::vector<ListField>& fields);

}  // namespace brv
