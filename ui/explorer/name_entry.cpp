/*
 * Takes a name a person types for an entry and, when it fits, writes it to the main names list and
 * gives it to the model. Ask, through its dialog, and Offer, through a yes-or-no question, both
 * end in Give, which tests the name again, stores it and tells OnNamed. The dialog itself judges
 * no name: it hands the text to a callback and stays open for as long as that returns a refusal.
 */
#include "name_entry.h"

#include "explorer_texts.h"
#include "name_evidence.h"
#include "toolkit/application.h"
#include "typed_name.h"
#include "xpac/hash_text.h"

namespace {

constexpr toolkit::FormDesign kDesign{"TpNameEntry", explorer_texts::kNameEntryTitle, 420, 130, false,
                                      toolkit::Position::MainFormCenter};

}  // namespace

NameEntryDialog::NameEntryDialog(HWND owner)
    : TForm(kDesign, owner),
      entry(*this, {12, 10, 396, 21}, true),
      name(*this, {12, 38, 396, 21}, false),
      said(*this, {12, 66, 396, 21}, true),
      ok(*this, {250, 96, 74, 25}, "OK"),
      cancel(*this, {334, 96, 74, 25}, explorer_texts::kCancel)
{
    // Runs at each change of the text, so it also replaces a refusal left by the last try.
    name.OnChange = [this] {
        const std::string typed = name.Text();
        said.SetText(typed.empty() ? std::string() : "hash " + brv::FormatHash(explorer::ListedHash(typed)));
    };
    ok.OnClick = [this] { Accept(); };
    cancel.OnClick = [this] { Close(); };
    RunCreate();
}

bool NameEntryDialog::Execute(const std::string& shown, const std::function<std::string(const std::string&)>& give)
{
    give_ = give;
    entry.SetText(shown);
    name.SetFocus();
    return ShowModal() == IDOK;
}

void NameEntryDialog::Accept()
{
    if (name.Text().empty()) {
        toolkit::Application.Beep();
        return;
    }
    // Empty means the name was taken: the dialog then ends with IDOK, which is what makes Execute
    // return true.
    const std::string refusal = give_(name.Text());
    if (refusal.empty()) {
        EndModal(IDOK);
        return;
    }
    said.SetText(refusal);
    toolkit::Application.Beep();
}

bool NameEntryDialog::ShortCut(const MSG& message)
{
    if (message.message != WM_KEYDOWN)
        return false;
    // Enter accepts only while the name field has the focus; elsewhere it is passed on.
    if (message.wParam == VK_RETURN && message.hwnd == name.Handle()) {
        Accept();
        return true;
    }
    if (message.wParam == VK_ESCAPE) {
        Close();
        return true;
    }
    return false;
}

bool NameEntry::CanName(std::uint32_t entry) const
{
    // The count is tested first, so At is reached only with an index in range.
    return entry < model_.Count() && !model_.IsPending(entry) && model_.At(entry).name == nullptr;
}

void NameEntry::Ask(std::uint32_t entry)
{
    if (!CanName(entry)) {
        toolkit::Application.Beep();
        return;
    }
    NameEntryDialog dialog(owner_);
    dialog.Execute(model_.Name(entry), [this, entry](const std::string& typed) { return Give(entry, typed); });
}

void NameEntry::Offer(std::uint32_t entry, const std::string& typed)
{
    // A name that does not fit is passed over in silence here, where Ask would show the refusal.
    if (!CanName(entry) || !explorer::NameRefusal(model_.At(entry).hash, typed).empty())
        return;
    const std::string text = "\"" + typed + "\" has the hash of " + model_.Name(entry) +
                             ". Name the entry so and put the name into " + names_.MainPath() + "?";
    if (toolkit::Application.ShowMessageBox(owner_, text, explorer_texts::kNameEntryTitle, MB_YESNO | MB_ICONQUESTION) ==
        IDYES)
        Give(entry, typed);
}

std::string NameEntry::Give(std::uint32_t entry, const std::string& typed)
{
    const std::uint32_t hash = model_.At(entry).hash;
    if (std::string refusal = explorer::NameRefusal(hash, typed); !refusal.empty())
        return refusal;
    const std::string name = explorer::TypedName(typed);
    // A list that already holds the line takes nothing, and the entry is
    // named all the same: the list names it once read again.
    AppendNamesGivenByPerson(names_.MainPath(), {name}, model_.Path());
    // Comes after the append: if that throws, the model still shows the entry unnamed.
    model_.GiveName(hash, name);
    if (OnNamed)
        OnNamed(entry);
    return {};
}
