#include "xpac/guess_archives.h"

#include "xpac/archive_reader.h"
#include "xpac/xpac_error.h"
#include "xpac/xpac_format.h"

namespace brv {

namespace {

NameBase LoadedBase(const std::vector<std::string>& namesLists)
{
    NameBase base;
    if (namesLists.empty())
        base.LoadNameBase();
    else
        base.LoadNameBases(namesLists);
    return base;
}

std::vector<std::string> ReadWords(const std::string& path)
{
    std::vector<std::string> words;
    if (path.empty())
        return words;
    NameBase list;
    list.LoadNameBase(path);
    for (std::size_t line = 0; line < list.Lines().Count(); ++line)
        if (!list.Lines()[line].empty())
            words.emplace_back(list.Lines()[line]);
    return words;
}

std::vector<std::uint32_t> UnknownHashes(const GuessRequest& request, const NameBase& base)
{
    std::vector<std::uint32_t> hashes = request.hashes;
    for (const std::string& archive : request.archives)
        for (const XpacEntry& entry : ReadGuessedTable(archive).entries)
            if (!base.FindName(entry.nameHash))
                hashes.push_back(entry.nameHash);
    return hashes;
}

}  // namespace

GuessInputs::GuessInputs(const GuessRequest& request)
    : base_(LoadedBase(request.namesLists)),
      known_(std::make_unique<KnownNameParts>(base_.Lines())),
      archives_(request.archives)
{
    const GuessSources sources{ReadWords(request.wordsPath), known_->Folders()};
    for (const std::string& text : request.patterns)
        patterns_.push_back(GuessPattern::Parse(text, sources));
    targets_ = std::make_unique<TargetSet>(UnknownHashes(request, base_));
}

GuessInputs::~GuessInputs() = default;

// The table as a reader reads it, under a reader's lock, shared with other
// readers: the explorer keeps its own handle open for previews while it
// searches, and the references are read through handles of their own. A
// failure that names no file is named after the archive, since a guess
// reads several.
ArchiveTable ReadGuessedTable(const std::string& archive)
{
    std::optional<ArchiveTable> table;
    try {
        table = ArchiveReader(archive).ReadTable();
    } catch (const XpacError& error) {
        if (std::string(error.what()) != kStreamReadError)
            throw;
        throw XpacError(archive + ": " + error.what());
    }
    if (!table)
        throw XpacError(ErrorKind::NotAnArchive, archive + ": Invalid XPAC archive!");
    return std::move(*table);
}

RecoveryResult RecoverArchiveNames(const GuessInputs& inputs, const ArchiveRecoveryOptions& options)
{
    RecoveryOptions recovery;
    recovery.precision = options.precision;
    recovery.threads = options.threads;
    for (const GuessPattern& pattern : inputs.Patterns())
        recovery.patterns.push_back(&pattern);
    recovery.archives = inputs.Archives();
    const NameBase& base = inputs.Base();
    recovery.nameOf = [&base](std::uint32_t hash) { return base.FindName(hash); };
    recovery.progress = options.progress;
    recovery.stop = options.stop;
    return RecoverNames(NonEmptyLines(base.Lines()), inputs.Targets(), recovery);
}

RecoveryResult RecoverArchiveNames(const GuessRequest& request, const ArchiveRecoveryOptions& options)
{
    const GuessInputs inputs(request);
    // Reading a long list is no step of the recovery: a stop asked meanwhile is seen here.
    if (options.stop.stop_requested())
        throw Stopped{};
    return RecoverArchiveNames(inputs, options);
}

std::vector<std::string> AcceptedNames(const RecoveryResult& result)
{
    std::vector<std::string> names;
    for (const RecoveredName& name : result.names)
        if (name.accepted)
            names.push_back(name.name);
    return names;
}

}  // namespace brv
