#pragma once

// Naming an entry where it stands: Edit > Name This Entry on a row shown
// under its fallback name, or a name typed into the hash box whose hash is
// such an entry. The typed name is taken only when it hashes to the entry's
// hash ('/' or '\' between folders) and is safe as a path; it then goes into
// the main names list, through the engine's one way of adding names to a
// list (never unsafe, never a line twice), and the entry shows it at once.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "explorer_model.h"
#include "names_lists.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"

class NameEntryDialog : public toolkit::TForm {
public:
    explicit NameEntryDialog(HWND owner);

    toolkit::TEdit entry;  // the name it shows now
    toolkit::TEdit name;
    toolkit::TEdit said;   // the typed name's hash, or why it was not taken
    toolkit::TButton ok;
    toolkit::TButton cancel;

    // Shows the dialog until give takes a name (it returns empty) or the
    // user cancels; give returns why it did not take one.
    bool Execute(const std::string& shown, const std::function<std::string(const std::string&)>& give);

protected:
    bool ShortCut(const MSG& message) override;

private:
    void Accept();
    std::function<std::string(const std::string&)> give_;
};

class NameEntry {
public:
    NameEntry(HWND owner, explorer::ArchiveModel& model, const NamesLists& names)
        : owner_(owner), model_(model), names_(names)
    {
    }

    // True for an entry shown under its fallback name.
    bool CanName(std::uint32_t entry) const;
    // Asks for the name until one is taken or the dialog is cancelled.
    void Ask(std::uint32_t entry);
    // After Go To found the entry by the typed name: offers to name it so,
    // when it shows its fallback name and the name fits it.
    void Offer(std::uint32_t entry, const std::string& typed);
    // Names the entry with the typed name; why not (NameRefusal), empty
    // once named. Throws what adding to the list throws, naming nothing.
    std::string Give(std::uint32_t entry, const std::string& typed);

    // Told once an entry is named.
    std::function<void(std::uint32_t entry)> OnNamed;

private:
    HWND owner_;
    explorer::ArchiveModel& model_;
    const NamesLists& names_;
};
