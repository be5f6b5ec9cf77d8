// The evidence reader over hostile bytes beside a small names list: a file
// loads or fails with the message that names its line; what loads reads back
// as it was written; the programs that show names take any file; and a merge
// of the list into itself keeps the list and, done again, changes nothing.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "names/entry_name.h"
#include "names/evidence_store.h"
#include "xpac/name_base.h"
#include "xpac/name_evidence.h"
#include "xpac/xpac_error.h"

namespace {

// Names the fuzzer can reach from the seeds: two of them share a hash.
const char* const kList = "readme.txt\r\nxGAy\r\nx\xC4" "By\r\nsfx\\boom.wav\r\n";

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a list, in any order.
std::multiset<std::string> LinesOf(const std::string& text)
{
    std::multiset<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        lines.insert(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string list = (fuzz::ScratchFolder() / "names.list").string();
    const std::string evidence = brv::EvidencePath(list);
    const std::string out = (fuzz::ScratchFolder() / "out.list").string();
    const std::string kListText(kList);
    fuzz::WriteBytes(list, reinterpret_cast<const std::uint8_t*>(kListText.data()), kListText.size());
    fuzz::WriteBytes(evidence, data, size);

    using brv::evidence::EvidenceStore;
    std::optional<EvidenceStore> store;
    try {
        store = EvidenceStore::Load(evidence, EvidenceStore::Use::Lookups);
    } catch (const brv::XpacError& error) {
        const std::string prefix = "Cannot read the evidence \"" + evidence + "\", line ";
        fuzz::Check(std::string(error.what()).starts_with(prefix), std::string("an unexpected failure: ") + error.what());
    }

    // Whatever the file, the programs that show names show the list.
    brv::NameBase base;
    base.LoadNameBase(list);
    std::vector<std::string> warnings;
    const brv::NameGrades grades = brv::NameGrades::Tolerant(base, {list}, warnings);
    fuzz::Check(warnings.size() == (store ? 0u : 1u), "a warning for a file that loads, or none for one that does not");
    fuzz::Check(grades.RivalsOf(0x0BFE24D9).size() == 1, "the list's rival is not told");
    if (!store)
        return 0;

    // Each record, made again from what it says, reads back the same.
    brv::evidence::LineArena arena;
    for (const brv::evidence::Record& record : store->Records()) {
        fuzz::Check(record.hash == brv::PieceOf(record.name).hash, "a record's hash is not its name's");
        const brv::Evidence said = brv::evidence::EvidenceOfRecord(record);
        const brv::evidence::Record& made = arena.Make(record.hash, record.name, said);
        fuzz::Check(brv::evidence::EvidenceOfRecord(made) == said, "a record does not read back as it was made");
        // A find adds nothing to a guess made for that archive's hash: such a name stays guessed.
        const brv::NameGrade floor = record.kind == brv::EvidenceKind::Found ? brv::NameGrade::Guessed
                                                                              : brv::GradeOf(record.kind);
        fuzz::Check(store->GradeOf(record.hash, record.name) >= floor, "a name's grade is below its evidence");
    }

    // Merged into itself the list keeps its lines (a stronger rival may
    // stand first now); merged again, nothing changes.
    const brv::MergeSummary first = brv::MergeNameLists(list, {list}, out);
    fuzz::Check(first.added == 0, "a list merged into itself gained names");
    const std::string merged = Read(out);
    fuzz::Check(LinesOf(merged) == LinesOf(kListText), "a list merged into itself lost or gained lines");
    const std::string mergedEvidence = Read(brv::EvidencePath(out));
    const brv::MergeSummary again = brv::MergeNameLists(out, {list}, out);
    fuzz::Check(again.added == 0 && again.joined == 0, "a second merge added names or evidence");
    fuzz::Check(Read(out) == merged && Read(brv::EvidencePath(out)) == mergedEvidence, "a second merge changed a file");
    return 0;
}
