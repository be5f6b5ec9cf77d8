/*
 * Gathers what the model and the pending changes know of one entry into pairs of label and text.
 * The two are asked separately, the changes by the entry's hash, so an entry can read as known and
 * still have a removal pending. The rows for a listed name and a data source appear only where
 * there is one to tell.
 */
#include "entry_properties.h"

#include "entry_filter.h"
#include "xpac/hash_text.h"

namespace explorer {

namespace {

std::string StateDescription(EntryState state)
{
    switch (state) {
    case EntryState::Known:
        return "known: named by the names list";
    case EntryState::Unknown:
        return "unknown: no names list names its hash";
    case EntryState::Refused:
        return "refused: the name a list gives is unsafe as a path";
    case EntryState::Added:
        return "added: not in the archive until Save";
    }
    return {};
}

}  // namespace

Properties EntryProperties(ArchiveModel& model, const PendingChanges& changes, std::size_t index)
{
    const Entry& entry = model.At(index);
    Properties fields;
    fields.emplace_back("Name", model.Name(index));
    const std::string& folder = model.Folders()[entry.folder].path;
    fields.emplace_back("Folder", folder.empty() ? "(top)" : folder);
    fields.emplace_back("Hash", brv::FormatHash(entry.hash));
    // A pending addition's offset field is the index of its source file in the model, not a place
    // in the archive, so it is not shown.
    if (model.IsPending(index)) {
        fields.emplace_back("Entry", "not in the table until Save");
        fields.emplace_back("Offset", "none until Save");
    } else {
        fields.emplace_back("Entry", std::to_string(index + 1) + " of " + std::to_string(model.Count()) + " in table order");
        fields.emplace_back("Offset", brv::FormatOffset(entry.offset) + " (" + std::to_string(entry.offset) + ")");
    }
    // For an entry that ShowPending has marked as replaced, this is the chosen file's size, while
    // the offset stays the archive's.
    fields.emplace_back("Size", std::to_string(entry.size) + " bytes (" + SizeText(entry.size) + ")");
    fields.emplace_back("Type", std::string(model.TypeOf(index).name));
    fields.emplace_back("State", StateDescription(entry.state));
    // The model leaves a refused entry without a name, so the Name row holds the fallback name and
    // the list is asked again by hash.
    if (entry.state == EntryState::Refused) {
        if (const auto listed = model.Names()->FindName(entry.hash))
            fields.emplace_back("Listed name", std::string(*listed));
    }
    const Change* change = changes.Find(entry.hash);
    fields.emplace_back("Pending change", change == nullptr ? "none" : std::string(ChangeText(change->kind)));
    if (change != nullptr && !change->sourcePath.empty())
        fields.emplace_back("Data from", change->sourcePath);
    return fields;
}

}  // namespace explorer
