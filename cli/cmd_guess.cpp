/*
 * Searches for names whose hashes match the unresolved hashes of archives or hashes given by hand.
 * Run checks the options and then takes one of two paths: RunPatterns tries the candidates of the
 * user's patterns and prints the hits, while RunAuto has names recovered from the names list and
 * prints a verdict on each. Both start from ReadInputs, write their table to standard output and
 * their statistics to standard error, and append to a names list only after the table is out.
 */
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "brv_hash.h"
#include "commands.h"
#include "console.h"
#include "progress.h"
#include "table_writer.h"
#include "xpac/guess_archives.h"
#include "xpac/hash_text.h"
#include "xpac/name_evidence.h"
#include "xpac/name_grading.h"
#include "xpac/names_append.h"

namespace xpac {

namespace {

struct GuessCommandOptions {
    std::vector<std::string> namesPaths;
    std::vector<std::string> archives;
    std::vector<std::string> hashes;
    std::vector<std::string> patterns;
    std::string wordsPath;
    // Empty means that nothing is appended.
    std::string appendPath;
    // Zero asks for one thread per core.
    unsigned threads = 0;
    bool autoMode = false;
    // The help text of --precision states this default too, so the two must change together.
    double precision = 0.999;
    OutputFormat format = OutputFormat::Text;
};

// Gives "1 name", "0 names" or "2 hashes": the noun must take a plain s, or es after a final h.
std::string Count(std::uint64_t count, const std::string& noun)
{
    const char* const plural = noun.ends_with('h') ? "es" : "s";
    return std::to_string(count) + ' ' + noun + (count == 1 ? "" : plural);
}

// Expected false hits in plain decimals (no exponent, which C runtimes write
// differently): two significant digits while small, whole numbers past ten.
std::string FormatExpected(double expected)
{
    // This also keeps zero away from log10, whose minus infinity could not be converted to an int
    // below.
    if (expected < 1e-12)
        return "0";
    char text[48];
    // For 0.00342 the logarithm floors to -3, which gives 4 decimals and prints 0.0034; 3.14
    // floors to 0 and prints 3.1. The smallest value let through, 1e-12, needs the upper limit of
    // 13.
    const int decimals = expected >= 10 ? 0 : std::clamp(1 - static_cast<int>(std::floor(std::log10(expected))), 0, 13);
    std::snprintf(text, sizeof text, "%.*f", decimals, expected);
    return text;
}

// A precision as a percentage, cut (not rounded) to three decimals, so that
// nothing short of certain shows as 100%.
std::string FormatPrecision(double precision)
{
    char text[32];
    // 0.999996 becomes 99999.6, is cut to 99999 and prints as 99.999%, where rounding would give
    // 100.000%.
    std::snprintf(text, sizeof text, "%.3f%%", std::floor(precision * 1e5) / 1e3);
    return text;
}

// Indexed by the numeric value of a ranked hit's fit, so the order must follow that enumeration.
constexpr const char* kFitNames[] = {"folder+extension", "folder", "extension", "neither"};

// What every guess starts from; a pattern it cannot read is a usage error.
std::unique_ptr<const brv::GuessInputs> ReadInputs(const GuessCommandOptions& options)
{
    // The empty braces hold the place of the hashes, which the loop adds once their text is
    // parsed.
    brv::GuessRequest request{options.namesPaths, options.wordsPath, options.patterns, {}, options.archives};
    for (const std::string& text : options.hashes)
        request.hashes.push_back(ParseHashArgument(text));
    // Only a pattern error turns into a usage error; other failures, such as those of reading
    // files, pass through unchanged.
    try {
        return std::make_unique<const brv::GuessInputs>(request);
    } catch (const brv::PatternError& error) {
        throw UsageError(error.what());
    }
}

// A line on a terminal's standard error that tells how far a long guess is,
// redrawn at most ten times a second and wiped at the end.
class GuessProgressLine {
public:
    explicit GuessProgressLine(bool shown) : shown_(shown) {}

    // The callback keeps a pointer to this object, so the object must outlive the guess that uses
    // it; the pattern's text is copied. When the line is not shown the callback is empty.
    brv::GuessProgress For(const std::string& pattern)
    {
        if (!shown_)
            return {};
        return [this, pattern](std::uint64_t done, std::uint64_t total) { Draw(pattern, done, total); };
    }

private:
    void Draw(const std::string& pattern, std::uint64_t done, std::uint64_t total)
    {
        // The text is built only when a redraw is due, as this may be called very often. A total
        // of zero shows as 100% instead of dividing by zero, and the pattern is cut to 40 bytes to
        // keep the line short.
        if (line_.Due())
            line_.Draw(pattern.substr(0, 40) + ": " + std::to_string(total > 0 ? done * 100 / total : 100) + "% of " +
                       std::to_string(total) + " candidates");
    }

    const bool shown_;
    ProgressLine line_;
};

// Prints every hit, even where several names share a hash, but appends only names that have their
// hash to themselves.
void RunPatterns(const GuessCommandOptions& options)
{
    const std::unique_ptr<const brv::GuessInputs> inputs = ReadInputs(options);
    const brv::KnownNameParts& known = inputs->Known();
    const brv::TargetSet& targets = inputs->Targets();

    // Started after the inputs are loaded, so the rate printed later covers guessing and ranking
    // alone.
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t candidates = 0;
    std::vector<brv::GuessHit> hits;
    {
        // The enclosing block ends the progress line before the table is written, so the two do
        // not mix on a terminal.
        GuessProgressLine progress(StandardErrorIsTerminal());
        // Patterns run one after another and their candidate counts add up, so a name that two
        // patterns both make counts as two tries.
        for (const brv::GuessPattern& pattern : inputs->Patterns()) {
            std::vector<brv::GuessHit> found =
                brv::GuessNames(pattern, targets, {options.threads, progress.For(pattern.Source()), {}});
            std::move(found.begin(), found.end(), std::back_inserter(hits));
            candidates += pattern.CandidateCount();
        }
    }
    const std::vector<brv::RankedHit> ranked = brv::RankHits(std::move(hits), known);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    TableWriter table(std::cout, options.format);
    table.BeginTable("hits", {"hash", "name", "known"});
    for (const brv::RankedHit& hit : ranked)
        table.Row({brv::FormatHash(hit.hash), hit.name, kFitNames[static_cast<int>(hit.fit)]});
    table.Finish();
    std::cout.flush();

    // A hash that several names hit is left for the user to choose.
    std::vector<std::uint32_t> hashes;
    for (const brv::RankedHit& hit : ranked)
        hashes.push_back(hit.hash);
    // Sorted for the binary searches in single and for std::unique further down.
    std::sort(hashes.begin(), hashes.end());
    // True when the hash occurs exactly once among the hits. For hits on 3, 7 and 7, the name for
    // 3 is sure, while both names for 7 count as shared.
    const auto single = [&](std::uint32_t hash) {
        return std::upper_bound(hashes.begin(), hashes.end(), hash) -
                   std::lower_bound(hashes.begin(), hashes.end(), hash) == 1;
    };
    std::size_t shared = 0;
    std::vector<std::string> sure;
    for (const brv::RankedHit& hit : ranked) {
        if (!single(hit.hash))
            ++shared;
        else
            sure.push_back(hit.name);
    }
    // This must come after the loop above: dropping the duplicates would make every hash look
    // single. Hits on 3, 7 and 7 give 2 found hashes.
    const std::size_t found = static_cast<std::size_t>(std::unique(hashes.begin(), hashes.end()) - hashes.begin());
    std::cerr << Count(candidates, "candidate") << ", " << Count(ranked.size(), "name") << " for " << found << " of "
              << Count(targets.Size(), "hash") << '\n';
    const double expectedFalse = brv::ExpectedFalseHits(candidates, targets.Size());
    std::cerr << "expected false hits: " << FormatExpected(expectedFalse);
    // Warns once more than one name in a hundred is expected to be false: for 200 names, above 2.
    // With no names the limit stays at that of one name, 0.01.
    if (expectedFalse > 0.01 * static_cast<double>(std::max<std::size_t>(ranked.size(), 1)))
        std::cerr << ", too many to trust these names without --auto's precision";
    std::cerr << '\n';
    // The speed differs from run to run, so it is left out when standard error is redirected. The
    // test for zero seconds guards the division.
    if (StandardErrorIsTerminal() && seconds > 0)
        std::cerr << static_cast<std::uint64_t>(static_cast<double>(candidates) / seconds / 1e6)
                  << " million candidates per second\n";
    if (!options.appendPath.empty()) {
        const brv::GuessRunInfo run(inputs->Archives());
        // One precision serves all names of the run. It is worked out from all the hits, including
        // those left out below for sharing a hash.
        const double precision = brv::PatternPrecision(expectedFalse, ranked.size());
        std::vector<brv::NamedEvidence> guessed;
        // The list of sure names holds no hashes, so each is computed again for its evidence.
        for (const std::string& name : sure)
            guessed.push_back({name, {run.PatternGuessed(brv_hash(name.c_str()), precision)}});
        // The count added can be lower than the number of names passed, since names the list
        // already holds are left out.
        const brv::AppendedNames appended = brv::AppendNamesWithEvidence(options.appendPath, guessed);
        std::cerr << Count(appended.added, "name") << " appended to " << options.appendPath << '\n';
        if (shared > 0)
            std::cerr << Count(shared, "name") << " not appended: their hash has more than one name\n";
        if (appended.unsafe > 0)
            std::cerr << Count(appended.unsafe, "name") << " not appended: not safe as a file name\n";
    }
}

// Per strategy: candidates tried, names that hit, false hits expected among
// them, names accepted. On standard error: standard output holds the names.
void PrintTallies(const brv::RecoveryResult& result, bool withPattern)
{
    char line[160];
    // The header, the rows and the closing line use the same column widths; change them together.
    std::snprintf(line, sizeof line, "%-12s %14s %8s %16s %9s\n", "strategy", "candidates", "hits", "expected false",
                  "accepted");
    std::cerr << line;
    brv::StrategyTally total;
    for (std::size_t s = 0; s < brv::kRecoveryStrategies; ++s) {
        const auto strategy = static_cast<brv::RecoveryStrategy>(s);
        // Without patterns this strategy gets no row, and its tally stays out of the totals too.
        if (strategy == brv::RecoveryStrategy::Pattern && !withPattern)
            continue;
        const brv::StrategyTally& tally = result.tallies[s];
        std::snprintf(line, sizeof line, "%-12s %14llu %8llu %16s %9llu\n", brv::StrategyName(strategy),
                      static_cast<unsigned long long>(tally.candidates), static_cast<unsigned long long>(tally.hits),
                      FormatExpected(tally.expectedFalse).c_str(), static_cast<unsigned long long>(tally.accepted));
        std::cerr << line;
        total.candidates += tally.candidates;
        total.expectedFalse += tally.expectedFalse;
    }
    // Candidates and expected false hits are sums of the rows above, while the hits and accepted
    // columns come from the result's own list and count.
    std::snprintf(line, sizeof line, "%-12s %14llu %8zu %16s %9zu\n", "all", static_cast<unsigned long long>(total.candidates),
                  result.names.size(), FormatExpected(total.expectedFalse).c_str(), result.accepted);
    std::cerr << line;
}

// A name whose extension contradicts its entry's data is marked as such: the
// surest sign of a chance hit, whatever its precision.
const char* Verdict(const brv::RecoveredName& name)
{
    // Acceptance is tested first, so a contradiction shows only on a name that was not accepted.
    if (name.accepted)
        return "accepted";
    return name.contradicted ? "contradicted" : "refused";
}

// Prints every recovered name with its verdict, refused ones included, so that the user can look
// through them; only accepted names are appended.
void RunAuto(const GuessCommandOptions& options)
{
    const std::unique_ptr<const brv::GuessInputs> inputs = ReadInputs(options);
    const brv::TargetSet& targets = inputs->Targets();
    const brv::RecoveryResult result = brv::RecoverArchiveNames(*inputs, {options.precision, options.threads, {}, {}});

    TableWriter table(std::cout, options.format);
    table.BeginTable("names", {"hash", "name", "strategy", "precision", "verdict", "type"});
    for (const brv::RecoveredName& name : result.names)
        table.Row({brv::FormatHash(name.hash), name.name, brv::StrategyName(name.strategy),
                   FormatPrecision(name.precision), Verdict(name), name.type != nullptr ? name.type->name : ""});
    table.Finish();
    std::cout.flush();

    PrintTallies(result, !options.patterns.empty());
    if (result.skippedNames > 0)
        std::cerr << Count(result.skippedNames, "name") << " of the list skipped: longer than "
                  << brv::kMaxLearntNameLength << " bytes\n";
    // The expected share of right names among those accepted: 0.5 expected false in 1000 gives
    // 0.9995. With none accepted it is 1, which avoids dividing by zero.
    const double precision = result.accepted > 0 ? 1 - result.expectedFalseAccepted / static_cast<double>(result.accepted) : 1;
    const auto contradicted = static_cast<std::size_t>(std::count_if(
        result.names.begin(), result.names.end(), [](const brv::RecoveredName& name) { return name.contradicted; }));
    // The refused count treats accepted and contradicted names as separate groups: of 10 names, 6
    // accepted and 1 contradicted leave 3 refused.
    std::cerr << Count(result.accepted, "name") << " accepted for " << Count(targets.Size(), "unknown hash")
              << " (estimated precision " << FormatPrecision(precision) << "), "
              << result.names.size() - result.accepted - contradicted << " refused";
    if (contradicted > 0)
        std::cerr << ", " << contradicted << " contradicted by their data";
    std::cerr << '\n';
    if (options.appendPath.empty())
        return;
    const brv::GuessRunInfo run(inputs->Archives());
    const brv::AppendedNames appended =
        brv::AppendNamesWithEvidence(options.appendPath, brv::AcceptedNamesWithEvidence(result, run));
    std::cerr << Count(appended.added, "name") << " appended to " << options.appendPath << '\n';
    if (appended.unsafe > 0)
        std::cerr << Count(appended.unsafe, "name") << " not appended: not safe as a file name\n";
}

// All checks come before the inputs are read, so a wrong option costs no long search.
void Run(const GuessCommandOptions& options)
{
    if (options.archives.empty() && options.hashes.empty())
        throw UsageError("guess: give --archive or --hash for the hashes to find");
    // Written as a negation so that NaN, which fails every comparison, is rejected as well.
    if (!(options.precision > 0 && options.precision < 1))
        throw UsageError("guess: --precision must lie between 0 and 1, such as 0.999");
    if (!options.autoMode && options.patterns.empty())
        throw UsageError("guess: give --pattern, or --auto for names made from the names list");
    // Checked ahead of the guess, so that an unsuitable target shows up before the work is done
    // and not after it.
    if (!options.appendPath.empty()) {
        brv::CheckAppendTarget(options.appendPath);
        brv::CheckEvidenceTarget(options.appendPath);
    }
    if (options.autoMode)
        return RunAuto(options);
    RunPatterns(options);
}

}  // namespace

void AddGuessCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "guess",
        "find names for unknown hashes: every candidate a PATTERN makes is hashed and each that hits an "
        "unresolved hash of the archives is printed (hash, name, and what of it the list knows: folder, "
        "extension), names whose folder and extension the list already has first; several names for one hash "
        "are all shown; with --auto, names made from the names list itself, each with its estimated precision");
    // Shared with the callback, which runs after this function has returned; the parser fills the
    // fields through references until then.
    auto options = std::make_shared<GuessCommandOptions>();
    command->add_option("--archive", options->archives, "archives whose unresolved hashes are the targets")
        ->type_name("ARCHIVE");
    command->add_option("--hash", options->hashes, "hashes to find besides those of the archives")
        ->type_name("HASH");
    command
        ->add_option("--pattern", options->patterns,
                     "candidate names with slots: {word} (each line of --words), {num:0-999}, {num:000-999} (zero "
                     "padded to the first number's width), {ext:wav,ogg,dds}, {known-folder} (each folder of the "
                     "names list); {{ and }} are braces")
        ->type_name("PATTERN");
    command->add_flag("--auto", options->autoMode,
                      "make candidates from the names list itself (number neighbours, extension swaps, sibling "
                      "folders, token grids, learnt templates and insertions, and any --pattern), estimate how sure "
                      "each name is from how many candidates were tried, and accept names from the surest down while "
                      "the estimated precision stays at --precision; prints hash, name, strategy, precision and "
                      "verdict, and a table per strategy on standard error");
    command
        ->add_option("--precision", options->precision,
                     "with --auto: the share of accepted names that must be right, estimated (default 0.999)")
        ->type_name("P");
    command->add_option("--words", options->wordsPath, "words for {word}, one a line")->type_name("FILE");
    command
        ->add_option("--append-to", options->appendPath,
                     "add the names found to this names list: with --auto the accepted ones, else each hash that "
                     "only one name hits; names the list holds already, and names not safe as a file name, are "
                     "left out")
        ->type_name("FILE");
    command->add_option("--threads", options->threads, "threads to use, up to 256 (default: one per core)")
        ->type_name("N")
        ->check(CLI::Range(0u, 256u));
    AddNamesOption(*command, options->namesPaths);
    AddFormatOption(*command, options->format);
    command->callback([options] { Run(*options); });
}

}  // namespace xpac
