/*
 * Three modal windows that gather a choice and hand it back, changing nothing in an archive
 * themselves. Each constructor builds its controls, wires the buttons and calls RunCreate; Execute
 * then fills or focuses the controls and blocks in ShowModal. The confirming button goes through
 * Accept, which refuses with a beep and leaves the window open until the choice is usable, and
 * ends with EndModal(IDOK). Cancel, Close and Esc go through Close instead, which Execute reports
 * as no choice. The two lists hold no text of their own: they ask Cell for it, from rows the
 * dialog keeps.
 */
#include "mod_dialogs.h"

#include <algorithm>
#include <utility>

#include "explorer_texts.h"
#include "toolkit/application.h"
#include "xpac/entry_name.h"

namespace {

constexpr toolkit::FormDesign kInfoDesign{"TpModInfo", explorer_texts::kModInfoTitle, 380, 170, false,
                                          toolkit::Position::MainFormCenter};
constexpr toolkit::FormDesign kCheckDesign{"TpModCheck", explorer_texts::kModCheckTitle, 580, 380, false,
                                           toolkit::Position::MainFormCenter};
constexpr toolkit::FormDesign kAppliedDesign{"TpAppliedMods", explorer_texts::kAppliedModsTitle, 500, 300, false,
                                             toolkit::Position::MainFormCenter};

// The values are column indexes into the headings each list is built with, so a heading moved or
// added in a constructor needs the same change here, or Cell fills the wrong column.
enum CheckColumn { kEntryColumn, kStateColumn, kModColumn };
enum AppliedColumn { kOrderColumn, kNameColumn, kVersionColumn, kAuthorColumn, kEntriesColumn };

// Esc closes each of these windows.
bool Escaped(toolkit::TForm& form, const MSG& message)
{
    // True tells the caller that the key was acted on; anything but a pressed Esc is left alone,
    // so a ShortCut can end with this call after its own keys.
    if (message.message != WM_KEYDOWN || message.wParam != VK_ESCAPE)
        return false;
    form.Close();
    return true;
}

}  // namespace

// ---- The mod's name and the rest

ModInfoDialog::ModInfoDialog(HWND owner)
    : TForm(kInfoDesign, owner),
      nameLabel(*this, {12, 15, 76, 13}, explorer_texts::kModName, "Tahoma", 11, DEFAULT_CHARSET),
      name(*this, {92, 12, 276, 21}, false),
      versionLabel(*this, {12, 43, 76, 13}, explorer_texts::kModVersion, "Tahoma", 11, DEFAULT_CHARSET),
      version(*this, {92, 40, 276, 21}, false),
      authorLabel(*this, {12, 71, 76, 13}, explorer_texts::kModAuthor, "Tahoma", 11, DEFAULT_CHARSET),
      author(*this, {92, 68, 276, 21}, false),
      descriptionLabel(*this, {12, 99, 76, 13}, explorer_texts::kModDescription, "Tahoma", 11, DEFAULT_CHARSET),
      description(*this, {92, 96, 276, 21}, false),
      ok(*this, {210, 134, 74, 25}, "OK"),
      cancel(*this, {294, 134, 74, 25}, explorer_texts::kCancel)
{
    ok.OnClick = [this] { Accept(); };
    cancel.OnClick = [this] { Close(); };
    RunCreate();
}

// info is both the starting text and the result. It is written only after OK, so a cancelled
// dialog leaves the caller's values as they were.
bool ModInfoDialog::Execute(brv::ModInfo& info)
{
    name.SetText(info.name);
    version.SetText(info.version);
    author.SetText(info.author);
    description.SetText(info.description);
    name.SetFocus();
    // Selects the whole name, so that typing replaces the one offered.
    SendMessageA(name.Handle(), EM_SETSEL, 0, -1);
    if (ShowModal() != IDOK)
        return false;
    // The values are given by position: name, version, author, description must match the order of
    // ModInfo's fields.
    info = {name.Text(), version.Text(), author.Text(), description.Text()};
    return true;
}

// Reached from the OK button and from Enter in a box, so both apply the same rule.
void ModInfoDialog::Accept()
{
    // The name is how the mod is applied, listed and reverted.
    if (name.Text().empty()) {
        toolkit::Application.Beep();
        name.SetFocus();
        return;
    }
    EndModal(IDOK);
}

// Enter counts as OK only while one of the four boxes has the focus; on a button it is not taken
// here, so Enter on Cancel does not accept the form.
bool ModInfoDialog::ShortCut(const MSG& message)
{
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
        (message.hwnd == name.Handle() || message.hwnd == version.Handle() || message.hwnd == author.Handle() ||
         message.hwnd == description.Handle())) {
        Accept();
        return true;
    }
    return Escaped(*this, message);
}

// ---- The check's list

ModCheckDialog::ModCheckDialog(HWND owner, std::vector<brv::EntryCheck> checks)
    : TForm(kCheckDesign, owner),
      list(*this, {12, 12, 556, 266}, {{"Entry", 250}, {"State", 150}, {"Mod", 130}}),
      summary(*this, {12, 286, 556, 21}, true),
      force(*this, {12, 314, 400, 21}, explorer_texts::kForceStale),
      apply(*this, {410, 343, 74, 25}, explorer_texts::kApply),
      cancel(*this, {494, 343, 74, 25}, explorer_texts::kCancel),
      checks_(std::move(checks))
{
    list.SetPathColumn(kEntryColumn);
    // The callback reads checks_, which is declared after the list and so built after it; wiring
    // and counting therefore wait for the constructor's body.
    list.CellText = [this](std::size_t row, int column) { return Cell(row, column); };
    list.SetCount(checks_.size());
    summary.SetText(brv::TallyOfChecks(checks_));
    apply.OnClick = [this] { Accept(); };
    cancel.OnClick = [this] { Close(); };
    RunCreate();
}

bool ModCheckDialog::Execute()
{
    apply.SetFocus();
    return ShowModal() == IDOK;
}

// Builds a cell's text anew on each call from checks_; a row or column outside the list gives an
// empty text.
std::string ModCheckDialog::Cell(std::size_t row, int column) const
{
    if (row >= checks_.size())
        return {};
    const brv::EntryCheck& check = checks_[row];
    switch (column) {
    case kEntryColumn:
        // An entry known only by its hash has no name, so a name made from the hash stands in for
        // it.
        return check.entry.name.empty() ? brv::FallbackName(check.entry.hash) : check.entry.name;
    case kStateColumn:
        // An entry that an earlier mod also supplies names that mod after its state, as in
        // "<state> (over FirstMod)".
        return std::string(brv::EntryStateName(check.state)) +
               (check.earlierMod.empty() ? std::string() : " (over " + check.earlierMod + ")");
    case kModColumn:
        return check.mod;
    default:
        return {};
    }
}

// One stale entry is enough to refuse while the box is unticked. The refusal replaces the tally in
// the summary line and the window stays open, so the user can tick the box and press Apply again.
void ModCheckDialog::Accept()
{
    const bool stale = std::any_of(checks_.begin(), checks_.end(),
                                   [](const brv::EntryCheck& check) { return check.state == brv::EntryState::Stale; });
    if (stale && !Forced()) {
        summary.SetText(explorer_texts::kStaleRefused);
        toolkit::Application.Beep();
        return;
    }
    EndModal(IDOK);
}

bool ModCheckDialog::ShortCut(const MSG& message) { return Escaped(*this, message); }

// ---- The applied mods

AppliedModsDialog::AppliedModsDialog(HWND owner, const brv::ModStatus& status)
    : TForm(kAppliedDesign, owner),
      list(*this, {12, 12, 476, 210}, {{"#", 30}, {"Mod", 170}, {"Version", 70}, {"Author", 110}, {"Entries", 60}}),
      notice(*this, {12, 230, 476, 21}, true),
      revert(*this, {330, 263, 74, 25}, explorer_texts::kRevert),
      close(*this, {414, 263, 74, 25}, explorer_texts::kClose),
      mods_(status.mods)
{
    list.CellText = [this](std::size_t row, int column) { return Cell(row, column); };
    list.SetCount(mods_.size());
    // An empty list takes precedence: with no mod applied, the notice about later changes is not
    // shown even if changedSince is set.
    if (mods_.empty())
        notice.SetText(explorer_texts::kNoModApplied);
    else if (status.changedSince)
        notice.SetText(explorer_texts::kChangedSinceMods);
    revert.OnClick = [this] { Accept(); };
    close.OnClick = [this] { Close(); };
    RunCreate();
}

// The outcome is read from chosen_, not from ShowModal's result: only Accept sets it, so it stays
// empty however else the window closes.
std::optional<std::string> AppliedModsDialog::Execute()
{
    // Starts on the last row, the mod applied most recently; the check for an empty list keeps
    // size() - 1 from wrapping round.
    if (!mods_.empty())
        list.SelectOnly(mods_.size() - 1);
    list.SetFocus();
    ShowModal();
    return chosen_;
}

std::string AppliedModsDialog::Cell(std::size_t row, int column) const
{
    if (row >= mods_.size())
        return {};
    const brv::AppliedMod& mod = mods_[row];
    switch (column) {
    case kOrderColumn:
        // Rows count from 0 and the order shown counts from 1, so row 0 reads "1".
        return std::to_string(row + 1);
    case kNameColumn:
        return mod.info.name;
    case kVersionColumn:
        return mod.info.version;
    case kAuthorColumn:
        return mod.info.author;
    case kEntriesColumn:
        return std::to_string(mod.entries);
    default:
        return {};
    }
}

void AppliedModsDialog::Accept()
{
    // Revert takes one mod at a time, so no selection and several selected rows are both refused.
    const std::vector<std::size_t> rows = list.SelectedRows();
    if (rows.size() != 1 || rows.front() >= mods_.size()) {
        toolkit::Application.Beep();
        return;
    }
    // The name, not the row, is what identifies the mod to the caller; it is stored before the
    // modal loop ends because Execute returns it straight after.
    chosen_ = mods_[rows.front()].info.name;
    EndModal(IDOK);
}

bool AppliedModsDialog::ShortCut(const MSG& message) { return Escaped(*this, message); }
