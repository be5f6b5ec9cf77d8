// The evidence file's lines: written, read back and checked, and looked up
// by name. A line is split at its first five tabs, so the name, last, may
// hold any byte but a line end; every other field is checked whole, and the
// first line that fails names itself in the error.

#include "xpac/name_evidence.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "brv_hash.h"
#include "names/entry_name.h"
#include "names/evidence_store.h"
#include "platform/file.h"
#include "xpac/hash_text.h"
#include "xpac/names_append.h"
#include "xpac/system_files.h"
#include "xpac/xpac_error.h"

namespace brv {

namespace {

// Indexed by the grade's numeric value, so the words must stand in the order of the NameGrade
// values.
constexpr const char* kGradeNames[kNameGrades] = {"listed", "guessed", "found", "confirmed"};
// Used both ways: EvidenceKindName indexes it by the kind's value, and ParseRecord turns a word's
// position back into the kind. The words are stored in evidence files, so changing one makes
// existing lines unreadable.
constexpr const char* kKindNames[kEvidenceKinds] = {"listed", "guessed", "found", "referenced", "accepted"};

// Longest run id and strategy name a line may carry: no more is ever made.
constexpr std::size_t kMaxToken = 64;
// A precision is held as whole millionths, so 0.25 is 250000 and 1 is 1000000, and no
// floating-point rounding enters between writing and reading.
constexpr std::uint32_t kMillion = 1000000;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Needs a character that IsHexDigit accepts. Setting bit 0x20 lowers a capital: 'B' (0x42) becomes
// 'b' (0x62) and gives 11.
unsigned HexValue(char c)
{
    return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsRunCharacter(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' || c == '-';
}

// The character sets passed in hold no space, tab or '=', which separate the parts of a detail, so
// a token can be written there without escaping.
bool IsToken(std::string_view text, bool (*allowed)(char))
{
    return !text.empty() && text.size() <= kMaxToken && std::all_of(text.begin(), text.end(), allowed);
}

bool IsStrategyCharacter(char c) { return c >= 'a' && c <= 'z'; }

// A field may hold anything but a tab or a line end; '%' and the other
// control bytes are escaped too, so what a terminal shows of a line is what
// the line holds. "-" stands for an empty field.
std::string Escape(std::string_view text)
{
    if (text.empty())
        return "-";
    // A text that is itself a dash must not read back as an empty one.
    if (text == "-")
        return "%2D";
    std::string escaped;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes.
        // The cast keeps them large, so UTF-8 text goes through unescaped.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%' || byte < 0x20 || byte == 0x7F) {
            // Room for the percent sign, two digits and the terminator: a tab becomes %09.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            escaped += hex;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Undoes Escape: "-" gives an empty text and "%2D" a dash. When it returns false, text holds what
// was decoded before the bad escape.
bool Unescape(std::string_view field, std::string& text)
{
    text.clear();
    if (field == "-")
        return true;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            text += field[i];
            continue;
        }
        // Both digits must lie inside the field: in "%4" the sign is at 0 and the size is 2, so
        // the test fails before any read past the end.
        if (i + 2 >= field.size() || !IsHexDigit(field[i + 1]) || !IsHexDigit(field[i + 2]))
            return false;
        text += static_cast<char>(HexValue(field[i + 1]) * 16 + HexValue(field[i + 2]));
        i += 2;
    }
    return true;
}

// The fraction is padded to six places because leading zeros carry its value: 50000 is 0.050000,
// not 0.50000.
std::string FormatPrecision(std::uint32_t millionths)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%06u", millionths / kMillion, millionths % kMillion);
    return text;
}

// "0", "1", or a decimal of up to six places no greater than 1.
bool ParsePrecision(std::string_view text, std::uint32_t& millionths)
{
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view places = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (whole != "0" && whole != "1")
        return false;
    // A dot calls for at least one place, so "1." is refused. More than six could not be held in
    // millionths.
    if (dot != std::string_view::npos && (places.empty() || places.size() > 6))
        return false;
    std::uint32_t fraction = 0;
    // Runs through six places whatever the text gives, counting absent ones as zero: "0.5" builds
    // 5, 50, 500 and so on to 500000.
    for (std::size_t i = 0; i < 6; ++i) {
        if (i < places.size() && !IsDigit(places[i]))
            return false;
        fraction = fraction * 10 + (i < places.size() ? static_cast<std::uint32_t>(places[i] - '0') : 0);
    }
    millionths = (whole == "1" ? kMillion : 0) + fraction;
    // The whole part may be 1 only with a zero fraction: "1.000000" passes, "1.000001" makes
    // 1000001 and fails. The output is already written by then, so callers go by the result.
    return millionths <= kMillion;
}

// Stricter than ParseHash, which also takes fewer digits: a hash or entry in an evidence line has
// exactly eight, in either case.
bool ParseHex8(std::string_view text, std::uint32_t& value)
{
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), IsHexDigit))
        return false;
    value = 0;
    for (const char c : text)
        value = value << 4 | HexValue(c);
    return true;
}

// Three digits at most keep the sum far from overflow before the range test. Leading zeros are
// allowed: "007" is 7, while "256" is refused.
bool ParseSmallNumber(std::string_view text, unsigned& value)
{
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), IsDigit))
        return false;
    value = 0;
    for (const char c : text)
        value = value * 10 + static_cast<unsigned>(c - '0');
    return value <= 255;
}

bool ParseTime(std::string_view text, std::int64_t& time)
{
    using namespace std::chrono;
    // 2025-01-31T12:00:00Z
    static constexpr std::string_view kShape = "0000-00-00T00:00:00Z";
    if (text == "-") {
        time = kNoTime;
        return true;
    }
    if (text.size() != kShape.size())
        return false;
    // A '0' in the shape stands for any digit, and the other characters must match exactly. This
    // must pass before number() runs, which subtracts '0' without checking.
    for (std::size_t i = 0; i < kShape.size(); ++i)
        if (kShape[i] == '0' ? !IsDigit(text[i]) : text[i] != kShape[i])
            return false;
    const auto number = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                              day{static_cast<unsigned>(number(8, 2))}};
    const int hours = number(11, 2);
    const int minutes = number(14, 2);
    const int seconds = number(17, 2);
    // The shape alone lets through 2025-02-30 or 24:00:00. date.ok() knows the length of each
    // month, and a leap second written as 60 is refused.
    if (!date.ok() || hours > 23 || minutes > 59 || seconds > 59)
        return false;
    // Seconds since 1970 in UTC. The 64-bit factor keeps the product of days and seconds from
    // overflowing an int. 1970-01-02T00:00:01Z gives 1 * 86400 + 1 = 86401.
    time = sys_days{date}.time_since_epoch().count() * std::int64_t{86400} + hours * 3600 + minutes * 60 + seconds;
    return true;
}

// ParseRecord refuses an empty detail field, so a record with nothing to tell gets the dash here.
// FormatEvidenceDetail itself returns an empty text for it.
std::string DetailOf(const Evidence& evidence)
{
    const std::string detail = FormatEvidenceDetail(evidence);
    return detail.empty() ? "-" : detail;
}

}  // namespace

// Writes the parts that are set, in a fixed order with one space between, such as "run=a
// strategy=b tier=2 precision=0.500000". Values are not escaped here: a run with a space in it
// would fail in ParseDetail when the finished line is checked.
std::string FormatEvidenceDetail(const Evidence& evidence)
{
    std::string detail;
    const auto add = [&](std::string_view key, const std::string& value) {
        if (!detail.empty())
            detail += ' ';
        detail.append(key).append("=").append(value);
    };
    if (!evidence.run.empty())
        add("run", evidence.run);
    if (!evidence.strategy.empty())
        add("strategy", evidence.strategy);
    // Tests that a tier is set, not its value, so tier 0 is written too.
    if (evidence.tier)
        add("tier", std::to_string(*evidence.tier));
    if (evidence.precision)
        add("precision", FormatPrecision(*evidence.precision));
    if (evidence.entry)
        add("entry", FormatHash(*evidence.entry));
    return detail;
}

namespace {

// What a line says, its texts pointing into the line: checked without a
// copy, since a list's evidence may run to millions of lines.
struct Fields {
    EvidenceKind kind = EvidenceKind::Listed;
    std::int64_t time = kNoTime;
    // False when the source field is the lone dash.
    bool hasSource = false;
    std::string_view run;
    std::string_view strategy;
    // Unset means the line gives no tier. CheckKind relies on telling that from a given 0, and
    // likewise for precision and entry.
    std::optional<unsigned> tier;
    std::optional<std::uint32_t> precision;
    std::optional<std::uint32_t> entry;
};

// True when the field is "-" or holds only whole %XX escapes.
bool IsEscaped(std::string_view field)
{
    // Each step skips the two digits just checked. When that leads past the end of the field, find
    // returns npos and the loop stops.
    for (std::size_t i = field.find('%'); i != std::string_view::npos; i = field.find('%', i + 3))
        if (i + 2 >= field.size() || !IsHexDigit(field[i + 1]) || !IsHexDigit(field[i + 2]))
            return false;
    return true;
}

// Fills what the detail says into fields; the text of the fault otherwise.
std::string ParseDetail(std::string_view detail, Fields& fields)
{
    if (detail == "-")
        return {};
    static constexpr std::string_view kKeys[] = {"run", "strategy", "tier", "precision", "entry"};
    bool seen[std::size(kKeys)] = {};
    // The test is <=, so a space at the very end still yields one empty pair, which is refused as
    // no key=value. Without one, start ends up at size + 1 and the loop stops.
    for (std::size_t start = 0; start <= detail.size();) {
        const std::size_t end = std::min(detail.find(' ', start), detail.size());
        const std::string_view pair = detail.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            return "the detail \"" + std::string(pair) + "\" is no key=value";
        const std::string_view key = pair.substr(0, equals);
        const std::string_view value = pair.substr(equals + 1);
        const auto known = std::find(std::begin(kKeys), std::end(kKeys), key);
        if (known == std::end(kKeys))
            return "the detail \"" + std::string(key) + "\" is not known";
        // Marks the key as seen and tells whether it already was, so a second "run=" is a fault
        // instead of silently replacing the first.
        if (std::exchange(seen[known - std::begin(kKeys)], true))
            return "the detail gives \"" + std::string(key) + "\" twice";
        // The branches store the value before valid is looked at. On a fault the caller gets the
        // message and must not use fields.
        bool valid = true;
        if (key == "run") {
            valid = IsToken(value, IsRunCharacter);
            fields.run = value;
        } else if (key == "strategy") {
            valid = IsToken(value, IsStrategyCharacter);
            fields.strategy = value;
        } else if (key == "tier") {
            unsigned tier = 0;
            valid = ParseSmallNumber(value, tier);
            fields.tier = tier;
        } else if (key == "precision") {
            std::uint32_t precision = 0;
            valid = ParsePrecision(value, precision);
            fields.precision = precision;
        } else {
            std::uint32_t entry = 0;
            valid = ParseHex8(value, entry);
            fields.entry = entry;
        }
        if (!valid)
            return "the " + std::string(key) + " \"" + std::string(value) + "\" is not valid";
    }
    return {};
}

// What each kind must carry, and may not.
std::string CheckKind(const Fields& fields)
{
    // These three belong to a guess. They are gathered once here, for the test after the switch
    // that keeps them off the other kinds.
    const bool guessing = !fields.strategy.empty() || fields.tier || fields.precision;
    switch (fields.kind) {
    case EvidenceKind::Guessed:
        // The tier may be missing, and so may the run and the entry.
        if (fields.strategy.empty() || !fields.precision)
            return "a guess needs its strategy and precision";
        break;
    case EvidenceKind::Found:
        if (!fields.hasSource || fields.time == kNoTime)
            return "a found name needs its archive and time";
        break;
    case EvidenceKind::Referenced:
        if (!fields.hasSource || !fields.entry)
            return "a referenced name needs its archive and entry";
        break;
    // Nothing is required of these two, but the tests below still limit them: a listed line with a
    // run is refused, an accepted one with a run passes.
    case EvidenceKind::Listed:
    case EvidenceKind::Accepted:
        break;
    }
    if (fields.kind != EvidenceKind::Guessed && guessing)
        return "only a guess has a strategy, tier and precision";
    if (fields.kind != EvidenceKind::Guessed && fields.kind != EvidenceKind::Accepted && !fields.run.empty())
        return "only a guess or an acceptance has a run";
    if (fields.entry && fields.kind != EvidenceKind::Referenced && fields.kind != EvidenceKind::Guessed)
        return "only a reference or a guess has an entry";
    return {};
}

// The fields of one line; the fault otherwise.
std::string ParseRecord(std::string_view line, evidence::Record& record, Fields& fields)
{
    // The record's texts are views into line, so whatever buffer holds line must outlive the
    // record and stay where it is.
    record.line = line;
    std::string_view parts[5];
    std::size_t at = 0;
    for (std::string_view& part : parts) {
        const std::size_t tab = line.find('\t', at);
        if (tab == std::string_view::npos)
            return "it needs six fields separated by tabs: hash, kind, time, source, detail, name";
        part = line.substr(at, tab - at);
        // After the last round this is just past the fifth tab, where the name begins.
        at = tab + 1;
    }
    record.name = line.substr(at);
    if (!ParseHex8(parts[0], record.hash))
        return "the hash \"" + std::string(parts[0]) + "\" is not eight hexadecimal digits";
    const auto kind = std::find(std::begin(kKindNames), std::end(kKindNames), parts[1]);
    if (kind == std::end(kKindNames))
        return "the kind \"" + std::string(parts[1]) + "\" is not known";
    record.kind = static_cast<EvidenceKind>(kind - std::begin(kKindNames));
    fields.kind = record.kind;
    record.time = parts[2];
    record.source = parts[3];
    record.detail = parts[4];
    if (!ParseTime(record.time, fields.time))
        return "the time \"" + std::string(record.time) + "\" is not of the form 2025-01-31T12:00:00Z";
    // A lone dash passes and means no source, while an empty field is refused.
    if (record.source.empty() || !IsEscaped(record.source))
        return "the source \"" + std::string(record.source) + "\" is not written as evidence writes it";
    // A source that really is a dash was written as %2D, so it still counts as given.
    fields.hasSource = record.source != "-";
    if (record.detail.empty())
        return "the detail is empty: \"-\" stands for none";
    if (std::string fault = ParseDetail(record.detail, fields); !fault.empty())
        return fault;
    // Runs after the kind, time, source and detail have been read into fields, since its rules
    // compare them with one another.
    if (std::string fault = CheckKind(fields); !fault.empty())
        return fault;
    if (record.name.empty())
        return "the name is empty";
    // The hash is worked out again from the name, so a line where either was changed without the
    // other is caught here, and lookups by hash can rely on the stored one.
    const std::uint32_t hash = PieceOf(record.name).hash;
    if (hash != record.hash)
        return "the hash " + FormatHash(record.hash) + " is not the name's (" + FormatHash(hash) + ")";
    return {};
}

// line counts from 1, as an editor shows it.
[[noreturn]] void ThrowDamaged(const std::string& path, std::size_t line, const std::string& fault)
{
    throw XpacError("Cannot read the evidence \"" + platform::FullPath(path) + "\", line " + std::to_string(line) +
                    ": " + fault);
}

// "\n" when the file's last line has no line end, so appended lines stay lines of their own.
std::string LineEndMissing(const std::string& path)
{
    platform::File file = platform::File::OpenForReading(path, platform::Sharing::OthersMayRead);
    const std::uint64_t size = file.Size();
    // Stays as it is for an empty file, which has no last line to end.
    char last = '\n';
    if (size > 0)
        file.ReadAt(size - 1, &last, 1);
    return last == '\n' ? std::string() : std::string("\n");
}

}  // namespace

// Indexes the table unchecked: grade must be one of the kNameGrades values.
const char* GradeName(NameGrade grade) { return kGradeNames[static_cast<std::size_t>(grade)]; }

const char* EvidenceKindName(EvidenceKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// Two kinds lead to Confirmed, a reference and an acceptance. For Found this gives the kind's face
// value; GradeTally may rate it lower when the find matches a guess.
NameGrade GradeOf(EvidenceKind kind)
{
    switch (kind) {
    case EvidenceKind::Guessed:
        return NameGrade::Guessed;
    case EvidenceKind::Found:
        return NameGrade::Found;
    case EvidenceKind::Referenced:
    case EvidenceKind::Accepted:
        return NameGrade::Confirmed;
    // Shares the final return with a value outside the enumeration, so both rank as Listed.
    case EvidenceKind::Listed:
        break;
    }
    return NameGrade::Listed;
}

// Found is the one kind left out, and GradeTally::Add keeps the same one apart.
bool IsOrigin(EvidenceKind kind) { return kind != EvidenceKind::Found; }

// Whole seconds are all that a line's time field holds, so a time taken here reads back unchanged.
std::int64_t EvidenceNow()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string FormatEvidenceTime(std::int64_t time)
{
    using namespace std::chrono;
    if (time == kNoTime)
        return "-";
    // floor rounds to the earlier day even before 1970, which keeps the seconds within the day
    // from going negative: -1 is day -1 with 86399 seconds left, 1969-12-31T23:59:59Z.
    const sys_days days{floor<std::chrono::days>(sys_seconds{seconds{time}}).time_since_epoch()};
    const year_month_day date{days};
    const std::int64_t inDay = time - days.time_since_epoch().count() * std::int64_t{86400};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60));
    return text;
}

std::string NewRunId()
{
    std::string text = FormatEvidenceTime(EvidenceNow());
    // 2025-01-31T12:00:00Z -> 20250131-120000
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '-' || c == ':' || c == 'Z'; }),
               text.end());
    // Must follow the removal above, which would take this dash out as well.
    std::replace(text.begin(), text.end(), 'T', '-');
    std::random_device random;
    char tag[8];
    // Four random digits tell apart runs begun in the same second. The result, such as
    // 20250131-120000-0a3f, is 20 characters that IsRunCharacter accepts, so it passes as a token
    // when read back.
    std::snprintf(tag, sizeof tag, "-%04x", static_cast<unsigned>(random() & 0xFFFF));
    return text + tag;
}

std::string EvidencePath(const std::string& listPath) { return listPath + ".evidence"; }

namespace evidence {

const Record& LineArena::Keep(std::string line)
{
    // Stored before it is parsed: the record's views must point into the kept string, not into the
    // parameter, which is gone after the call. Earlier records depend on lines_ leaving its
    // strings in place as it grows.
    lines_.push_back(std::move(line));
    const std::string& kept = lines_.back();
    Record& record = records_.emplace_back();
    Fields ignored;
    // Made by this program, so it reads back; the check keeps a fault here
    // from reaching the file.
    if (const std::string fault = ParseRecord(std::string_view(kept.c_str(), kept.size()), record, ignored); !fault.empty())
        throw XpacError("Cannot record evidence: " + fault);
    return record;
}

std::string RecordLine(std::uint32_t hash, std::string_view name, const Evidence& evidence)
{
    // The name goes into the line unescaped, so a line end in it would split the record, and Load
    // refuses a zero byte. The length 3 is given because the literal's own zero byte would
    // otherwise end it.
    if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw XpacError("Cannot record evidence: a name holds a line end");
    // The fields follow in the order ParseRecord splits them, with the name last because it may
    // hold tabs.
    std::string line = FormatHash(hash);
    line.append("\t").append(EvidenceKindName(evidence.kind));
    line.append("\t").append(FormatEvidenceTime(evidence.time));
    line.append("\t").append(Escape(evidence.source));
    line.append("\t").append(DetailOf(evidence));
    line.append("\t").append(name);
    return line;
}

std::string EscapeField(std::string_view text) { return Escape(text); }

// hash must be the name's own: Keep parses the new line, and a hash that differs from the computed
// one throws.
const Record& LineArena::Make(std::uint32_t hash, std::string_view name, const Evidence& evidence)
{
    return Keep(RecordLine(hash, name, evidence));
}

// A copy, which may outlive the buffer the record points into.
std::string LineOf(const Record& record) { return std::string(record.line); }

Evidence EvidenceOfRecord(const Record& record)
{
    // Checked when it was read or made: it parses.
    Fields fields;
    ParseTime(record.time, fields.time);
    ParseDetail(record.detail, fields);
    Evidence evidence;
    evidence.kind = record.kind;
    evidence.time = fields.time;
    // The record keeps the source as written in the line, so its escapes are undone here and a
    // dash becomes an empty text.
    Unescape(record.source, evidence.source);
    evidence.run = fields.run;
    evidence.strategy = fields.strategy;
    evidence.tier = fields.tier;
    evidence.precision = fields.precision;
    evidence.entry = fields.entry;
    return evidence;
}

std::string EvidenceText(const std::vector<const Record*>& records)
{
    // Adds up the exact length, line ends included, so the text is allocated once however many
    // records there are.
    std::size_t size = kEvidenceHeader.size() + 1;
    for (const Record* record : records)
        size += record->line.size() + 1;
    std::string text;
    text.reserve(size);
    // Written even when there are no records: Load accepts a file with the header alone, but not
    // an empty one.
    text.append(kEvidenceHeader).append("\n");
    for (const Record* record : records)
        text.append(record->line).append("\n");
    return text;
}

void GradeTally::Add(EvidenceKind kind, std::string_view source)
{
    // A find does not raise strongest_ yet, because the guess that lowers its worth may be added
    // later. Grade weighs the two once all records are in.
    if (kind == EvidenceKind::Found)
        foundIn_.push_back(source);
    else
        strongest_ = std::max(strongest_, brv::GradeOf(kind));
    if (kind == EvidenceKind::Guessed)
        guessedIn_.push_back(source);
}

// A name guessed for one archive and found just there remains Guessed, since the find may be no
// more than the guess coming back. Found in a second archive as well, it becomes Found. A stronger
// record, such as an acceptance, wins in either case.
NameGrade GradeTally::Grade() const
{
    // A guess whose archive is not known ("-") was sought in none in particular.
    const bool foundElsewhere = std::any_of(foundIn_.begin(), foundIn_.end(), [this](std::string_view archive) {
        return std::find(guessedIn_.begin(), guessedIn_.end(), archive) == guessedIn_.end();
    });
    if (foundElsewhere)
        return std::max(strongest_, NameGrade::Found);
    // Found only where its guess was sought: still a guess.
    return foundIn_.empty() ? strongest_ : std::max(strongest_, NameGrade::Guessed);
}

// A missing file gives an empty store with exists_ unset. A damaged one throws at its first bad
// line, so no partly read store is returned.
EvidenceStore EvidenceStore::Load(const std::string& path, Use use)
{
    EvidenceStore store;
    if (!platform::PathExists(path))
        return store;
    store.exists_ = true;
    // A line end after the last line, so that every line ends.
    store.text_ = std::make_unique<std::string>(ReadWholeFile(path));
    store.text_->push_back('\n');
    // The views in records_ point into this string, so it must not change from here on. It lives
    // on the heap behind a pointer, so moving the store leaves the views valid.
    const std::string_view text = *store.text_;
    // Lines run to some hundred bytes: one reserve spares most regrowing.
    store.records_.reserve(text.size() / 96);
    std::size_t number = 0;
    Fields parsed;
    // The + 1 leaves out the line end added above: a file that already ended with one does not
    // yield an extra empty line.
    for (std::size_t start = 0; start + 1 < text.size();) {
        // memchr cannot come back null, as start lies inside the text and the text ends with a
        // line end.
        const std::size_t end =
            static_cast<std::size_t>(static_cast<const char*>(std::memchr(text.data() + start, '\n', text.size() - start)) -
                                     text.data());
        ++number;
        std::size_t length = end - start;
        // Takes CR LF files too, the header line included.
        if (length > 0 && text[start + length - 1] == '\r')
            --length;
        const std::string_view line(text.data() + start, length);
        if (line.find('\0') != std::string_view::npos)
            ThrowDamaged(path, number, "it holds a zero byte");
        start = end + 1;
        if (number == 1) {
            if (line != kEvidenceHeader)
                ThrowDamaged(path, number, "the first line must read \"" + std::string(kEvidenceHeader) + "\"");
            continue;
        }
        // Skipped but already counted, so a later fault still names the right line.
        if (line.empty())
            continue;
        Record record;
        // Cleared for each line, as ParseDetail sets just the keys it meets. A tier left over from
        // a guess would make CheckKind refuse the found line after it.
        parsed = Fields();
        if (const std::string fault = ParseRecord(line, record, parsed); !fault.empty())
            ThrowDamaged(path, number, fault);
        store.records_.push_back(record);
    }
    // Reached with zero only for an empty file, whose text is just the added line end and never
    // enters the loop.
    if (number == 0)
        ThrowDamaged(path, 1, "the first line must read \"" + std::string(kEvidenceHeader) + "\"");
    // Positions are 32-bit, and 0xFFFFFFFF is the mark of an empty slot in HashIndex.
    if (store.records_.size() >= 0xFFFFFFFFu)
        ThrowDamaged(path, number, "it holds more lines than evidence may");
    // With Use::Records the sort is spared, and FirstOf then finds nothing.
    if (use == Use::Lookups)
        store.BuildIndex();
    return store;
}

void EvidenceStore::BuildIndex()
{
    // Sorted as pairs, which the sort reads in order, not through the records.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs(records_.size());
    for (std::uint32_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {records_[i].hash, i};
    // Pairs with equal hashes fall in order of their position, so the records of one hash stay in
    // file order. Hashes 9, 4, 9 give (4,1), (9,0), (9,2): byHash_ becomes 1, 0, 2, and first_
    // leads from 4 to 0 and from 9 to 1.
    std::sort(pairs.begin(), pairs.end());
    byHash_.resize(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i)
        byHash_[i] = pairs[i].second;
    // The first position of each hash is the one kept.
    first_.Reserve(records_.size());
    for (std::uint32_t at = 0; at < byHash_.size(); ++at)
        first_.Insert(records_[byHash_[at]].hash, at);
}

// Gives a position in byHash_, not in records_. For an unknown hash it is one past the last, like
// an end iterator.
std::size_t EvidenceStore::FirstOf(std::uint32_t hash) const
{
    const std::optional<std::uint32_t> at = first_.Find(hash);
    return at ? *at : byHash_.size();
}

NameGrade EvidenceStore::GradeOf(std::uint32_t hash, std::string_view name) const
{
    GradeTally tally;
    // All records go into the tally before the grade is asked for, because their order in the file
    // must not decide it.
    ForName(hash, name, [&](const Record& record) { tally.Add(record); });
    return tally.Grade();
}

}  // namespace evidence

void CheckEvidenceTarget(const std::string& listPath)
{
    // Loaded for its checks alone: damage throws, and the store is dropped. A missing file passes,
    // since AppendEvidence starts a new one.
    evidence::EvidenceStore::Load(EvidencePath(listPath), evidence::EvidenceStore::Use::Records);
}

namespace evidence {

void AppendEvidence(const std::string& listPath, const std::vector<NamedEvidence>& names)
{
    const std::string path = EvidencePath(listPath);
    LineArena arena;
    // A new file begins with the header that Load demands. An existing one gets at most the line
    // end its last line lacks.
    std::string lines = platform::PathExists(path) ? LineEndMissing(path) : std::string(kEvidenceHeader) + '\n';
    std::size_t recorded = 0;
    for (const NamedEvidence& name : names) {
        const std::uint32_t hash = PieceOf(name.name).hash;
        for (const Evidence& evidence : name.evidence) {
            // Going through the arena parses each new line before anything is written, so a fault
            // in the last record leaves the file as it was.
            lines += LineOf(arena.Make(hash, name.name, evidence)) + '\n';
            ++recorded;
        }
    }
    // Without this test, a call with no evidence would create a file holding just the header.
    if (recorded > 0)
        AppendToFile(path, lines);
}

}  // namespace evidence

AppendedNames AppendNamesWithEvidence(const std::string& listPath, const std::vector<NamedEvidence>& names)
{
    // Comes before the list is touched: if the evidence file is damaged, this throws and no name
    // has been added yet.
    CheckEvidenceTarget(listPath);
    std::vector<std::string> texts;
    texts.reserve(names.size());
    for (const NamedEvidence& name : names)
        texts.push_back(name.name);
    AppendedNames appended = AppendNames(listPath, texts);
    std::vector<NamedEvidence> written;
    // texts was filled in the order of names, so an index into one fits the other. Names that were
    // not added get no evidence: with indexes 0 and 2 of three names, the second is left out.
    for (const std::size_t index : appended.addedIndexes)
        written.push_back(names[index]);
    evidence::AppendEvidence(listPath, written);
    return appended;
}

}  // namespace brv
