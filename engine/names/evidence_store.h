#pragma once

// The evidence file in memory, and a names list held for rewriting: what
// merge, drop and grading share. Each line of evidence stays the text it was
// read as (a line written again is the same bytes), checked whole when the
// file loads.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "names/hash_index.h"
#include "names/list_lines.h"
#include "xpac/entry_name.h"
#include "xpac/name_evidence.h"
#include "xpac/names_append.h"

namespace brv::evidence {

// One line of evidence, its fields pointing into the text that holds it.
struct Record {
    std::string_view line;  // the whole line, without its line end
    std::uint32_t hash = 0;
    EvidenceKind kind = EvidenceKind::Listed;
    std::string_view time;    // as written: "-" or "2025-01-31T12:00:00Z"
    std::string_view source;  // escaped, as written
    std::string_view detail;  // as written
    std::string_view name;

    // The same evidence, whenever it was recorded.
    bool SameFact(const Record& other) const
    {
        return hash == other.hash && kind == other.kind && source == other.source && detail == other.detail &&
               SameFolded(name, other.name);
    }
};

// Evidence made in this run, kept where it is while facts point at it.
class LineArena {
public:
    // The record of evidence for a name, as a line of its own.
    const Record& Make(std::uint32_t hash, std::string_view name, const Evidence& evidence);

private:
    const Record& Keep(std::string line);
    std::deque<std::string> lines_;
    std::deque<Record> records_;
};

// The whole evidence line of a record, without its line end.
std::string LineOf(const Record& record);
// Everything a record says.
Evidence EvidenceOfRecord(const Record& record);

// An evidence file, loaded whole and checked line by line.
class EvidenceStore {
public:
    // What a store is loaded for: its records in file order, or lookups by
    // name too (ForName, GradeOf), for which an index is made.
    enum class Use { Records, Lookups };
    // An empty store when nothing is at path. Throws "Cannot read the
    // evidence "<full path>", line N: <what>" and the errors of reading.
    static EvidenceStore Load(const std::string& path, Use use);

    EvidenceStore() = default;
    EvidenceStore(EvidenceStore&&) = default;
    EvidenceStore& operator=(EvidenceStore&&) = default;

    bool Exists() const { return exists_; }
    bool Empty() const { return records_.empty(); }
    // In file order.
    const std::vector<Record>& Records() const { return records_; }

    // Calls visit(record) for each record of the name, in file order
    // (a store loaded for Lookups).
    template <class Visit>
    void ForName(std::uint32_t hash, std::string_view name, const Visit& visit) const
    {
        for (std::size_t at = FirstOf(hash); at < byHash_.size() && records_[byHash_[at]].hash == hash; ++at) {
            const Record& record = records_[byHash_[at]];
            if (SameFolded(record.name, name))
                visit(record);
        }
    }
    // The strongest grade of the name's evidence; Listed for none.
    NameGrade GradeOf(std::uint32_t hash, std::string_view name) const;

private:
    // The first position in byHash_ of the records of hash; byHash_.size() for none.
    std::size_t FirstOf(std::uint32_t hash) const;
    void BuildIndex();

    bool exists_ = false;
    // The file's bytes, which the records point into: held apart, so that
    // moving the store keeps them in place.
    std::unique_ptr<std::string> text_;
    std::vector<Record> records_;
    // Record numbers sorted by hash (file order within one), and the index
    // from a hash to its first position there.
    std::vector<std::uint32_t> byHash_;
    HashIndex first_;
};

// The first line of an evidence file.
inline constexpr std::string_view kEvidenceHeader = "xpac names evidence 1";

// The grade of one name's evidence, told a piece at a time: its strongest,
// but a hash found in the archive that a guess of the name was made for adds
// nothing to the guess, which was made because that archive holds the hash.
// Only a hash found in another archive, or one no guess sought, makes the
// name found.
class GradeTally {
public:
    void Add(EvidenceKind kind, std::string_view source);
    void Add(const Record& record) { Add(record.kind, record.source); }
    NameGrade Grade() const;

private:
    NameGrade strongest_ = NameGrade::Listed;  // of all but Found
    // The archives (escaped, as written) of the guesses and of the finds.
    std::vector<std::string_view> guessedIn_;
    std::vector<std::string_view> foundIn_;
};

// A names list read as the base reads it (the same lines: a byte-order mark
// dropped, CR LF, CR or LF ending a line, nothing after a zero byte), with
// every line's hash; its bytes stay as read, so that the lines a rewrite
// keeps stay byte for byte. Read once: lines and bytes are the same file.
struct ListFile {
    // rewritable: a list holding a zero byte is refused, since the names
    // after it would be lost. Loads the evidence beside the list too.
    ListFile(const std::string& path, bool rewritable);
    // Names point into its text.
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    std::size_t Lines() const { return starts.size(); }
    std::string_view Line(std::size_t line) const { return {bytes.data() + starts[line], lengths[line]}; }
    // The line as the file holds it, with a line end (the given one where
    // the last line has none).
    std::string_view LineBytes(std::size_t line) const;
    // The line end the list uses, as a name added to it ends.
    std::string LineEnd() const { return ListLineEnd(bytes); }

    std::string path;
    ListText text;         // as the base reads it
    std::string_view bytes;  // of text
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> lengths;
    std::vector<std::uint32_t> hashes;  // per line; 0 for an empty one
    EvidenceStore evidence;
};

// The distinct names of several lists, each a line of one of them: a table
// from hash to the names of that hash, in the order they were added.
class NameTable {
public:
    struct Name {
        std::uint32_t hash;
        std::uint32_t list;
        std::uint32_t line;
        std::uint32_t next;  // the next name of the same hash; kNone at the last
    };
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    explicit NameTable(std::size_t capacity);
    // The name of this hash that text is (ASCII case folded), or kNone.
    std::uint32_t Find(std::uint32_t hash, std::string_view text, const std::vector<const ListFile*>& lists) const;
    // The first name of hash; kNone for none.
    std::uint32_t First(std::uint32_t hash) const;
    struct Placed {
        std::uint32_t name;
        bool added;   // the text was no name of the table yet
        bool shared;  // the hash has another name too
    };
    // The name that line `line` of list `list` is, added when the table has none.
    Placed FindOrAdd(std::uint32_t hash, std::uint32_t list, std::uint32_t line,
                     const std::vector<const ListFile*>& lists);
    // Brings in the cache line that a question about hash will read.
    void Prefetch(std::uint32_t hash) const;
    const Name& operator[](std::uint32_t name) const { return names_[name]; }
    std::size_t Count() const { return names_.size(); }

private:
    // From a hash to its first name.
    HashIndex firsts_;
    std::vector<Name> names_;
};

// The distinct names of a list and of the lists merged into it, the list's
// own first: each of its lines is the name of its first line that the hash
// sees as the same (ASCII case folded); the names of other lists that it
// lacks are added after them, in the order they are added.
class ListNames {
public:
    ListNames(const ListFile& own, const std::vector<std::unique_ptr<ListFile>>& others);

    const ListFile& Own() const { return *lists.front(); }
    std::string_view Text(std::uint32_t name) const { return lists[table[name].list]->Line(table[name].line); }
    // The list's own name that record speaks of; kNone for one it no longer holds.
    std::uint32_t OwnNameOf(const Record& record) const
    {
        const std::uint32_t name = table.Find(record.hash, record.name, lists);
        return name < ownNames ? name : NameTable::kNone;
    }
    // Where the name stands: its first line in the list, or after the
    // list's lines in the order the names were added.
    std::size_t Position(std::uint32_t name) const
    {
        return name < ownNames ? table[name].line : Own().Lines() + (name - ownNames);
    }

    std::vector<const ListFile*> lists;
    NameTable table;
    std::vector<std::uint32_t> nameOfLine;  // NameTable::kNone for an empty line
    std::uint32_t ownNames = 0;
};

// The evidence file's line for evidence of a name, without its line end.
// Throws "Cannot record evidence: a name holds a line end" for such a name.
std::string RecordLine(std::uint32_t hash, std::string_view name, const Evidence& evidence);
// A field as RecordLine writes it: '%', control bytes and a lone "-" as
// %XX, "-" for nothing.
std::string EscapeField(std::string_view text);

// The bytes of a rewritten list: runs of the old list's lines kept as they
// stand (written from its bytes, not copied), and names added between them
// on lines of their own, in the list's line end. A last line without a line
// end gets one only when something follows it.
class ListBytes {
public:
    // Begins with what stands before the list's first line (a byte-order mark).
    explicit ListBytes(const ListFile& list);
    // Room for this many bytes of added names and their line ends.
    void Reserve(std::size_t added) { added_.reserve(added); }
    void KeepLine(std::size_t line);
    // Lines first to last (not included), as KeepLine of each would.
    void KeepLines(std::size_t first, std::size_t last);
    void AddName(std::string_view name);
    // ReplaceFile of path with these bytes.
    void Write(const std::string& path) const;

private:
    void EndLastLine();

    struct Span {
        bool own;  // of the list's bytes, else of added_
        std::size_t at;
        std::size_t length;
    };
    const ListFile& list_;
    const std::string lineEnd_;
    std::vector<Span> spans_;
    std::string added_;
    bool lastLineOpen_ = false;
};

// Writes a names list or an evidence file beside path and renames it over
// path, which keeps its mode and owner; a link at path stays a link.
void ReplaceFile(const std::string& path, const std::vector<std::string_view>& pieces);
inline void ReplaceFile(const std::string& path, const std::string& bytes) { ReplaceFile(path, {std::string_view(bytes)}); }

// Adds the evidence of the names (which the list holds) at the end of the
// list's evidence file, made with its first line if missing. Throws "Cannot
// record evidence: ..." for a name that cannot be recorded, before anything
// is written, and "Stream write error" (the file then as it was).
void AppendEvidence(const std::string& listPath, const std::vector<NamedEvidence>& names);

// The evidence file's text for the records, in their order.
std::string EvidenceText(const std::vector<const Record*>& records);

}  // namespace brv::evidence
