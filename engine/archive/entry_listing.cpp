/*
 * Turns a listed entry into typed fields and formats fields as CSV. Each ListField carries its
 * kind beside its text, and a list also keeps its separate items; CsvLine uses the text alone, so
 * an Empty field and an empty Text look the same there.
 */
#include "xpac/entry_listing.h"

#include "xpac/hash_text.h"

namespace brv {

namespace {

ListField Text(std::string_view text) { return {ListField::Kind::Text, std::string(text), {}}; }
ListField Number(std::uint32_t number) { return {ListField::Kind::Number, std::to_string(number), {}}; }
ListField Boolean(bool value) { return {ListField::Kind::Boolean, value ? "true" : "false", {}}; }
ListField Empty() { return {ListField::Kind::Empty, {}, {}}; }

ListField List(const std::vector<std::string_view>& items)
{
    std::vector<std::string> texts(items.begin(), items.end());
    // Joined first, because texts is moved into the field on the next line.
    std::string joined = JoinedList(texts);
    return {ListField::Kind::List, std::move(joined), std::move(texts)};
}

}  // namespace

const std::vector<std::string>& EntryListColumns()
{
    static const std::vector<std::string> columns{"hash", "name",  "offset", "size",  "known",
                                                  "refused", "type", "grade", "rivals"};
    return columns;
}

// The fields must stay in the order of EntryListColumns, as nothing but position ties a value to
// its column. An entry without an offset gets an Empty field, distinct from the number 0.
std::vector<ListField> EntryListRow(const ListedEntry& entry)
{
    return {Text(FormatHash(entry.hash)),
            Text(entry.name),
            entry.offset ? Number(*entry.offset) : Empty(),
            Number(entry.size),
            Boolean(entry.known),
            Boolean(entry.refused),
            Text(entry.type),
            entry.grade.empty() ? Empty() : Text(entry.grade),
            List(entry.rivals)};
}

std::string JoinedList(const std::vector<std::string>& items)
{
    std::string joined;
    for (const std::string& item : items) {
        // Tests the text so far, not the item's index: "a", "", "b" gives "a||b", but a leading
        // empty item leaves no separator.
        if (!joined.empty())
            joined += '|';
        joined += item;
    }
    return joined;
}

// Quotes only a field that holds a comma, a quote or a line break, and doubles inner quotes: a"b
// becomes "a""b".
std::string CsvField(std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(field);
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string CsvLine(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += CsvField(fields[i]);
    }
    return line += '\n';
}

std::string CsvLine(const std::vector<ListField>& fields)
{
    std::vector<std::string> texts;
    texts.reserve(fields.size());
    for (const ListField& field : fields)
        texts.push_back(field.text);
    return CsvLine(texts);
}

}  // namespace brv
