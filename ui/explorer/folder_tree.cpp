/*
 * Keeps a tree view in step with the model's folders while making items only when needed. Fill
 * starts over with the root, Expanding adds a folder's children when it is opened, and Choose
 * makes whatever is lacking on the way to a folder. items_ maps a folder's index to its item and
 * is sized by Fill, so an index beyond it is ignored.
 */
#include "folder_tree.h"

#include <string>

FolderTree::FolderTree(toolkit::TTreeView& view, const explorer::ArchiveModel& model) : view_(view), model_(model) {}

void FolderTree::Fill(std::uint32_t folder)
{
    view_.Clear();
    items_.clear();
    chosen_ = explorer::kRootFolder;
    if (!model_.IsOpen())
        return;
    items_.assign(model_.Folders().size(), nullptr);
    AddItem(explorer::kRootFolder, nullptr);
    view_.Expand(items_[explorer::kRootFolder]);
    Choose(folder < items_.size() ? folder : explorer::kRootFolder);
}

void FolderTree::Choose(std::uint32_t folder)
{
    if (folder >= items_.size())
        return;
    chosen_ = folder;
    view_.Select(ItemOf(folder));
}

void FolderTree::ChooseParent()
{
    if (chosen_ != explorer::kRootFolder && chosen_ < items_.size())
        Choose(model_.Folders()[chosen_].parent);
}

void FolderTree::Selected(LPARAM folder)
{
    // A negative value turns into a huge one in the cast and fails the test as well.
    if (static_cast<std::size_t>(folder) < items_.size())
        chosen_ = static_cast<std::uint32_t>(folder);
}

void FolderTree::Expanding(LPARAM folder)
{
    if (static_cast<std::size_t>(folder) < items_.size())
        AddChildren(static_cast<std::uint32_t>(folder));
}

void FolderTree::AddItem(std::uint32_t folder, HTREEITEM parent)
{
    const explorer::Folder& made = model_.Folders()[folder];
    items_[folder] = view_.Add(parent, made.name + " (" + std::to_string(made.entries) + ")",
                               static_cast<LPARAM>(folder), !made.children.empty());
}

void FolderTree::AddChildren(std::uint32_t folder)
{
    // Skipping children already made lets a folder be opened again without doubling them.
    for (const std::uint32_t child : model_.Folders()[folder].children)
        if (items_[child] == nullptr)
            AddItem(child, items_[folder]);
}

HTREEITEM FolderTree::ItemOf(std::uint32_t folder)
{
    // The folders up to the nearest one with an item (the root has one),
    // then the children of each from the top down.
    std::vector<std::uint32_t> missing;
    // With root > a > b > c and items down to a, choosing c collects c and b; then a's children
    // are made, and b's after them.
    for (std::uint32_t at = folder; items_[at] == nullptr; at = model_.Folders()[at].parent)
        missing.push_back(at);
    for (auto at = missing.rbegin(); at != missing.rend(); ++at)
        AddChildren(model_.Folders()[*at].parent);
    return items_[folder];
}
