/*
 * Joins the evidence kept for names to the list and the menu. New evidence is taken in first and
 * the list drawn again from it; the commands act on exactly one selected row, and a recorded
 * answer is passed on through OnRecorded so that the lists are read again.
 */
#include "evidence_commands.h"

#include "explorer_texts.h"
#include "name_evidence_box.h"
#include "refused.h"
#include "toolkit/application.h"

using toolkit::Application;

EvidenceCommands::EvidenceCommands(HWND owner, const explorer::ArchiveModel& model, NameEvidence& evidence,
                                   ArchiveView& view, toolkit::TVirtualList& list, const ExplorerWork& work)
    : owner_(owner), model_(model), evidence_(evidence), view_(view), list_(list), work_(work)
{
}

void EvidenceCommands::Wire(ExplorerMenu& menu)
{
    // The list calls this both for its cells and for sorting by Grade, so this object has to live
    // as long as the list uses it.
    view_.Rows().GradeText = [this](std::uint32_t entry) { return evidence_.GradeCell(model_, entry); };
    menu.confirmName.SetOnClick([this] { Record(true); });
    menu.dropGuess.SetOnClick([this] { Record(false); });
    menu.nameEvidence.SetOnClick([this] { ShowDetails(); });
}

void EvidenceCommands::TellState(MenuState& state) const
{
    // With no row or several selected, both flags keep the values MenuState starts with.
    if (const std::vector<std::uint32_t> rows = view_.Rows().SelectedEntries(); rows.size() == 1) {
        state.namedRow = evidence_.IsNamed(model_, rows.front());
        state.guessedRow = evidence_.IsGuessed(model_, rows.front());
    }
}

// What the window shows of the names' evidence follows the lists it names
// entries from; a damaged evidence file is told in a box, and the names go on
// without it.
void EvidenceCommands::Take(GradedNames& graded)
{
    // The list is refreshed before the boxes, since a message box holds this call until it is
    // closed.
    evidence_.Take(std::move(graded));
    list_.Refresh();
    for (const std::string& warning : evidence_.Warnings())
        Application.ShowMessageBox(owner_, warning + explorer_texts::kEvidenceIgnored, explorer_texts::kTitle,
                                   MB_OK | MB_ICONWARNING);
}

void EvidenceCommands::Record(bool confirm)
{
    const std::vector<std::uint32_t> rows = view_.Rows().SelectedEntries();
    if (Refused(!work_.Busy() && rows.size() == 1))
        return;
    // An empty result means nothing was recorded: no notice is shown and the lists are not read
    // again.
    const std::optional<std::string> done =
        confirm ? evidence_.Confirm(model_, rows.front()) : evidence_.DropGuess(model_, rows.front());
    if (Refused(done.has_value()))
        return;
    view_.SetNotice(*done);
    // Called without a test for an empty function, so OnRecorded has to be set before the menu can
    // be used.
    OnRecorded();
}

void EvidenceCommands::ShowDetails() const
{
    const std::vector<std::uint32_t> rows = view_.Rows().SelectedEntries();
    if (!Refused(rows.size() == 1))
        NameEvidenceBox(owner_, evidence_.Details(model_, rows.front())).Execute();
}
