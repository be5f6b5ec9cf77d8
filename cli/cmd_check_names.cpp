#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "brv_hash.h"
#include "commands.h"
#include "table_writer.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"

namespace xpac {

namespace {

struct CheckNamesOptions {
    std::vector<std::string> namesPaths;
    OutputFormat format = OutputFormat::Text;
};

// The checks in the order the summary gives them.
enum class Check { Repeated, CaseTwin, Collision, Spaces, Unsafe, Disagree };
constexpr const char* kCheckNames[] = {"repeated", "case-twin", "collision", "spaces", "unsafe", "disagree"};
// Lists only disagree when there are several.
constexpr std::size_t kSingleListChecks = 5;

struct Finding {
    Check check;
    std::size_t line;  // from 0
    std::size_t other;  // the earlier line it clashes with; npos for none
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct NamedLine {
    std::uint32_t hash;
    std::uint32_t line;
};

// Lines of one hash, grouped by the name as the hash sees it (ASCII case
// folded) and then by the exact bytes, in file order within each.
void CheckSharedHash(const brv::NameList& lines, std::vector<NamedLine>& group, std::vector<Finding>& findings)
{
    std::vector<std::tuple<std::string, std::string_view, std::uint32_t>> keyed;
    for (const NamedLine& named : group)
        keyed.emplace_back(brv::FoldCase(lines[named.line]), lines[named.line], named.line);
    std::sort(keyed.begin(), keyed.end());
    // The line the base resolves the hash to.
    const std::size_t winner = group.front().line;
    for (std::size_t run = 0; run < keyed.size();) {
        std::size_t runEnd = run;
        std::uint32_t runFirst = std::get<2>(keyed[run]);
        while (runEnd < keyed.size() && std::get<0>(keyed[runEnd]) == std::get<0>(keyed[run]))
            runFirst = std::min(runFirst, std::get<2>(keyed[runEnd++]));
        if (runFirst != winner)
            findings.push_back({Check::Collision, runFirst, winner});
        // The first of identical lines sorts first among them.
        std::size_t firstIdentical = run;
        for (std::size_t i = run; i < runEnd; ++i) {
            const std::uint32_t line = std::get<2>(keyed[i]);
            if (std::get<1>(keyed[i]) != std::get<1>(keyed[firstIdentical]))
                firstIdentical = i;
            if (i != firstIdentical)
                findings.push_back({Check::Repeated, line, std::get<2>(keyed[firstIdentical])});
            else if (line != runFirst)
                findings.push_back({Check::CaseTwin, line, runFirst});
        }
        run = runEnd;
    }
}

bool HasOuterBlank(std::string_view name)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return blank(name.front()) || blank(name.back());
}

// The checks within one list: lines first to last.
void CheckLines(const brv::NameList& lines, std::size_t first, std::size_t last, std::vector<Finding>& findings)
{
    std::vector<NamedLine> named;
    for (std::size_t line = first; line < last; ++line) {
        const std::string_view name = lines[line];
        if (name.empty())
            continue;  // an empty line names nothing
        const std::uint32_t hash = brv_hash(name.data());
        named.push_back({hash, static_cast<std::uint32_t>(line)});
        if (HasOuterBlank(name))
            findings.push_back({Check::Spaces, line, kNone});
        if (!brv::IsWritableName(std::string(name), hash))
            findings.push_back({Check::Unsafe, line, kNone});
    }
    std::sort(named.begin(), named.end(),
              [](const NamedLine& a, const NamedLine& b) { return std::tie(a.hash, a.line) < std::tie(b.hash, b.line); });
    for (std::size_t start = 0; start < named.size();) {
        std::size_t end = start + 1;
        while (end < named.size() && named[end].hash == named[start].hash)
            ++end;
        if (end - start > 1) {
            std::vector<NamedLine> group(named.begin() + static_cast<std::ptrdiff_t>(start),
                                         named.begin() + static_cast<std::ptrdiff_t>(end));
            CheckSharedHash(lines, group, findings);
        }
        start = end;
    }
}

// Each hash that a later list names otherwise than the list that wins it:
// the first line of the hash in each list against the winning line. Names
// that differ only in ASCII case disagree too: they unpack to other paths.
void CheckDisagreements(const brv::NameList& lines, std::vector<Finding>& findings)
{
    // Hash -> the line that names it, the first list's first.
    std::unordered_map<std::uint32_t, std::uint32_t> winners;
    for (std::size_t list = 0; list < lines.ListCount(); ++list) {
        std::unordered_set<std::uint32_t> seen;
        for (std::size_t line = lines.FirstLineOf(list); line < lines.FirstLineOf(list + 1); ++line) {
            const std::string_view name = lines[line];
            if (name.empty())
                continue;
            const std::uint32_t hash = brv_hash(name.data());
            if (!seen.insert(hash).second)
                continue;  // within one list, the first line speaks for it
            const auto [winner, added] = winners.try_emplace(hash, static_cast<std::uint32_t>(line));
            if (!added && lines[winner->second] != name)
                findings.push_back({Check::Disagree, line, winner->second});
        }
    }
}

std::vector<Finding> CheckLists(const brv::NameList& lines)
{
    std::vector<Finding> findings;
    for (std::size_t list = 0; list < lines.ListCount(); ++list)
        CheckLines(lines, lines.FirstLineOf(list), lines.FirstLineOf(list + 1), findings);
    if (lines.ListCount() > 1)
        CheckDisagreements(lines, findings);
    std::sort(findings.begin(), findings.end(),
              [](const Finding& a, const Finding& b) { return std::tie(a.line, a.check) < std::tie(b.line, b.check); });
    return findings;
}

// With several lists each line is told by its list and its line there.
void WriteLayeredFindings(TableWriter& table, const brv::NameList& lines, const std::vector<Finding>& findings,
                          const std::vector<std::string>& paths)
{
    table.BeginTable("findings", {"check", "list", "line", "name", "hash", "first_list", "first_line", "first_name"});
    const auto lineInList = [&](std::size_t line) { return line - lines.FirstLineOf(lines.ListOf(line)) + 1; };
    for (const Finding& finding : findings) {
        const std::string_view name = lines[finding.line];
        const bool paired = finding.other != kNone;
        table.Row({kCheckNames[static_cast<std::size_t>(finding.check)], paths[lines.ListOf(finding.line)],
                   lineInList(finding.line), name, brv::FormatHash(brv_hash(name.data())),
                   paired ? Cell(paths[lines.ListOf(finding.other)]) : Cell(),
                   paired ? Cell(lineInList(finding.other)) : Cell(), paired ? Cell(lines[finding.other]) : Cell()});
    }
    table.Finish();
}

// A list ends at its first zero byte; a health check says where, since the
// lines after it are lost to every command.
void WarnOfZeroBytes(const brv::NameList& lines, const std::vector<std::string>& namesPaths)
{
    for (std::size_t list = 0; list < lines.ListCount(); ++list)
        if (const auto line = lines.ZeroByteLine(list))
            std::cerr << "xpac: " + (namesPaths.empty() ? brv::DefaultNamesListPath() : namesPaths[list]) +
                             ": line " + std::to_string(*line + 1) +
                             " holds a zero byte; the list ends there, the rest of it is not read\n"
                      << std::flush;
}

void Run(const CheckNamesOptions& options)
{
    brv::NameBase base;
    LoadBase(base, options.namesPaths);
    const brv::NameList& lines = base.Lines();
    WarnOfZeroBytes(lines, options.namesPaths);
    const std::vector<Finding> findings = CheckLists(lines);
    const bool layered = lines.ListCount() > 1;

    TableWriter table(std::cout, options.format, true);
    table.BeginTable("summary", {"check", "count"});
    table.Row({"records", base.RecordCount()});
    for (std::size_t check = 0; check < (layered ? std::size(kCheckNames) : kSingleListChecks); ++check)
        table.Row({kCheckNames[check], static_cast<std::size_t>(std::count_if(
                                           findings.begin(), findings.end(),
                                           [&](const Finding& f) { return static_cast<std::size_t>(f.check) == check; }))});
    // Lists with evidence beside them: their lines per grade, strongest first.
    if (const brv::NameGrades grades = LoadGrades(base, options.namesPaths); grades.HasEvidence()) {
        const auto perGrade = grades.LinesPerGrade();
        for (std::size_t grade = brv::kNameGrades; grade-- > 0;)
            table.Row({brv::GradeName(static_cast<brv::NameGrade>(grade)), perGrade[grade]});
    }
    if (layered)
        return WriteLayeredFindings(table, lines, findings, options.namesPaths);
    // Lines count from 1 here, as editors count them.
    table.BeginTable("findings", {"check", "line", "name", "hash", "first_line", "first_name"});
    for (const Finding& finding : findings) {
        const std::string_view name = lines[finding.line];
        const bool paired = finding.other != kNone;
        table.Row({kCheckNames[static_cast<std::size_t>(finding.check)], finding.line + 1, name,
                   brv::FormatHash(brv_hash(name.data())), paired ? Cell(finding.other + 1) : Cell(),
                   paired ? Cell(lines[finding.other]) : Cell()});
    }
    table.Finish();
}

}  // namespace

void AddCheckNamesCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "check-names",
        "report the health of a names list: records, repeated lines, lines that differ only in ASCII case, "
        "different names with one hash, names with leading or trailing blanks, names unpacking would refuse as "
        "unsafe; with several --names lists, each within its own list, and each hash a later list names otherwise "
        "(disagree), with the list and line of each; lines count from 1; exits 0 whatever it finds");
    auto options = std::make_shared<CheckNamesOptions>();
    AddNamesOption(*command, options->namesPaths);
    AddFormatOption(*command, options->format);
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
