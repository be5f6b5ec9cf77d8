#pragma once

// The layout of an archive written in the form of another, for pack --like
// and for Compact alike: the model's records in its table order with their
// reserved words, records of one hash that shared one range in the model
// sharing one again, every other record with data of its own, all laid out
// after the table in table order at the model's alignment.

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "xpac/pack.h"
#include "xpac/xpac_format.h"

namespace brv {

class LikeLayout {
public:
    // files gives the records their data by hash: a record of the model with
    // no file is left out (LeftOut), and files the model lacks follow its
    // records in the order given. Without files every record keeps the
    // model's own bytes, read from the old archive when written.
    LikeLayout(const ArchiveTable& model, std::vector<PackedEntry>* files);

    // Gives every record its offset. Throws tooFar once the data would pass
    // what offsets reach.
    void Place(const std::string& tooFar);

    std::vector<XpacEntry> Table() const;
    // The data to write, in offset order.
    std::vector<DataPiece> Pieces() const;
    // Each file once, with the offset of its first record.
    std::vector<PackedEntry> Packed() const;
    // The model's hashes with no file, each once, in table order.
    const std::vector<std::uint32_t>& LeftOut() const { return leftOut_; }

private:
    struct Record {
        XpacEntry record;
        const PackedEntry* file;  // nullptr: the model's bytes at modelOffset
        std::uint32_t modelOffset;
        bool alignedInModel;
        bool fromModel;
        bool sharesEarlier = false;  // its data is an earlier record's
    };

    const std::uint32_t alignment_;
    std::vector<Record> records_;
    std::vector<std::uint32_t> leftOut_;
};

}  // namespace brv
