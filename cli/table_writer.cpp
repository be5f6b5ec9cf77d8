/*
 * Writes tables to a stream as tab-separated text, CSV or JSON. The caller calls BeginTable, then
 * Row for each row, and Finish once at the end; BeginTable closes a table still open. Separators
 * are written before an item rather than after it, so the counts of tables and rows decide what
 * comes next and no item has to know whether it is the last. Cells carry a kind that only the JSON
 * form looks at; text and CSV use just their text.
 */
#include "table_writer.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "xpac/entry_listing.h"

namespace xpac {

const char* const kFormatHelp =
    "output form: text (tab-separated), csv (RFC 4180) or json; JSON strings carry each byte of a name "
    "as the character of the same value (Latin-1), escaped as \\u00XX above 0x7F";

namespace {

// Bytes from 0x80 up become two UTF-8 bytes, the top two bits in the first and the low six in the
// second: 0xE9 turns into 0xC3 0xA9.
std::string Latin1ToUtf8(std::string_view bytes)
{
    std::string utf8;
    utf8.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

}  // namespace

void AddFormatOption(CLI::App& command, OutputFormat& format)
{
    // The callback keeps a reference to format, so that variable must outlive the parsing. Without
    // the option on the command line it keeps the value the caller gave it.
    command
        .add_option_function<std::string>(
            "--format",
            [&format](const std::string& name) {
                format = name == "csv" ? OutputFormat::Csv : name == "json" ? OutputFormat::Json : OutputFormat::Text;
            },
            kFormatHelp)
        ->type_name("text|csv|json")
        ->check(CLI::IsMember({"text", "csv", "json"}));
}

// Members are initialised in the order the class declares them, so text_ is joined from list
// before list_ takes its contents.
Cell::Cell(std::vector<std::string> list) : text_(brv::JoinedList(list)), list_(std::move(list)), kind_(Kind::List) {}

Cell Cell::Of(const brv::ListField& field)
{
    // Starts as a text cell; numbers and booleans only change the kind, while empty fields and
    // lists are built anew.
    Cell cell(field.text);
    switch (field.kind) {
    case brv::ListField::Kind::Empty:
        return Cell();
    case brv::ListField::Kind::Text:
        break;
    case brv::ListField::Kind::Number:
        cell.kind_ = Kind::Number;
        break;
    case brv::ListField::Kind::Boolean:
        cell.kind_ = Kind::Boolean;
        break;
    case brv::ListField::Kind::List:
        return Cell(field.items);
    }
    return cell;
}

Cell Cell::Boolean(bool value)
{
    Cell cell(value ? "true" : "false");
    cell.kind_ = Kind::Boolean;
    return cell;
}

std::string JsonString(std::string_view bytes)
{
    // Printable ASCII needs only '"' and '\\' escaped: done here, it keeps a
    // listing of a few hundred thousand entries well under a second.
    const bool printable = std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    // The bytes are converted first because dump throws on invalid UTF-8; its last argument asks
    // for ASCII-only output.
    if (!printable)
        return nlohmann::json(Latin1ToUtf8(bytes)).dump(-1, ' ', true);
    std::string quoted;
    quoted.reserve(bytes.size() + 8);
    quoted += '"';
    for (const char c : bytes) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted += '"';
}

TableWriter::TableWriter(std::ostream& out, OutputFormat format, bool several)
    : out_(out), format_(format), several_(several)
{
}

void TableWriter::BeginTable(std::string name, std::vector<std::string> columns)
{
    if (open_)
        EndTable();
    columns_ = std::move(columns);
    jsonKeys_.clear();
    // Escaped once here, since JsonRow repeats every key in each row.
    for (const std::string& column : columns_)
        jsonKeys_.push_back(JsonString(column) + ": ");
    rows_ = 0;
    open_ = true;
    switch (format_) {
    case OutputFormat::Text:
    case OutputFormat::Csv:
        if (tables_ > 0)
            out_ << '\n';
        // A single text table goes out without its column names, so its output is rows only.
        if (several_ || format_ == OutputFormat::Csv)
            TextRow(columns_);
        break;
    case OutputFormat::Json:
        // No line break follows the bracket: the first row brings its own, so a table without rows
        // closes as "[]".
        if (several_)
            out_ << (tables_ == 0 ? "{\n" : ",\n") << "  " << JsonString(name) << ": [";
        else
            out_ << '[';
        break;
    }
    ++tables_;
}

void TableWriter::Row(const std::vector<Cell>& cells)
{
    if (format_ == OutputFormat::Json) {
        JsonRow(cells);
    } else {
        std::vector<std::string> texts;
        for (const Cell& cell : cells)
            texts.push_back(cell.Text());
        TextRow(texts);
    }
    // Counted after writing, because JsonRow takes a count of 0 to mean that no comma is needed.
    ++rows_;
}

void TableWriter::TextRow(const std::vector<std::string>& cells)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out_ << (format_ == OutputFormat::Csv ? ',' : '\t');
        out_ << (format_ == OutputFormat::Csv ? brv::CsvField(cells[i]) : cells[i]);
    }
    out_ << '\n';
}

void TableWriter::JsonRow(const std::vector<Cell>& cells)
{
    const char* const indent = several_ ? "    " : "  ";
    out_ << (rows_ == 0 ? "\n" : ",\n") << indent << '{';
    // The second bound keeps the index within jsonKeys_, which has one key per column.
    for (std::size_t i = 0; i < cells.size() && i < columns_.size(); ++i) {
        out_ << (i > 0 ? ", " : "") << jsonKeys_[i];
        switch (cells[i].CellKind()) {
        case Cell::Kind::Empty:
            out_ << "null";
            break;
        // Written without quotes, so the cell's text must already be a valid JSON number, true or
        // false.
        case Cell::Kind::Number:
        case Cell::Kind::Boolean:
            out_ << cells[i].Text();
            break;
        case Cell::Kind::Text:
            out_ << JsonString(cells[i].Text());
            break;
        case Cell::Kind::List:
            out_ << '[';
            for (std::size_t k = 0; k < cells[i].List().size(); ++k)
                out_ << (k > 0 ? ", " : "") << JsonString(cells[i].List()[k]);
            out_ << ']';
            break;
        }
    }
    out_ << '}';
}

void TableWriter::EndTable()
{
    // Text and CSV need no closing mark; the empty line between their tables comes from
    // BeginTable.
    if (format_ == OutputFormat::Json) {
        if (rows_ > 0)
            out_ << '\n' << (several_ ? "  " : "");
        out_ << ']';
        if (!several_)
            out_ << '\n';
    }
    open_ = false;
}

void TableWriter::Finish()
{
    if (open_)
        EndTable();
    // Closes the outer object, or writes an empty one if no table was begun. A second call would
    // write it again.
    if (format_ == OutputFormat::Json && several_)
        out_ << (tables_ > 0 ? "\n}\n" : "{}\n");
}

}  // namespace xpac
