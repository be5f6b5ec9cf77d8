#pragma once

// What the window shows of each name's evidence, from the files beside the
// names lists: the grade in the list's Grade column (a guess marked so that
// it stands out, and the rivals counted), the name's evidence and rivals in
// the Name Evidence box; and a person's word on a name, Confirm Name and
// Drop Guess, recorded beside the list whose line gives the name, as xpac
// names confirm and names drop --name record it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "explorer_model.h"
#include "xpac/entry_listing.h"
#include "xpac/name_evidence.h"
#include "xpac/names_append.h"

// The evidence of the lists a base was read from, graded on the worker
// (it reads every evidence file) and taken by the window whole.
struct GradedNames {
    explorer::SharedNames base;
    std::vector<std::string> paths;
    std::optional<brv::NameGrades> grades;
    // A damaged evidence file is no failure: its list's names show as
    // listed, and a warning tells why.
    std::vector<std::string> warnings;
};

// The base the window names entries from and the lists it was read from,
// in their order, graded.
GradedNames GradeNames(explorer::SharedNames base, std::vector<std::string> paths);

// Puts names a person gave (to entries of archivePath) into the list,
// recorded as accepted by a person beside it; where the list's evidence is
// damaged they go in as plain names, as its warning told. Throws what
// AppendNames throws.
brv::AppendedNames AppendNamesGivenByPerson(const std::string& listPath, const std::vector<std::string>& names,
                                           const std::string& archivePath);

class NameEvidence {
public:
    void Take(GradedNames graded) { graded_ = std::move(graded); }
    const std::vector<std::string>& Warnings() const { return graded_.warnings; }

    // The Grade column: empty for an entry no list names.
    std::string GradeCell(const explorer::ArchiveModel& model, std::uint32_t entry) const;
    // True for an entry a list names, and for one whose name a search guessed.
    bool IsNamed(const explorer::ArchiveModel& model, std::uint32_t entry) const;
    bool IsGuessed(const explorer::ArchiveModel& model, std::uint32_t entry) const;
    // The grade and rivals of the entry's name as xpac list writes them.
    void List(const explorer::ArchiveModel& model, std::uint32_t entry, brv::ListedEntry& listed) const;
    // The Name Evidence box's text.
    std::string Details(const explorer::ArchiveModel& model, std::uint32_t entry) const;

    // Records the entry's name as accepted by a person, or takes back its
    // guesses (the name leaves its list unless something else brought it
    // in); the lists are to be read again afterwards. A line for the status
    // bar; nothing when the entry has no name to take it. Throws what writing
    // the list's evidence throws.
    std::optional<std::string> Confirm(const explorer::ArchiveModel& model, std::uint32_t entry) const;
    std::optional<std::string> DropGuess(const explorer::ArchiveModel& model, std::uint32_t entry) const;

private:
    // The list's name of the entry, and the list that gives it.
    struct Named {
        std::string_view name;
        std::string list;
    };
    std::optional<Named> NameOf(const explorer::ArchiveModel& model, std::uint32_t entry) const;

    GradedNames graded_;
};
