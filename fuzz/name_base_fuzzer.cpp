// The names list reader against a plain model of the list's rules: the text
// ends at its first zero byte, a leading UTF-8 byte-order mark is dropped,
// CR LF, CR and LF end lines, a line end at the very end starts no line, and
// every non-empty line is named, the first line in file order winning a hash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "brv_hash.h"
#include "fuzz_support.h"
#include "xpac/entry_name.h"
#include "xpac/hash_text.h"
#include "xpac/name_base.h"
#include "xpac/xpac_error.h"

namespace {

std::vector<std::string> ModelLines(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        lines.push_back(std::move(line));
        line.clear();
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = (fuzz::ScratchFolder() / "names.list").string();
    fuzz::WriteBytes(path, data, size);

    brv::NameBase base;
    std::size_t pumps = 0;
    try {
        // With a pump the load hashes on this thread, as the window does;
        // starting helper threads for every run would only slow the fuzzer.
        base.LoadNameBase(path, [&pumps] { ++pumps; });
    } catch (const brv::XpacError& error) {
        fuzz::Check(false, std::string("a list that exists failed to load: ") + error.what());
    }
    fuzz::Check(!base.IsLoading(), "the base still says it is loading");

    const std::vector<std::string> lines = ModelLines(data, size);
    fuzz::Check(base.Lines().Count() == lines.size(), "line count differs from the model");
    std::unordered_map<std::uint32_t, std::string> first;
    std::size_t named = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        fuzz::Check(base.Lines()[i] == lines[i], "a line differs from the model");
        if (lines[i].empty())
            continue;
        ++named;
        first.emplace(brv_hash(lines[i].c_str()), lines[i]);
    }
    fuzz::Check(base.RecordCount() == named, "record count differs from the model");
    fuzz::Check(base.DistinctHashes() == first.size(), "index size differs from the model");
    fuzz::Check(pumps == lines.size() + 1, "the pump was not given once per line and once after the load");
    for (const auto& [hash, name] : first)
        fuzz::Check(base.ResolveName(hash) == name, "a hash resolved to another line than its first");

    // Hashes no line has: taken from the input's own bytes, so the fuzzer can
    // aim at the probe sequences of the index.
    for (std::size_t at = 0; at + 4 <= size && at < 64; at += 4) {
        const std::uint32_t hash = std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
                                   std::uint32_t{data[at + 2]} << 16 | std::uint32_t{data[at + 3]} << 24;
        if (!first.contains(hash))
            fuzz::Check(base.ResolveName(hash) == brv::FallbackName(hash), "an unknown hash did not fall back");
    }
    return 0;
}
