/*
 * Joins a names base with the grades and evidence of its lists, and answers questions about one
 * entry at a time. GradeNames builds the bundle, Take stores it, and the questions about an entry
 * all go through NameOf, which finds the name and the list that gives it. Confirm and DropGuess
 * write to files and leave the stored grades as they are, so their effect shows only after a newly
 * graded bundle is given to Take.
 */
#include "name_evidence.h"

#include <utility>

#include "xpac/hash_text.h"
#include "xpac/system_files.h"
#include "xpac/xpac_error.h"

GradedNames GradeNames(explorer::SharedNames base, std::vector<std::string> paths)
{
    // The arguments are moved into graded first and read from there, since the parameters are
    // empty afterwards. A null base leaves grades unset, and NameOf then finds no name for any
    // entry.
    GradedNames graded{std::move(base), std::move(paths), std::nullopt, {}};
    if (graded.base)
        graded.grades.emplace(brv::NameGrades::Tolerant(*graded.base, graded.paths, graded.warnings));
    return graded;
}

brv::AppendedNames AppendNamesGivenByPerson(const std::string& listPath, const std::vector<std::string>& names,
                                           const std::string& archivePath)
{
    // Only the check stands in the try block, so an error from the append with evidence goes to
    // the caller and does not lead to a second, plain append.
    try {
        brv::CheckEvidenceTarget(listPath);
    } catch (const brv::XpacError&) {
        return brv::AppendNames(listPath, names);
    }
    // One record serves the whole call: each name gets a copy with the same kind, time and source.
    brv::Evidence given;
    given.kind = brv::EvidenceKind::Accepted;
    given.time = brv::EvidenceNow();
    given.source = brv::FullPath(archivePath);
    std::vector<brv::NamedEvidence> named;
    named.reserve(names.size());
    for (const std::string& name : names)
        named.push_back({name, {given}});
    return brv::AppendNamesWithEvidence(listPath, named);
}

std::optional<NameEvidence::Named> NameEvidence::NameOf(const explorer::ArchiveModel& model, std::uint32_t entry) const
{
    // GradeNames sets grades only when base is not null, so this test also covers the use of base
    // below.
    if (!graded_.grades || entry >= model.Count() || model.At(entry).state != explorer::EntryState::Known)
        return std::nullopt;
    const std::uint32_t hash = model.At(entry).hash;
    const std::optional<std::string_view> name = graded_.base->FindName(hash);
    const std::optional<std::size_t> list = graded_.grades->ListOf(hash);
    // The name and its list come from two lookups, and both must succeed. The list's index is
    // checked against paths before it is used.
    if (!name || !list || *list >= graded_.paths.size())
        return std::nullopt;
    return Named{*name, graded_.paths[*list]};
}

bool NameEvidence::IsNamed(const explorer::ArchiveModel& model, std::uint32_t entry) const
{
    return NameOf(model, entry).has_value();
}

bool NameEvidence::IsGuessed(const explorer::ArchiveModel& model, std::uint32_t entry) const
{
    const std::optional<Named> named = NameOf(model, entry);
    if (!named)
        return false;
    // One guessed record is enough, whatever other evidence the name has. The mark in GradeCell
    // goes by the grade instead, so the two can differ.
    for (const brv::Evidence& evidence : graded_.grades->EvidenceOf(named->name))
        if (evidence.kind == brv::EvidenceKind::Guessed)
            return true;
    return false;
}

std::string NameEvidence::GradeCell(const explorer::ArchiveModel& model, std::uint32_t entry) const
{
    const std::optional<Named> named = NameOf(model, entry);
    if (!named)
        return {};
    const std::uint32_t hash = model.At(entry).hash;
    const brv::NameGrade grade = graded_.grades->GradeOfName(named->name);
    // A leading mark lines the guesses up at the column's edge, where they
    // stand out among the words while the list scrolls.
    std::string cell = grade == brv::NameGrade::Guessed ? "? " : "";
    cell += brv::GradeName(grade);
    // A guess with two rivals reads "? ", the grade's word, then ", 2 rivals"; a single rival
    // takes the singular, and none adds nothing.
    if (const std::size_t rivals = graded_.grades->RivalsOf(hash).size(); rivals > 0)
        cell += ", " + std::to_string(rivals) + (rivals == 1 ? " rival" : " rivals");
    return cell;
}

void NameEvidence::List(const explorer::ArchiveModel& model, std::uint32_t entry, brv::ListedEntry& listed) const
{
    const std::optional<Named> named = NameOf(model, entry);
    // The caller's grade and rivals stay as they were when no list names the entry.
    if (!named)
        return;
    listed.grade = brv::GradeName(graded_.grades->GradeOfName(named->name));
    listed.rivals = graded_.grades->RivalsOf(model.At(entry).hash);
}

std::string NameEvidence::Details(const explorer::ArchiveModel& model, std::uint32_t entry) const
{
    const std::optional<Named> named = NameOf(model, entry);
    // An index past the end gives an empty text; an entry in range that no list names still gets
    // its shown name and a sentence saying so.
    if (!named)
        return entry < model.Count() ? model.Name(entry) + "\r\n\r\nNo names list names this entry." : std::string();
    const std::uint32_t hash = model.At(entry).hash;
    std::string text = std::string(named->name) + "\r\nHash: " + brv::FormatHash(hash) +
                       "\r\nGrade: " + brv::GradeName(graded_.grades->GradeOfName(named->name)) + "\r\nList: " + named->list +
                       "\r\n\r\nEvidence:\r\n";
    const std::vector<brv::Evidence> evidence = graded_.grades->EvidenceOf(named->name);
    if (evidence.empty())
        text += "  none: the name came in with its list\r\n";
    for (const brv::Evidence& item : evidence) {
        text += std::string("  ") + brv::EvidenceKindName(item.kind) + "  " + brv::FormatEvidenceTime(item.time);
        if (!item.source.empty())
            text += "  " + item.source;
        if (const std::string detail = brv::FormatEvidenceDetail(item); !detail.empty())
            text += "  " + detail;
        text += "\r\n";
    }
    // Each rival is graded by its own name, so its grade may differ from that of the name that
    // won.
    const std::vector<std::string_view> rivals = graded_.grades->RivalsOf(hash);
    text += "\r\nRivals (other names of this hash in the lists; the first line wins):\r\n";
    if (rivals.empty())
        text += "  none\r\n";
    for (const std::string_view rival : rivals)
        text += "  " + std::string(rival) + "  (" + brv::GradeName(graded_.grades->GradeOfName(rival)) + ")\r\n";
    return text;
}

std::optional<std::string> NameEvidence::Confirm(const explorer::ArchiveModel& model, std::uint32_t entry) const
{
    const std::optional<Named> named = NameOf(model, entry);
    if (!named)
        return std::nullopt;
    const std::string name(named->name);
    // Zero means nothing new was recorded. That still returns a line for the status bar; only an
    // entry without a name returns nothing.
    if (brv::ConfirmNames(named->list, {name}) == 0)
        return name + " was confirmed already";
    return name + " confirmed in " + brv::EvidencePath(named->list);
}

std::optional<std::string> NameEvidence::DropGuess(const explorer::ArchiveModel& model, std::uint32_t entry) const
{
    // IsGuessed is true only when NameOf found a name, so the same lookup can be dereferenced
    // below without a test.
    if (!IsGuessed(model, entry))
        return std::nullopt;
    const Named named = *NameOf(model, entry);
    const std::string name(named.name);
    const brv::DropSummary dropped = brv::DropGuessedNames(named.list, {name});
    // Empty when no name was removed from the list, so the message has to say that only the guess
    // went.
    if (dropped.dropped.empty())
        return "The guess of " + name + " dropped; the name stays, as something else brought it in";
    return "The guess of " + name + " dropped, and the name with it from " + named.list;
}
