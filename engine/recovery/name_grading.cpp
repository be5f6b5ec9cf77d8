// Grading a names list against archives: their tables tell which hashes
// they hold, and the references scan that the recovery reads names with
// tells which names their data spells. The evidence of the archives checked
// is made anew; what other archives gave stays.

#include "xpac/name_grading.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <tuple>

#include "names/entry_name.h"
#include "names/evidence_store.h"
#include "platform/file.h"
#include "recovery/recovery.h"
#include "xpac/guess_archives.h"

namespace brv {

namespace {

using evidence::ListFile;
using evidence::ListNames;
using evidence::NameTable;
using evidence::Record;

// The hashes the archive holds, sorted.
std::vector<std::uint32_t> HashesOf(const std::string& archive)
{
    std::vector<std::uint32_t> hashes;
    for (const XpacEntry& entry : ReadGuessedTable(archive).entries)
        hashes.push_back(entry.nameHash);
    // AddFound looks hashes up by binary search and needs this order.
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

unsigned ThreadsOf(const GradeOptions& options)
{
    // Zero means as many threads as the hardware reports, and at least one, since
    // hardware_concurrency may return 0.
    return options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
}

// What an archive checked now says of a name, one line of evidence each.
struct NewFact {
    // The name's index among the list's own names, by which the facts are sorted.
    std::uint32_t name;
    std::string line;
    EvidenceKind kind;
    // A view into ListGrading's escaped_, so those strings must stay in place as long as the facts
    // are used.
    std::string_view source;  // escaped, as the line writes it
};

// Grades one list and writes its evidence anew. The constructor reads the table of each archive,
// so one that can't be read throws before Run begins. Run first gathers the old and new facts
// sorted by name, because Summarize and Write walk them side by side with the names and never look
// back.
class ListGrading {
public:
    // names_ is built from own_, so own_ has to be declared before it. The one time in now_ dates
    // all the facts made by this run.
    ListGrading(const std::string& listPath, const std::vector<std::string>& archives)
        : own_(listPath, true), names_(own_, {}), now_(EvidenceNow())
    {
        // The vectors run in parallel: index a means the same archive in each, and a referrer's
        // archive number is used as that index too.
        for (const std::string& archive : archives) {
            fullPaths_.push_back(platform::FullPath(archive));
            escaped_.push_back(evidence::EscapeField(fullPaths_.back()));
            hashes_.push_back(HashesOf(archive));
        }
        archives_ = archives;
    }

    GradeSummary Run(const GradeOptions& options)
    {
        KeepOtherEvidence();
        AddFound();
        AddReferences(options);
        // Stable, so that a name's lines keep the order in which they were added: those found in
        // the tables, archive by archive, then the references.
        std::stable_sort(new_.begin(), new_.end(), [](const NewFact& a, const NewFact& b) { return a.name < b.name; });
        GradeSummary summary = Summarize();
        // Comes last, so that an exception in a step before it leaves the evidence file
        // unreplaced.
        Write();
        return summary;
    }

private:
    bool IsChecked(const Record& record) const
    {
        // Only Found and Referenced records can be made anew from an archive's table and data. A
        // Guessed or Accepted record stays even when its source is an archive checked now. Sources
        // are compared in escaped form, as records hold them.
        return (record.kind == EvidenceKind::Found || record.kind == EvidenceKind::Referenced) &&
               std::find(escaped_.begin(), escaped_.end(), record.source) != escaped_.end();
    }

    // The list's evidence but what the archives checked now said before.
    void KeepOtherEvidence()
    {
        for (const Record& record : own_.evidence.Records()) {
            const std::uint32_t name = names_.OwnNameOf(record);
            // A record that belongs to none of the list's own names goes into neither vector, and
            // so is not written back.
            if (name == NameTable::kNone)
                continue;
            // before_ takes each matched record and kept_ just those that stay, which lets
            // Summarize compare the two grades. Both point into own_'s records, which must not
            // change until Write is done.
            before_.emplace_back(name, &record);
            if (!IsChecked(record))
                kept_.emplace_back(name, &record);
        }
        std::stable_sort(before_.begin(), before_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::stable_sort(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    void AddFound()
    {
        for (std::uint32_t name = 0; name < names_.ownNames; ++name) {
            const std::uint32_t hash = names_.table[name].hash;
            // Matched by hash alone and once per archive: a name whose hash is in two archives
            // gets two facts, and two names that share a hash each get their own.
            for (std::size_t a = 0; a < hashes_.size(); ++a)
                if (std::binary_search(hashes_[a].begin(), hashes_[a].end(), hash)) {
                    Evidence found;
                    found.kind = EvidenceKind::Found;
                    found.time = now_;
                    found.source = fullPaths_[a];
                    new_.push_back({name, evidence::RecordLine(hash, names_.Text(name), found), found.kind, escaped_[a]});
                }
        }
    }

    // Each name read in another entry's data, once per archive.
    void AddReferences(const GradeOptions& options)
    {
        std::vector<std::string_view> known;
        for (std::uint32_t name = 0; name < names_.ownNames; ++name)
            known.push_back(names_.Text(name));
        // Where several of the list's names share a hash, the scan is told the first one; a hash
        // that the list doesn't have gives no name.
        const NameLookup nameOf = [this](std::uint32_t hash) -> std::optional<std::string_view> {
            const std::uint32_t name = names_.table.First(hash);
            return name == NameTable::kNone ? std::nullopt : std::optional(names_.Text(name));
        };
        std::vector<ReadName> read = ReadNamesInData(known, archives_, nameOf, options);
        // The hits arrive emitter by emitter. Sorted this way, the first hit for a name in an
        // archive is the one with the lowest referring entry, whichever emitter held it.
        std::sort(read.begin(), read.end(), [](const ReadName& a, const ReadName& b) {
            return std::tie(a.referrer.archive, a.hash, a.referrer.entry, a.name) <
                   std::tie(b.referrer.archive, b.hash, b.referrer.entry, b.name);
        });
        std::vector<std::pair<std::size_t, std::uint32_t>> done;
        for (const ReadName& hit : read) {
            // Looked up by text as well as hash, since names that share a hash are separate names
            // here.
            const std::uint32_t name = names_.table.Find(hit.hash, hit.name, names_.lists);
            if (name == NameTable::kNone)
                continue;
            // If referring entries 3 and 8 of one archive both spell a name, the fact from entry 3
            // is kept and the other skipped.
            if (std::find(done.begin(), done.end(), std::pair{hit.referrer.archive, name}) != done.end())
                continue;
            done.emplace_back(hit.referrer.archive, name);
            Evidence referenced;
            referenced.kind = EvidenceKind::Referenced;
            referenced.time = now_;
            referenced.source = fullPaths_[hit.referrer.archive];
            referenced.entry = hit.referrer.entry;
            new_.push_back({name, evidence::RecordLine(hit.hash, names_.Text(name), referenced), referenced.kind,
                             escaped_[hit.referrer.archive]});
        }
    }

    // Adds one name's run of pairs to the tally and leaves at on the pair after it. The pairs must
    // be sorted by name and the caller must go up through the names without a gap, because a pair
    // of a skipped name would hold at in place.
    template <class Pairs>
    static void TallyIn(const Pairs& pairs, std::size_t& at, std::uint32_t name, evidence::GradeTally& tally)
    {
        for (; at < pairs.size() && pairs[at].first == name; ++at)
            tally.Add(*pairs[at].second);
    }

    // Grades each name twice, from the evidence it had and from what stays plus what is new, and
    // counts the grades that moved. Needs the vectors sorted by name, and fills grades_ before the
    // counts by line and the rivals read it.
    GradeSummary Summarize()
    {
        GradeSummary summary;
        grades_.assign(names_.ownNames, NameGrade::Listed);
        std::size_t before = 0;
        std::size_t kept = 0;
        std::size_t added = 0;
        for (std::uint32_t name = 0; name < names_.ownNames; ++name) {
            while (before < before_.size() && before_[before].first < name)
                ++before;
            evidence::GradeTally was;
            TallyIn(before_, before, name, was);
            const NameGrade old = was.Grade();
            evidence::GradeTally now;
            TallyIn(kept_, kept, name, now);
            for (; added < new_.size() && new_[added].name == name; ++added)
                now.Add(new_[added].kind, new_[added].source);
            const NameGrade grade = now.Grade();
            grades_[name] = grade;
            // Relies on NameGrade's values being ordered from the weakest grade to the strongest.
            summary.raised += grade > old ? 1 : 0;
            summary.lowered += grade < old ? 1 : 0;
        }
        // Counts lines, not names: two lines that map to one name both add to its grade, and a
        // line without a name adds nothing.
        for (std::size_t line = 0; line < own_.Lines(); ++line)
            if (const std::uint32_t name = names_.nameOfLine[line]; name != NameTable::kNone)
                ++summary.lines[static_cast<std::size_t>(grades_[name])];
        for (std::uint32_t name = 0; name < names_.ownNames; ++name) {
            const std::uint32_t hash = names_.table[name].hash;
            // Only the first name of a hash starts a row of rivals. Names A, B and C of one hash
            // give the pairs A-B and A-C, with no pair repeated the other way round and none for
            // B-C.
            if (names_.table.First(hash) != name)
                continue;
            for (std::uint32_t other = names_.table[name].next; other != NameTable::kNone; other = names_.table[other].next)
                summary.rivals.push_back({hash, std::string(names_.Text(name)), grades_[name],
                                          std::string(names_.Text(other)), grades_[other], false});
        }
        return summary;
    }

    // Name by name in list order: what stays, then what the archives said now.
    void Write()
    {
        // The whole text is built in memory, header line first, and handed over in a single call.
        std::string text(evidence::kEvidenceHeader);
        text += '\n';
        std::size_t kept = 0;
        std::size_t added = 0;
        for (std::uint32_t name = 0; name < names_.ownNames; ++name) {
            // A kept record is copied from its own line rather than written out again from its
            // fields.
            for (; kept < kept_.size() && kept_[kept].first == name; ++kept)
                text.append(kept_[kept].second->line).append("\n");
            for (; added < new_.size() && new_[added].name == name; ++added)
                text += new_[added].line + '\n';
        }
        evidence::ReplaceFile(EvidencePath(own_.path), text);
    }

    ListFile own_;
    ListNames names_;
    const std::int64_t now_;
    std::vector<std::string> archives_;
    std::vector<std::string> fullPaths_;
    std::vector<std::string> escaped_;
    std::vector<std::vector<std::uint32_t>> hashes_;
    std::vector<std::pair<std::uint32_t, const Record*>> before_;
    std::vector<std::pair<std::uint32_t, const Record*>> kept_;
    std::vector<NewFact> new_;
    // One grade for each of the list's own names, by the name's index.
    std::vector<NameGrade> grades_;
};

}  // namespace

GradeSummary GradeNameList(const std::string& listPath, const std::vector<std::string>& archives,
                           const GradeOptions& options)
{
    return ListGrading(listPath, archives).Run(options);
}

// Makes targets of the names' hashes, has the references scan search the archives' data for them,
// and joins what the emitters gathered into one list. The order of that list follows the emitters,
// so a caller that needs a fixed order has to sort it.
std::vector<ReadName> ReadNamesInData(const std::vector<std::string_view>& knownNames,
                                      const std::vector<std::string>& archives, const NameLookup& nameOf,
                                      const GradeOptions& options)
{
    // Without archives or names there can be no hit, so no scan is started.
    if (archives.empty() || knownNames.empty())
        return {};
    std::vector<std::uint32_t> hashes;
    hashes.reserve(knownNames.size());
    for (const std::string_view name : knownNames)
        hashes.push_back(PieceOf(name).hash);
    const TargetSet targets(std::move(hashes));
    RecoveryOptions recoveryOptions;
    recoveryOptions.progress = options.progress;
    recoveryOptions.stop = options.stop;
    recovery::Progress progress(recoveryOptions);
    std::vector<recovery::Emitter> emitters(ThreadsOf(options), recovery::Emitter(targets));
    std::vector<recovery::TargetType> types;
    recovery::ScanReferences({archives, nameOf}, knownNames, emitters, types, progress, 1000);
    progress.Finish();
    std::vector<ReadName> read;
    // A hit is kept if it has a referrer, if that referrer is not the very entry the name belongs
    // to, and if its tier counts as read as written. Texts are moved out of the hits, which are
    // not used again.
    for (recovery::Emitter& emitter : emitters)
        for (recovery::RawHit& hit : emitter.Hits())
            if (hit.referrer && hit.referrer->entry != hit.hash && recovery::ReadsAsWritten(hit.tier))
                read.push_back({hit.hash, std::move(hit.name), *hit.referrer});
    return read;
}

// The id and time are taken once, so the guesses of a run carry the same ones.
GuessRunInfo::GuessRunInfo(const std::vector<std::string>& archives) : id_(NewRunId()), time_(EvidenceNow())
{
    for (const std::string& archive : archives)
        archives_.push_back(platform::FullPath(archive));
    // ArchiveOf needs no table to answer for a single archive, and has nothing to find when there
    // is none.
    if (archives.size() < 2)
        return;
    for (std::size_t a = 0; a < archives.size(); ++a)
        for (const std::uint32_t hash : HashesOf(archives[a]))
            holders_.emplace_back(hash, static_cast<std::uint32_t>(a));
    // Stable, so that archives holding the same hash stay in the order given. For a hash in
    // archives 0 and 2, the search in ArchiveOf lands on archive 0.
    std::stable_sort(holders_.begin(), holders_.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
}

std::string GuessRunInfo::ArchiveOf(std::uint32_t hash) const
{
    // A lone archive is the answer without a check that it holds the hash.
    if (archives_.size() == 1)
        return archives_.front();
    const auto it = std::lower_bound(holders_.begin(), holders_.end(), hash,
                                     [](const auto& holder, std::uint32_t h) { return holder.first < h; });
    // With several archives, a hash that none of them holds gives an empty string.
    return it != holders_.end() && it->first == hash ? archives_[it->second] : std::string();
}

namespace {

std::uint32_t Millionths(double precision)
{
    // Rounded down so that a precision is never overstated: 0.9999999 gives 999999, not 1000000.
    // The clamp keeps values below 0 or above 1 within what the cast can take.
    return static_cast<std::uint32_t>(std::clamp(std::floor(precision * 1e6), 0.0, 1e6));
}

}  // namespace

Evidence GuessRunInfo::Guessed(const RecoveredName& name) const
{
    Evidence guessed;
    guessed.kind = EvidenceKind::Guessed;
    guessed.time = time_;
    guessed.run = id_;
    guessed.strategy = StrategyName(name.strategy);
    guessed.tier = static_cast<unsigned>(name.tier);
    guessed.precision = Millionths(name.precision);
    // The archive number is checked before it is used as an index. Without a usable referrer, the
    // source is the archive that holds the name's hash, and no entry is set.
    if (name.referrer && name.referrer->archive < archives_.size()) {
        guessed.source = archives_[name.referrer->archive];
        guessed.entry = name.referrer->entry;
    } else {
        guessed.source = ArchiveOf(name.hash);
    }
    return guessed;
}

// Works from a bare hash, so tier and entry are left at their defaults and the source comes from
// ArchiveOf.
Evidence GuessRunInfo::PatternGuessed(std::uint32_t hash, double precision) const
{
    Evidence guessed;
    guessed.kind = EvidenceKind::Guessed;
    guessed.time = time_;
    guessed.run = id_;
    guessed.strategy = StrategyName(RecoveryStrategy::Pattern);
    guessed.precision = Millionths(precision);
    guessed.source = ArchiveOf(hash);
    return guessed;
}

Evidence GuessRunInfo::Accepted(std::uint32_t hash) const
{
    Evidence accepted;
    accepted.kind = EvidenceKind::Accepted;
    // The moment of this call, not the run's time_, as a name may be accepted well after the run
    // began; the run's id still ties the two together.
    accepted.time = EvidenceNow();
    accepted.run = id_;
    accepted.source = ArchiveOf(hash);
    return accepted;
}

std::vector<NamedEvidence> NamesWithEvidence(const RecoveryResult& result, const std::vector<std::size_t>& rows,
                                             const GuessRunInfo& run, bool pickedByPerson)
{
    std::vector<NamedEvidence> names;
    for (const std::size_t row : rows) {
        // A row past the end is passed over without an error, so fewer names than rows may come
        // back.
        if (row >= result.names.size())
            continue;
        const RecoveredName& name = result.names[row];
        // The guess comes first in a name's evidence, and a person's acceptance follows it.
        names.push_back({name.name, {run.Guessed(name)}});
        if (pickedByPerson)
            names.back().evidence.push_back(run.Accepted(name.hash));
    }
    return names;
}

std::vector<NamedEvidence> AcceptedNamesWithEvidence(const RecoveryResult& result, const GuessRunInfo& run)
{
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < result.names.size(); ++row)
        if (result.names[row].accepted)
            rows.push_back(row);
    // Names accepted by the recovery itself get their guess as evidence but no Accepted record,
    // which marks a person's pick.
    return NamesWithEvidence(result, rows, run, false);
}

double PatternPrecision(double expectedFalse, std::size_t names)
{
    // 10 names with 0.5 false ones expected give 1 - 0.05 = 0.95. More false ones expected than
    // there are names gives 0 rather than a negative value, and no names give 0 without a
    // division.
    return names == 0 ? 0 : std::max(0.0, 1 - expectedFalse / static_cast<double>(names));
}

}  // namespace brv
