#pragma once

// Tables on standard output in the form the user asks for:
//   text  one row a line, cells separated by tabs, bytes as they stand;
//   csv   a header row, then the rows; RFC 4180 quoting, bytes as they stand;
//   json  an array of objects, one per row (several tables: an object of
//         such arrays). Names are 8-bit ANSI bytes, not UTF-8: each byte is
//         written as the character of the same value (U+0000 to U+00FF, the
//         Latin-1 reading), and everything above 0x7F as a \u escape, so the
//         output is plain ASCII and encoding a string as Latin-1 gives back
//         its exact bytes.
// With several tables, text and csv give each one a header row and put an
// empty line between them.

#include <concepts>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "xpac/entry_listing.h"

namespace xpac {

enum class OutputFormat { Text, Csv, Json };

// Adds --format text|csv|json to a command.
void AddFormatOption(CLI::App& command, OutputFormat& format);
// The help text that tells how each format carries names.
extern const char* const kFormatHelp;

// One cell: text, a number, or a list of texts (a JSON array; joined by '|'
// in text and csv, a character no Windows path can hold).
class Cell {
public:
    // No value: an empty field, null in JSON.
    Cell() : kind_(Kind::Empty) {}
    Cell(std::string_view text) : text_(text) {}
    Cell(const std::string& text) : text_(text) {}
    Cell(const char* text) : text_(text) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    Cell(T number) : text_(std::to_string(number)), kind_(Kind::Number)
    {
    }
    Cell(std::vector<std::string> list);
    // A truth value: true or false in JSON, "true" or "false" in text and csv.
    static Cell Boolean(bool value);
    // A field of a listing row, as the engine makes it.
    static Cell Of(const brv::ListField& field);

    enum class Kind { Empty, Text, Number, List, Boolean };
    Kind CellKind() const { return kind_; }
    const std::string& Text() const { return text_; }
    const std::vector<std::string>& List() const { return list_; }

private:
    std::string text_;
    std::vector<std::string> list_;
    Kind kind_ = Kind::Text;
};

class TableWriter {
public:
    // several: the output holds more than one table.
    TableWriter(std::ostream& out, OutputFormat format, bool several = false);
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    // Starts a table; name is its key in JSON.
    void BeginTable(std::string name, std::vector<std::string> columns);
    void Row(const std::vector<Cell>& cells);
    // Closes the last table and the document.
    void Finish();

private:
    void EndTable();
    void TextRow(const std::vector<std::string>& cells);
    void JsonRow(const std::vector<Cell>& cells);

    std::ostream& out_;
    const OutputFormat format_;
    const bool several_;
    std::vector<std::string> columns_;
    // The columns as JSON keys, made once per table.
    std::vector<std::string> jsonKeys_;
    std::size_t tables_ = 0;
    std::size_t rows_ = 0;
    bool open_ = false;
};

// A text as a JSON string literal, bytes read as Latin-1, ASCII only.
std::string JsonString(std::string_view bytes);

}  // namespace xpac
