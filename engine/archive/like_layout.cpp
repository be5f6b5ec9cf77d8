/*
 * The constructor settles which records exist and where each gets its bytes, Place gives them
 * offsets, and Table, Pieces and Packed read the results from the same record list. Place must run
 * before those three: until then every offset is 0 and no record is marked as sharing. Records
 * point into the caller's files vector, so it must neither go away nor reallocate while the layout
 * is in use.
 */
#include "archive/like_layout.h"

#include <map>
#include <tuple>

namespace brv {

LikeLayout::LikeLayout(const ArchiveTable& model, std::vector<PackedEntry>* files)
    : alignment_(DataAlignment(model.entries))
{
    std::map<std::uint32_t, PackedEntry*> byHash;
    // emplace keeps the first file of a hash, so a later one with the same hash never supplies a
    // model record.
    if (files != nullptr)
        for (PackedEntry& file : *files)
            byHash.emplace(file.nameHash, &file);
    // False marks a hash already listed in leftOut_, true one that a file serves.
    std::map<std::uint32_t, bool> used;
    for (const XpacEntry& entry : model.entries) {
        const PackedEntry* file = nullptr;
        std::uint32_t size = entry.dataSize;
        if (files != nullptr) {
            const auto found = byHash.find(entry.nameHash);
            if (found == byHash.end()) {
                if (used.emplace(entry.nameHash, false).second)
                    leftOut_.push_back(entry.nameHash);
                continue;
            }
            used[entry.nameHash] = true;
            file = found->second;
            size = file->dataSize;
        }
        records_.push_back({{entry.nameHash, 0, size, entry.reserved},
                            file,
                            entry.dataOffset,
                            entry.dataOffset % alignment_ == 0,
                            true});
    }
    // A hash the model lacks is not in used yet; operator[] adds it as false, so its file is
    // appended here.
    if (files != nullptr)
        for (const PackedEntry& file : *files)
            if (!used[file.nameHash])
                records_.push_back({{file.nameHash, 0, file.dataSize, 0}, &file, 0, false, false});
}

void LikeLayout::Place(const std::string& tooFar)
{
    DataPlacer placer(TableEnd(records_.size()), alignment_, tooFar);
    // Records of one hash that shared one range in the model: what a game
    // reads through any of them stays the same bytes.
    std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::uint32_t> placed;
    for (Record& like : records_) {
        const std::uint32_t size = like.record.dataSize;
        // With a 100-byte file for hash 7, two records at model offset 4096 share one new offset,
        // while a third at 8192 gets its own copy of the same file.
        if (like.fromModel && size != 0) {
            const auto shared = placed.find({like.record.nameHash, like.modelOffset, size});
            if (shared != placed.end()) {
                like.record.dataOffset = shared->second;
                like.sharesEarlier = true;
                continue;
            }
        }
        // An empty record passes true only if its model offset was a multiple of the alignment: at
        // 2048, 6144 is and 6150 is not.
        like.record.dataOffset = placer.Place(size, size != 0 || like.alignedInModel);
        if (like.fromModel && size != 0)
            placed.emplace(std::make_tuple(like.record.nameHash, like.modelOffset, size), like.record.dataOffset);
    }
}

std::vector<XpacEntry> LikeLayout::Table() const
{
    std::vector<XpacEntry> table;
    table.reserve(records_.size());
    for (const Record& like : records_)
        table.push_back(like.record);
    return table;
}

std::vector<DataPiece> LikeLayout::Pieces() const
{
    std::vector<DataPiece> pieces;
    for (const Record& like : records_) {
        // The earlier record's piece already covers these bytes.
        if (like.sharesEarlier)
            continue;
        // An empty file still goes through the writer, which checks it is as listed.
        if (like.file != nullptr)
            pieces.push_back({like.record.dataOffset, like.record.dataSize, like.file});
        else if (like.record.dataSize != 0)
            pieces.push_back({like.record.dataOffset, like.record.dataSize, nullptr, like.modelOffset});
    }
    return pieces;
}

std::vector<PackedEntry> LikeLayout::Packed() const
{
    std::vector<PackedEntry> packed;
    std::map<std::uint32_t, bool> listed;
    for (const Record& like : records_) {
        if (like.file == nullptr || !listed.emplace(like.record.nameHash, true).second)
            continue;
        packed.push_back(*like.file);
        packed.back().dataOffset = like.record.dataOffset;
    }
    return packed;
}

}  // namespace brv
