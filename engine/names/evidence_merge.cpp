// Merging names lists with their evidence, and taking a run's guesses back.
// The list a merge goes into keeps every line it had, byte for byte, and
// gains the names it lacks at its end; the only other change is a stronger
// name of a hash moved before the one that stood first. Where the lists
// share a name, its evidence is the union of theirs, each piece once (the
// latest time kept), so a second merge of the same lists changes nothing.

#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "names/entry_name.h"
#include "names/evidence_store.h"
#include "platform/file.h"
#include "xpac/parallel.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

using evidence::ListFile;
using evidence::ListNames;
using evidence::NameTable;
using evidence::Record;

constexpr std::uint32_t kNone = NameTable::kNone;

// One piece of evidence of one name, and the list that gave it (0 for the
// list itself).
struct Fact {
    std::uint32_t name;
    std::uint32_t list;
    const Record* record;
};

bool ByName(const Fact& a, const Fact& b) { return a.name < b.name; }

// A list that gives a name.
struct Contribution {
    std::uint32_t name;
    std::uint32_t list;
};

// The items sorted by name, those of one name in the order given: a counting
// sort, in time that follows the items, not their logarithm.
template <class Item>
std::vector<Item> GroupedByName(const std::vector<Item>& items, std::size_t names, std::vector<std::uint32_t>& from)
{
    from.assign(names + 1, 0);
    for (const Item& item : items)
        ++from[item.name + 1];
    for (std::size_t name = 0; name < names; ++name)
        from[name + 1] += from[name];
    std::vector<Item> grouped(items.size());
    std::vector<std::uint32_t> next(from.begin(), from.end() - 1);
    for (const Item& item : items)
        grouped[next[item.name]++] = item;
    return grouped;
}

std::pair<std::vector<Fact>::const_iterator, std::vector<Fact>::const_iterator> FactsOf(const std::vector<Fact>& facts,
                                                                                      std::uint32_t name)
{
    return std::equal_range(facts.begin(), facts.end(), Fact{name, 0, nullptr}, ByName);
}

NameGrade GradeOfName(const std::vector<Fact>& facts, std::uint32_t name)
{
    evidence::GradeTally tally;
    const auto [first, last] = FactsOf(facts, name);
    for (auto it = first; it != last; ++it)
        tally.Add(*it->record);
    return tally.Grade();
}

class ListMerge {
public:
    ListMerge(const std::string& listPath, const std::vector<std::string>& otherPaths)
        : others_(LoadLists(listPath, otherPaths)), own_(TakeOwn(others_)), names_(*own_, others_),
          anyEvidence_(std::any_of(names_.lists.begin(), names_.lists.end(),
                                   [](const ListFile* list) { return !list->evidence.Empty(); }))
    {
    }

    MergeSummary Run(const std::string& outputPath)
    {
        AddOtherNames();
        CollectFacts();
        MarkListsOfOrigin();
        KeepEachFactOnce();
        MoveStrongerFirst();
        MergeSummary summary;
        summary.added = names_.table.Count() - names_.ownNames;
        for (std::uint32_t name = 0; name < names_.ownNames; ++name)
            summary.joined += grew_[name] ? 1 : 0;
        summary.rivals = std::move(rivals_);
        Write(outputPath);
        return summary;
    }

private:
    // The list and the others, each read and split on a thread of its own:
    // reading and splitting a list is work of one core. A failure is told
    // as a read one after the other would tell it, the list's own first.
    static std::vector<std::unique_ptr<ListFile>> LoadLists(const std::string& listPath,
                                                          const std::vector<std::string>& otherPaths)
    {
        std::vector<std::string> paths{listPath};
        paths.insert(paths.end(), otherPaths.begin(), otherPaths.end());
        std::vector<std::unique_ptr<ListFile>> lists(paths.size());
        std::vector<std::exception_ptr> failures(paths.size());
        RunOnEachThread(static_cast<unsigned>(paths.size()), [&](unsigned list) {
            try {
                lists[list] = std::make_unique<ListFile>(paths[list], list == 0);
            } catch (...) {
                failures[list] = std::current_exception();
            }
        });
        for (const std::exception_ptr& failure : failures)
            if (failure)
                std::rethrow_exception(failure);
        return lists;
    }

    // The list's own file out of those read, which leaves the others.
    static std::unique_ptr<ListFile> TakeOwn(std::vector<std::unique_ptr<ListFile>>& lists)
    {
        std::unique_ptr<ListFile> own = std::move(lists.front());
        lists.erase(lists.begin());
        return own;
    }

    void AddOtherNames()
    {
        constexpr std::size_t kAhead = 16;
        for (std::uint32_t list = 1; list < names_.lists.size(); ++list) {
            const ListFile& other = *names_.lists[list];
            for (std::size_t line = 0; line < other.Lines(); ++line) {
                if (line + kAhead < other.Lines())
                    names_.table.Prefetch(other.hashes[line + kAhead]);
                if (other.Line(line).empty())
                    continue;
                const std::uint32_t hash = other.hashes[line];
                const NameTable::Placed placed =
                    names_.table.FindOrAdd(hash, list, static_cast<std::uint32_t>(line), names_.lists);
                // Which list gave which name matters only to evidence.
                if (anyEvidence_)
                    contributions_.push_back({placed.name, list});
                if (placed.shared)
                    touched_.push_back(hash);
            }
        }
        std::sort(touched_.begin(), touched_.end());
        touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
    }

    // Whether list gives name: the list itself its own names, each other
    // list the names of its lines.
    bool Gives(std::uint32_t name, std::uint32_t list) const
    {
        if (list == 0)
            return name < names_.ownNames;
        const auto first = givers_.begin() + givenFrom_[name];
        const auto last = givers_.begin() + givenFrom_[name + 1];
        return std::any_of(first, last, [&](const Contribution& given) { return given.list == list; });
    }

    // The evidence of each list for the names it gives, read in file order
    // with the table's slots fetched ahead.
    void CollectFacts()
    {
        constexpr std::size_t kAhead = 16;
        if (!anyEvidence_)
            return;
        givers_ = GroupedByName(contributions_, names_.table.Count(), givenFrom_);
        contributions_ = {};
        std::vector<Fact> facts;
        for (std::uint32_t list = 0; list < names_.lists.size(); ++list) {
            const std::vector<Record>& records = names_.lists[list]->evidence.Records();
            for (std::size_t i = 0; i < records.size(); ++i) {
                if (i + kAhead < records.size())
                    names_.table.Prefetch(records[i + kAhead].hash);
                const std::uint32_t name = names_.table.Find(records[i].hash, records[i].name, names_.lists);
                if (name != kNone && Gives(name, list))
                    facts.push_back({name, list, &records[i]});
            }
        }
        std::vector<std::uint32_t> factsFrom;
        facts_ = GroupedByName(facts, names_.table.Count(), factsFrom);
    }

    // Where a list gave a name with no evidence of where it came from and
    // another gave it some, the first is recorded as a list it came in
    // with: taking back the other's guesses must not take the name away.
    void MarkListsOfOrigin()
    {
        std::vector<Fact> marks;
        std::vector<std::uint32_t> lists;
        for (std::size_t first = 0; first < facts_.size();) {
            const std::uint32_t name = facts_[first].name;
            std::size_t last = first;
            bool origin = false;
            for (; last < facts_.size() && facts_[last].name == name; ++last)
                origin = origin || IsOrigin(facts_[last].record->kind);
            const auto group = facts_.begin() + static_cast<std::ptrdiff_t>(first);
            const auto groupEnd = facts_.begin() + static_cast<std::ptrdiff_t>(last);
            first = last;
            if (!origin)
                continue;
            lists.clear();
            if (name < names_.ownNames)
                lists.push_back(0);
            for (std::uint32_t given = givenFrom_[name]; given < givenFrom_[name + 1]; ++given)
                if (std::find(lists.begin(), lists.end(), givers_[given].list) == lists.end())
                    lists.push_back(givers_[given].list);
            for (const std::uint32_t list : lists) {
                if (std::any_of(group, groupEnd,
                                [&](const Fact& fact) { return fact.list == list && IsOrigin(fact.record->kind); }))
                    continue;
                Evidence listed;
                listed.source = platform::FullPath(names_.lists[list]->path);
                marks.push_back({name, list, &arena_.Make(names_.table[name].hash, names_.Text(name), listed)});
            }
        }
        if (marks.empty())
            return;
        std::vector<Fact> merged;
        merged.reserve(facts_.size() + marks.size());
        std::merge(facts_.begin(), facts_.end(), marks.begin(), marks.end(), std::back_inserter(merged), ByName);
        facts_ = std::move(merged);
    }

    // Each piece of evidence once per name: of the same fact recorded twice,
    // the later one stands where the first stood.
    void KeepEachFactOnce()
    {
        grew_.assign(names_.table.Count(), false);
        std::size_t kept = 0;
        for (std::size_t first = 0; first < facts_.size();) {
            const std::uint32_t name = facts_[first].name;
            const std::size_t groupStart = kept;
            for (; first < facts_.size() && facts_[first].name == name; ++first) {
                const Fact fact = facts_[first];
                const auto begin = facts_.begin() + static_cast<std::ptrdiff_t>(groupStart);
                const auto end = facts_.begin() + static_cast<std::ptrdiff_t>(kept);
                const auto same =
                    std::find_if(begin, end, [&](const Fact& other) { return other.record->SameFact(*fact.record); });
                if (same == end) {
                    grew_[name] = grew_[name] || fact.list != 0;
                    facts_[kept++] = fact;
                } else if (fact.record->time > same->record->time) {
                    same->record = fact.record;
                    grew_[name] = grew_[name] || fact.list != 0;
                }
            }
        }
        facts_.resize(kept);
    }

    // The names of each hash the merge touched: the strongest, if stronger
    // than the one that stands first, goes before it; a tie keeps the order.
    void MoveStrongerFirst()
    {
        for (const std::uint32_t hash : touched_) {
            std::vector<std::uint32_t> group;
            for (std::uint32_t name = names_.table.First(hash); name != kNone; name = names_.table[name].next)
                group.push_back(name);
            if (group.size() < 2)
                continue;
            std::sort(group.begin(), group.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return names_.Position(a) < names_.Position(b); });
            std::uint32_t best = group.front();
            for (const std::uint32_t name : group)
                if (GradeOfName(facts_, name) > GradeOfName(facts_, best))
                    best = name;
            const bool moved = best != group.front();
            if (moved) {
                moveBefore_[group.front()] = best;
                movedAway_.insert(best);
            }
            for (const std::uint32_t name : group)
                if (name != best)
                    rivals_.push_back({hash, std::string(names_.Text(best)), GradeOfName(facts_, best),
                                       std::string(names_.Text(name)), GradeOfName(facts_, name), moved});
        }
        std::stable_sort(rivals_.begin(), rivals_.end(), [&](const RivalPair& a, const RivalPair& b) {
            return FirstPosition(a.hash) < FirstPosition(b.hash);
        });
    }

    std::size_t FirstPosition(std::uint32_t hash) const
    {
        std::size_t position = std::numeric_limits<std::size_t>::max();
        for (std::uint32_t name = names_.table.First(hash); name != kNone; name = names_.table[name].next)
            position = std::min(position, names_.Position(name));
        return position;
    }

    // The list as it was with the added names at its end and the moved ones
    // before the names they outrank; the evidence in the same order.
    void Write(const std::string& outputPath)
    {
        evidence::ListBytes list(*own_);
        std::size_t added = 0;
        for (std::uint32_t name = names_.ownNames; name < names_.table.Count(); ++name)
            added += names_.Text(name).size() + 2;
        list.Reserve(added);
        std::vector<const Record*> records;
        // Where each name's facts begin, the facts being sorted by name.
        std::vector<std::uint32_t> factsFrom;
        if (!facts_.empty()) {
            factsFrom.assign(names_.table.Count() + 1, 0);
            for (const Fact& fact : facts_)
                ++factsFrom[fact.name + 1];
            for (std::size_t name = 0; name < names_.table.Count(); ++name)
                factsFrom[name + 1] += factsFrom[name];
        }
        const auto emitName = [&](std::uint32_t name) {
            if (name < names_.ownNames)
                list.KeepLine(names_.table[name].line);
            else
                list.AddName(names_.Text(name));
            if (!factsFrom.empty())
                for (std::uint32_t fact = factsFrom[name]; fact < factsFrom[name + 1]; ++fact)
                    records.push_back(facts_[fact].record);
        };
        const auto place = [&](std::uint32_t name) {
            if (moveBefore_.empty())
                return emitName(name);
            if (const auto before = moveBefore_.find(name); before != moveBefore_.end())
                emitName(before->second);
            if (!movedAway_.contains(name))
                emitName(name);
        };
        if (moveBefore_.empty() && factsFrom.empty()) {
            // Nothing moves and no evidence follows the lines: the list as it stands.
            list.KeepLines(0, own_->Lines());
        } else {
            for (std::size_t line = 0; line < own_->Lines(); ++line) {
                const std::uint32_t name = names_.nameOfLine[line];
                if (name != kNone && names_.table[name].line == line)
                    place(name);
                else
                    list.KeepLine(line);
            }
        }
        for (std::uint32_t name = names_.ownNames; name < names_.table.Count(); ++name)
            place(name);
        // The evidence first: until the list follows, it only speaks of more names than the list holds.
        const std::string evidencePath = EvidencePath(outputPath);
        if (!records.empty() || platform::PathExists(evidencePath))
            evidence::ReplaceFile(evidencePath, evidence::EvidenceText(records));
        list.Write(outputPath);
    }

    std::vector<std::unique_ptr<ListFile>> others_;
    std::unique_ptr<ListFile> own_;
    ListNames names_;
    const bool anyEvidence_;
    std::vector<Contribution> contributions_;
    std::vector<std::uint32_t> touched_;
    evidence::LineArena arena_;
    // The lists that give each name, grouped by name, and where each name's begin.
    std::vector<Contribution> givers_;
    std::vector<std::uint32_t> givenFrom_;
    std::vector<Fact> facts_;
    std::vector<bool> grew_;
    std::unordered_map<std::uint32_t, std::uint32_t> moveBefore_;
    std::unordered_set<std::uint32_t> movedAway_;
    std::vector<RivalPair> rivals_;
};

// The runs of the guesses in the list's evidence, for the names it holds.
std::map<std::string, GuessRun> RunsOf(const ListNames& names)
{
    std::map<std::string, GuessRun> runs;
    std::map<std::string, std::set<std::uint32_t>> namesOfRun;
    std::map<std::string, std::set<std::string>> strategiesOfRun;
    for (const Record& record : names.Own().evidence.Records()) {
        if (record.kind != EvidenceKind::Guessed)
            continue;
        const std::uint32_t name = names.OwnNameOf(record);
        if (name == kNone)
            continue;
        const Evidence evidence = evidence::EvidenceOfRecord(record);
        GuessRun& run = runs[evidence.run];
        run.id = evidence.run;
        if (evidence.time != kNoTime && (run.time == kNoTime || evidence.time < run.time))
            run.time = evidence.time;
        namesOfRun[evidence.run].insert(name);
        strategiesOfRun[evidence.run].insert(evidence.strategy);
    }
    for (auto& [id, run] : runs) {
        run.names = namesOfRun[id].size();
        run.strategies.assign(strategiesOfRun[id].begin(), strategiesOfRun[id].end());
    }
    return runs;
}

// The runs asked for, "last" the latest.
std::set<std::string> WantedRuns(const std::map<std::string, GuessRun>& runs, const std::vector<std::string>& asked,
                                 const std::string& evidencePath)
{
    std::set<std::string> wanted;
    for (const std::string& id : asked) {
        if (id == "last" && !runs.empty()) {
            const auto latest = std::max_element(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
                return std::tie(a.second.time, a.first) < std::tie(b.second.time, b.first);
            });
            wanted.insert(latest->first);
        } else if (runs.contains(id)) {
            wanted.insert(id);
        } else {
            throw XpacError("No run \"" + id + "\" in the evidence of \"" + platform::FullPath(evidencePath) + "\"");
        }
    }
    return wanted;
}

}  // namespace

MergeSummary MergeNameLists(const std::string& listPath, const std::vector<std::string>& otherPaths,
                            const std::string& outputPath)
{
    return ListMerge(listPath, otherPaths).Run(outputPath);
}

namespace {

// Takes back the guesses for which taken(record) holds: each name loses them,
// and leaves the list (every line of it) when nothing else tells where it
// came from. The list first, then its evidence: until the evidence follows,
// it only speaks of more names than the list holds.
template <class Taken>
DropSummary DropWhere(const ListFile& own, const ListNames& names, const Taken& taken)
{
    // The names that lose a guess, and whether anything else tells where each came from.
    std::unordered_map<std::uint32_t, bool> guessed;
    std::vector<std::pair<std::uint32_t, const Record*>> kept;
    for (const Record& record : own.evidence.Records()) {
        const std::uint32_t name = names.OwnNameOf(record);
        if (name == kNone)
            continue;
        if (record.kind == EvidenceKind::Guessed && taken(name, record))
            guessed.try_emplace(name, false);
        else
            kept.emplace_back(name, &record);
    }
    for (const auto& [name, record] : kept)
        if (IsOrigin(record->kind))
            if (const auto it = guessed.find(name); it != guessed.end())
                it->second = true;
    DropSummary summary;
    evidence::ListBytes list(own);
    for (std::size_t line = 0; line < own.Lines(); ++line) {
        const std::uint32_t name = names.nameOfLine[line];
        const auto it = name == kNone ? guessed.end() : guessed.find(name);
        if (it == guessed.end() || it->second) {
            list.KeepLine(line);
            continue;
        }
        if (names.table[name].line == line)
            summary.dropped.emplace_back(own.Line(line));
    }
    for (const auto& [name, origin] : guessed)
        summary.kept += origin ? 1 : 0;
    std::vector<const Record*> records;
    for (const auto& [name, record] : kept)
        if (const auto it = guessed.find(name); it == guessed.end() || it->second)
            records.push_back(record);
    list.Write(own.path);
    evidence::ReplaceFile(EvidencePath(own.path), evidence::EvidenceText(records));
    return summary;
}

}  // namespace

DropSummary DropGuesses(const std::string& listPath, const std::vector<std::string>& runs)
{
    const ListFile own(listPath, true);
    const ListNames names(own, {});
    const std::set<std::string> wanted = WantedRuns(RunsOf(names), runs, EvidencePath(listPath));
    return DropWhere(own, names, [&](std::uint32_t, const Record& record) {
        return wanted.contains(evidence::EvidenceOfRecord(record).run);
    });
}

DropSummary DropGuessedNames(const std::string& listPath, const std::vector<std::string>& dropped)
{
    const ListFile own(listPath, true);
    const ListNames names(own, {});
    std::unordered_set<std::uint32_t> wanted;
    for (const std::string& text : dropped)
        if (const std::uint32_t name = names.table.Find(PieceOf(text).hash, text, names.lists); name < names.ownNames)
            wanted.insert(name);
    return DropWhere(own, names, [&](std::uint32_t name, const Record&) { return wanted.contains(name); });
}

std::size_t ConfirmNames(const std::string& listPath, const std::vector<std::string>& confirmed)
{
    // Only the evidence is written: the list may end at a zero byte as it reads.
    const ListFile own(listPath, false);
    const ListNames names(own, {});
    std::unordered_set<std::uint32_t> accepted;
    for (const Record& record : own.evidence.Records())
        if (record.kind == EvidenceKind::Accepted)
            if (const std::uint32_t name = names.OwnNameOf(record); name != kNone)
                accepted.insert(name);
    Evidence evidence;
    evidence.kind = EvidenceKind::Accepted;
    evidence.time = EvidenceNow();
    std::vector<NamedEvidence> recorded;
    for (const std::string& text : confirmed) {
        const std::uint32_t name = names.table.Find(PieceOf(text).hash, text, names.lists);
        // The list's own spelling, once each; a name confirmed already stays as it is.
        if (name < names.ownNames && accepted.insert(name).second)
            recorded.push_back({std::string(names.Text(name)), {evidence}});
    }
    evidence::AppendEvidence(listPath, recorded);
    return recorded.size();
}

std::vector<GuessRun> GuessRuns(const std::string& listPath)
{
    const ListFile own(listPath, false);
    const ListNames names(own, {});
    std::vector<GuessRun> runs;
    for (auto& [id, run] : RunsOf(names))
        runs.push_back(std::move(run));
    std::stable_sort(runs.begin(), runs.end(), [](const GuessRun& a, const GuessRun& b) {
        return std::tie(a.time, a.id) < std::tie(b.time, b.id);
    });
    return runs;
}

}  // namespace brv
