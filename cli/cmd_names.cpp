// xpac names: a names list with its evidence. grade checks it against
// archives, merge adds other lists, drop takes a run's guesses back, runs
// and show tell what the evidence holds.

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "brv_hash.h"
#include "commands.h"
#include "table_writer.h"
#include "xpac/hash_text.h"
#include "xpac/name_evidence.h"
#include "xpac/name_grading.h"

namespace xpac {

// Outside the unnamed namespace, so other commands can call it too. Tolerant puts problems with
// the evidence into warnings, which are printed here while the caller goes on with the grades it
// gets. The base must have been loaded from the same lists that namesPaths gives, as RunShow does
// with its one list.
brv::NameGrades LoadGrades(const brv::NameBase& base, const std::vector<std::string>& namesPaths)
{
    std::vector<std::string> warnings;
    brv::NameGrades grades = brv::NameGrades::Tolerant(base, NamesListPaths(namesPaths), warnings);
    for (const std::string& warning : warnings)
        std::cerr << "xpac: warning: " << warning << "; the names of its list show as listed\n";
    std::cerr.flush();
    return grades;
}

namespace {

// One object is shared by all names subcommands, which works because exactly one of them runs. A
// field may therefore stand behind several options: items is --name for drop and the positional
// NAME|HASH for confirm and show. Merge fills lists, the others fill list.
struct NamesOptions {
    std::string list;
    std::vector<std::string> lists;
    std::vector<std::string> archives;
    std::vector<std::string> runs;
    std::vector<std::string> items;
    std::string output;
    std::string into;
    unsigned threads = 0;
    OutputFormat format = OutputFormat::Text;
};

// Makes the plural by adding an s, so it fits only nouns that take one: 1 gives "1 name", 0 gives
// "0 names", 2 with "rival pair" gives "2 rival pairs".
std::string Count(std::size_t count, const std::string& noun)
{
    return std::to_string(count) + ' ' + noun + (count == 1 ? "" : "s");
}

// Used by grade without the moved column and by merge with it. The heading and the cell hang on
// the same flag and must change together, or the rows no longer match the columns.
void WriteRivals(TableWriter& table, const std::vector<brv::RivalPair>& rivals, bool withMoved)
{
    std::vector<std::string> columns = {"hash", "first", "first_grade", "rival", "rival_grade"};
    if (withMoved)
        columns.push_back("moved");
    table.BeginTable("rivals", columns);
    for (const brv::RivalPair& pair : rivals) {
        std::vector<Cell> row = {brv::FormatHash(pair.hash), pair.first, brv::GradeName(pair.firstGrade), pair.rival,
                                 brv::GradeName(pair.rivalGrade)};
        if (withMoved)
            row.push_back(Cell::Boolean(pair.moved));
        table.Row(row);
    }
}

void RunGrade(const NamesOptions& options)
{
    if (options.archives.empty())
        throw UsageError("names grade: give --archive for the archives to check the names against");
    brv::GradeOptions grading;
    grading.threads = options.threads;
    const brv::GradeSummary summary = brv::GradeNameList(options.list, options.archives, grading);
    TableWriter table(std::cout, options.format, true);
    table.BeginTable("grades", {"grade", "lines"});
    // Goes through the grades from the highest value down to 0. The test compares before the
    // decrement, so with a count of 4 the body sees 3, 2, 1, 0 and the loop ends; an unsigned
    // index tested with >= 0 would never end.
    for (std::size_t grade = brv::kNameGrades; grade-- > 0;)
        table.Row({brv::GradeName(static_cast<brv::NameGrade>(grade)), summary.lines[grade]});
    // This row counts pairs of names, where the rows above count lines of the list.
    table.Row({"rival", summary.rivals.size()});
    WriteRivals(table, summary.rivals, false);
    table.Finish();
    // The table is sent off before the summary, so on a terminal, where both streams meet, the
    // summary stands below it.
    std::cout.flush();
    std::cerr << Count(summary.raised, "name") << " raised, " << summary.lowered << " lowered; evidence written to "
              << brv::EvidencePath(options.list) << '\n';
}

void RunMerge(const NamesOptions& options)
{
    // Equal when both or neither are given, so exactly one of -o and --into gets past this line.
    if (options.output.empty() == options.into.empty())
        throw UsageError("names merge: give -o OUT for a new list, or --into LIST to merge into LIST");
    // The two forms read LIST differently. "-o out a b c" takes a as the base and merges b and c
    // into it, writing out; "--into a b c" has its base already, so b and c are both merged and a
    // is rewritten.
    std::vector<std::string> others = options.lists;
    std::string base = options.into;
    if (base.empty()) {
        // With -o the first list is the base, so a single one would leave nothing to merge.
        if (others.size() < 2)
            throw UsageError("names merge: give the list and at least one list to merge into it");
        base = others.front();
        others.erase(others.begin());
    } else if (others.empty()) {
        throw UsageError("names merge: give at least one list to merge into " + base);
    }
    const std::string output = options.into.empty() ? options.output : options.into;
    const brv::MergeSummary summary = brv::MergeNameLists(base, others, output);
    TableWriter table(std::cout, options.format);
    WriteRivals(table, summary.rivals, true);
    table.Finish();
    std::cout.flush();
    std::cerr << Count(summary.added, "name") << " added, " << summary.joined << " with more evidence, "
              << Count(summary.rivals.size(), "rival pair") << "; written to " << output << '\n';
}

// The list's names for NAME|HASH arguments, as the list spells them; those
// it does not name are left out.
std::vector<std::string> NamesOfItems(const std::string& list, const std::vector<std::string>& items)
{
    brv::NameBase base;
    base.LoadNameBase(list);
    // Holds copies, because FindName returns views into the base, which ends with this function.
    std::vector<std::string> names;
    // The lookup goes by hash, so an argument may be a name or the hash itself, and the text
    // returned is the list's own. An unknown item adds nothing, which makes the result shorter
    // than the arguments.
    for (const std::string& item : items)
        if (const auto name = base.FindName(brv::HashOfNameOrHash(EntryArgument(item))))
            names.emplace_back(*name);
    return names;
}

void RunDrop(const NamesOptions& options)
{
    // A run and a name are two separate ways to choose what to take back: giving both or neither
    // is refused, as the two emptiness tests are then equal.
    if (options.runs.empty() == options.items.empty())
        throw UsageError("names drop: give --run ID (or --run last) for a run's guesses, or --name NAME|HASH for a "
                         "name's, to take back");
    // The arguments are resolved to the list's spelling only for --name; runs are passed on as
    // typed, "last" included.
    const brv::DropSummary summary = options.runs.empty()
                                         ? brv::DropGuessedNames(options.list, NamesOfItems(options.list, options.items))
                                         : brv::DropGuesses(options.list, options.runs);
    TableWriter table(std::cout, options.format);
    table.BeginTable("dropped", {"hash", "name"});
    // The summary holds names alone, so the hash column is computed again from each.
    for (const std::string& name : summary.dropped)
        table.Row({brv::FormatHash(brv_hash(name.c_str())), name});
    table.Finish();
    std::cout.flush();
    std::cerr << Count(summary.dropped.size(), "name") << " dropped from " << options.list << ", " << summary.kept
              << " kept (a list, another run, a person or an entry's data gave them too)\n";
}

// The count comes from ConfirmNames and not from the arguments, since items the list does not name
// were left out before the call.
void RunConfirm(const NamesOptions& options)
{
    const std::size_t confirmed = brv::ConfirmNames(options.list, NamesOfItems(options.list, options.items));
    std::cerr << Count(confirmed, "name") << " confirmed in " << brv::EvidencePath(options.list) << '\n';
}

void RunRuns(const NamesOptions& options)
{
    TableWriter table(std::cout, options.format);
    table.BeginTable("runs", {"run", "time", "names", "strategies"});
    for (const brv::GuessRun& run : brv::GuessRuns(options.list))
        table.Row({run.id, brv::FormatEvidenceTime(run.time), run.names, Cell(run.strategies)});
    table.Finish();
}

// Writes one row per piece of evidence and repeats the first four cells in each, so every row can
// be read or filtered by itself: a name with three pieces takes three rows.
void ShowName(TableWriter& table, const brv::NameGrades& grades, std::uint32_t hash, std::string_view name, bool first)
{
    const std::vector<brv::Evidence> evidence = grades.EvidenceOf(name);
    const Cell grade = brv::GradeName(grades.GradeOfName(name));
    // A name without evidence still gets a row, with its last four cells empty; otherwise it would
    // be missing from the table. The loop below then has nothing to do.
    if (evidence.empty())
        table.Row({brv::FormatHash(hash), name, grade, Cell::Boolean(first), Cell(), Cell(), Cell(), Cell()});
    // A missing time or source becomes an empty cell, which keeps the eight columns of the heading
    // in RunShow.
    for (const brv::Evidence& item : evidence)
        table.Row({brv::FormatHash(hash), name, grade, Cell::Boolean(first), brv::EvidenceKindName(item.kind),
                   item.time == brv::kNoTime ? Cell() : Cell(brv::FormatEvidenceTime(item.time)),
                   item.source.empty() ? Cell() : Cell(item.source), brv::FormatEvidenceDetail(item)});
}

void ShowHash(TableWriter& table, const brv::NameBase& base, const brv::NameGrades& grades, std::uint32_t hash)
{
    const std::optional<std::string_view> first = base.FindName(hash);
    // A hash the list does not name gives no row and no error, so asking for an unknown name alone
    // prints an empty table.
    if (!first)
        return;
    ShowName(table, grades, hash, *first, true);
    // The rivals come after the name that stands first and are marked false in the first column.
    for (const std::string_view rival : grades.RivalsOf(hash))
        ShowName(table, grades, hash, rival, false);
}

// Loads the list, then its grades, and shows either the items asked for or the whole list. An item
// brings its rivals along through ShowHash, while the whole list keeps line order, so there a
// rival appears where its own line stands.
void RunShow(const NamesOptions& options)
{
    brv::NameBase base;
    base.LoadNameBase(options.list);
    const brv::NameGrades grades = LoadGrades(base, {options.list});
    TableWriter table(std::cout, options.format);
    table.BeginTable("names", {"hash", "name", "grade", "first", "evidence", "time", "source", "detail"});
    if (!options.items.empty()) {
        for (const std::string& item : options.items)
            ShowHash(table, base, grades, brv::HashOfNameOrHash(EntryArgument(item)));
    } else {
        // Each name once, where it first stands: the first line of a hash, and the first of each rival.
        const brv::NameList& lines = base.Lines();
        for (std::size_t line = 0; line < lines.Count(); ++line) {
            // Blank lines hold no name and must be passed over before the lookup below, which
            // takes for granted that the hash is found.
            if (lines[line].empty())
                continue;
            // brv_hash gets a bare pointer without a length, so this depends on the lines of a
            // NameList ending in a null character.
            const std::uint32_t hash = brv_hash(lines[line].data());
            // Compares addresses, not text: FindName returns a view of the line that stands first
            // for the hash. If the same name is on two lines, both have equal text but only the
            // first has this address, so the name is shown once.
            if (base.FindName(hash)->data() == lines[line].data()) {
                ShowName(table, grades, hash, lines[line], true);
                continue;
            }
            // The rivals are fetched only for a line marked as one; for other lines the empty
            // vector makes the search below fail at once.
            const std::vector<std::string_view> rivals = grades.IsRivalLine(line) ? grades.RivalsOf(hash)
                                                                                  : std::vector<std::string_view>();
            // Again by address, so a rival that is listed twice is shown only at the line RivalsOf
            // points to.
            if (std::any_of(rivals.begin(), rivals.end(),
                            [&](std::string_view rival) { return rival.data() == lines[line].data(); }))
                ShowName(table, grades, hash, lines[line], false);
        }
    }
    table.Finish();
}

// Sets up what grade, drop, confirm, runs and show have in common: one required LIST and the
// output format. The returned pointer belongs to the CLI app and is there for adding further
// options and the callback.
CLI::App* AddListCommand(CLI::App& names, const std::string& name, const std::string& description,
                         const std::shared_ptr<NamesOptions>& options)
{
    auto* command = names.add_subcommand(name, description);
    command->add_option("LIST", options->list, "the names list (its evidence is LIST.evidence beside it)")->required();
    AddFormatOption(*command, options->format);
    return command;
}

}  // namespace

void AddNamesCommand(CLI::App& app)
{
    auto* names = app.add_subcommand(
        "names",
        "a names list with its evidence, kept beside it in LIST.evidence: each name confirmed (another entry's "
        "data spells it, or a person accepted it), found (an archive checked holds its hash), guessed (by a run "
        "of guess, with its strategy and precision) or listed (it came in with a list); rivals are other names of "
        "the list with the same hash, the first line winning");
    names->require_subcommand(1);
    // Each callback below captures a copy of this pointer, which keeps the fields bound to the
    // options alive after this function returns.
    auto options = std::make_shared<NamesOptions>();

    auto* grade = AddListCommand(
        *names, "grade",
        "check every name of LIST against the archives and record it: found where an archive holds its hash, "
        "confirmed where another entry's data spells it (as it stands or beside that entry's folder); evidence of "
        "those archives that no longer holds is taken back; prints the lines per grade and every rival pair",
        options);
    // Not marked as required for the parser; RunGrade refuses an empty list with its own message.
    grade->add_option("--archive", options->archives, "archives to check the names against")->type_name("ARCHIVE");
    // The range lets 0 through because it is the default, which leaves the number of threads to
    // the library.
    grade->add_option("--threads", options->threads, "threads to use, up to 256 (default: one per core)")
        ->type_name("N")
        ->check(CLI::Range(0u, 256u));
    grade->callback([options] { RunGrade(*options); });

    // Added directly and not through AddListCommand, because here LIST is a vector of several
    // lists.
    auto* merge = names->add_subcommand(
        "merge",
        "merge names lists with their evidence: the names of the other lists that the first lacks go at its end "
        "(in its line ends, every line it had kept), names both hold get the evidence of each; where the lists "
        "give two names for one hash, the stronger evidence stands first, a tie keeps the first list's, and the "
        "other stays as a rival; prints every rival pair the merge touched; merging again changes nothing");
    merge->add_option("LIST", options->lists, "with -o: the list, then the lists to merge into it; with --into: the "
                                              "lists to merge")
        ->required();
    // Neither this option nor --into is required for the parser, as it takes one of the two;
    // RunMerge enforces that.
    merge->add_option("-o", options->output, "write the merged list (and its evidence beside it) to OUT")
        ->type_name("OUT");
    merge->add_option("--into", options->into, "merge into this list, rewriting it and its evidence")
        ->type_name("LIST");
    AddFormatOption(*merge, options->format);
    merge->callback([options] { RunMerge(*options); });

    auto* drop = AddListCommand(
        *names, "drop",
        "take back the guesses of runs of guess, or of names: each name guessed loses that evidence, and leaves LIST "
        "when nothing else tells where it came from (a list, another run, a person, another entry's data); prints "
        "the names dropped",
        options);
    drop->add_option("--run", options->runs, "a run, as names runs lists them; \"last\" for the latest")
        ->type_name("ID");
    drop->add_option("--name", options->items, "a name (or its hash) whose guesses to take back, whatever their run")
        ->type_name("NAME|HASH");
    drop->callback([options] { RunDrop(*options); });

    auto* confirm = AddListCommand(
        *names, "confirm",
        "record that a person accepted each NAME|HASH of LIST, which makes it confirmed, as the explorer's Confirm "
        "Name does",
        options);
    confirm->add_option("NAME|HASH", options->items, "names or hashes (eight hexadecimal digits) of LIST")->required();
    confirm->callback([options] { RunConfirm(*options); });

    auto* runs = AddListCommand(*names, "runs", "the runs of guess whose names LIST holds: id, time, names, strategies",
                                options);
    runs->callback([options] { RunRuns(*options); });

    auto* show = AddListCommand(
        *names, "show",
        "each name of LIST, or the names of each NAME|HASH given, with its grade, whether it stands first for its "
        "hash, and one row per piece of its evidence: kind, time, source, detail",
        options);
    // Optional, unlike in confirm: without an item RunShow goes through the whole list.
    show->add_option("NAME|HASH", options->items, "names or hashes (eight hexadecimal digits) to show");
    show->callback([options] { RunShow(*options); });
}

}  // namespace xpac
