/*
 * Builds a Win32 menu tree from items that others own, and runs the handler of the item chosen.
 * Items and their submenus are added first; Attach then makes the menus, gives each plain item its
 * command number and puts the bar on the form. From then on Dispatch turns a command number back
 * into a click, and the context menu reuses the same numbers and greyed states.
 */
#include "menu.h"

#include <set>
#include <stdexcept>

namespace toolkit {

// One set of taken letters serves the whole call, so a call gets the captions of one menu, in
// order. "Open", "Options" becomes "&Open", "O&ptions"; a caption whose letters are all taken
// stays without a mnemonic.
std::vector<std::string> WithMnemonics(const std::vector<std::string>& captions)
{
    std::set<unsigned char> taken;
    std::vector<std::string> marked;
    for (const std::string& caption : captions) {
        if (caption == kSeparator) {
            marked.push_back(caption);
            continue;
        }
        std::string text;
        bool assigned = false;
        for (std::size_t i = 0; i < caption.size(); ++i) {
            const char character = caption[i];
            // A double-byte character is copied as a pair: its second byte can have the value of a
            // letter, which must not be marked.
            if (IsDBCSLeadByteEx(CP_ACP, static_cast<unsigned char>(character)) && i + 1 < caption.size()) {
                text += character;
                text += caption[++i];
                continue;
            }
            if (!assigned && IsCharAlphaNumericA(character)) {
                // CharUpperA takes a single character in place of a pointer when the upper bits
                // are zero; the cast through unsigned char keeps bytes from 0x80 up from being
                // sign-extended.
                const auto upper = static_cast<unsigned char>(reinterpret_cast<UINT_PTR>(
                    CharUpperA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(static_cast<unsigned char>(character))))));
                if (taken.insert(upper).second) {
                    text += '&';
                    assigned = true;
                }
            }
            if (character == '&')
                text += '&';
            text += character;
        }
        marked.push_back(std::move(text));
    }
    return marked;
}

TMenuItem::TMenuItem(std::string caption, std::function<void()> onClick)
    : caption_(std::move(caption)), onClick_(std::move(onClick))
{
}

void TMenuItem::Add(TMenuItem& item) { items_.push_back(&item); }

void TMenuItem::Click() const
{
    if (onClick_)
        onClick_();
}

TMainMenu::TMainMenu(TForm& form) : form_(form) {}

TMainMenu::~TMainMenu()
{
    // The form's window destroys a menu that is still attached to it.
    if (handle_ != nullptr && (form_.Handle() == nullptr || GetMenu(form_.Handle()) != handle_))
        DestroyMenu(handle_);
}

void TMainMenu::Add(TMenuItem& item) { items_.push_back(&item); }

// Calls itself once per submenu, so mnemonics are unique within each menu. Numbers go out depth
// first: with File holding Open and Exit, then a plain Help, Open gets 100, Exit 101 and Help 102.
HMENU TMainMenu::Build(const std::vector<TMenuItem*>& items, bool bar)
{
    const HMENU menu = bar ? CreateMenu() : CreatePopupMenu();
    if (menu == nullptr)
        throw std::runtime_error("Cannot create menu");
    std::vector<std::string> captions;
    for (const TMenuItem* item : items)
        captions.push_back(item->caption_);
    const std::vector<std::string> marked = WithMnemonics(captions);
    for (std::size_t i = 0; i < items.size(); ++i) {
        TMenuItem& item = *items[i];
        if (item.caption_ == kSeparator) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        } else if (!item.items_.empty()) {
            AppendMenuA(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(Build(item.items_, false)),
                        marked[i].c_str());
        } else {
            item.command_ = nextCommand_++;
            AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(item.command_), marked[i].c_str());
        }
    }
    return menu;
}

void TMainMenu::Attach()
{
    handle_ = Build(items_, true);
    form_.SetMenu(*this);
}

// Separators and items with a submenu get no number from Build and keep 0, so they are passed over
// here.
const TMenuItem* TMainMenu::Find(const std::vector<TMenuItem*>& items, int command) const
{
    for (const TMenuItem* item : items) {
        if (item->command_ == command && item->items_.empty() && item->caption_ != kSeparator)
            return item;
        if (const TMenuItem* found = Find(item->items_, command))
            return found;
    }
    return nullptr;
}

bool TMainMenu::Dispatch(int command) const
{
    const TMenuItem* const item = Find(items_, command);
    if (item == nullptr)
        return false;
    item->Click();
    return true;
}

void TMainMenu::Enable(const TMenuItem& item, bool enabled) const
{
    EnableMenuItem(handle_, static_cast<UINT>(item.Command()), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

// For an item the menu does not hold, GetMenuState gives all bits set, which reads as not enabled.
bool TMainMenu::IsEnabled(const TMenuItem& item) const
{
    return (GetMenuState(handle_, static_cast<UINT>(item.Command()), MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
}

void ShowPopupMenu(HWND owner, const std::vector<const TMenuItem*>& items, POINT place, const TMainMenu* menu)
{
    const HMENU popup = CreatePopupMenu();
    if (popup == nullptr)
        return;
    std::vector<std::string> captions;
    for (const TMenuItem* item : items)
        captions.push_back(item->Caption());
    const std::vector<std::string> marked = WithMnemonics(captions);
    for (std::size_t i = 0; i < items.size(); ++i)
        AppendMenuA(popup, MF_STRING | (menu == nullptr || menu->IsEnabled(*items[i]) ? 0 : MF_GRAYED),
                    static_cast<UINT_PTR>(items[i]->Command()), marked[i].c_str());
    // TPM_RETURNCMD gives the number back in place of a WM_COMMAND message, and 0 when the menu
    // closes without a choice.
    const int chosen = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, place.x, place.y, 0, owner, nullptr);
    DestroyMenu(popup);
    for (const TMenuItem* item : items)
        if (chosen != 0 && item->Command() == chosen)
            item->Click();
}

}  // namespace toolkit
