#pragma once

// The windows of the Mods menu: what a new mod is called, the check's list
// of what each entry of the chosen mods would do (entry, state, mod, as
// `xpac mod check` gives them) before Apply, and the mods applied to the
// archive in their order with Revert. They show what the engine told; the
// commands that run it are ModCommands'.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/views.h"
#include "xpac/mod_package.h"

// Name, version, author and description of the mod to be saved.
class ModInfoDialog : public toolkit::TForm {
public:
    explicit ModInfoDialog(HWND owner);

    toolkit::TLabel nameLabel;
    toolkit::TEdit name;
    toolkit::TLabel versionLabel;
    toolkit::TEdit version;
    toolkit::TLabel authorLabel;
    toolkit::TEdit author;
    toolkit::TLabel descriptionLabel;
    toolkit::TEdit description;
    toolkit::TButton ok;
    toolkit::TButton cancel;

    // Shows the boxes filled from info; true, with info as typed, for OK.
    bool Execute(brv::ModInfo& info);

protected:
    bool ShortCut(const MSG& message) override;

private:
    void Accept();
};

// The check's list, and Apply. Stale entries stop Apply unless the box that
// forces them is ticked.
class ModCheckDialog : public toolkit::TForm {
public:
    ModCheckDialog(HWND owner, std::vector<brv::EntryCheck> checks);

    toolkit::TVirtualList list;
    toolkit::TEdit summary;
    toolkit::TCheckBox force;
    toolkit::TButton apply;
    toolkit::TButton cancel;

    // True for Apply; Forced() then tells whether stale entries go in too.
    bool Execute();
    bool Forced() const { return force.Checked(); }
    const std::vector<brv::EntryCheck>& Checks() const { return checks_; }
    // The cells as the list shows them: entry, state, mod.
    std::string Cell(std::size_t row, int column) const;

protected:
    bool ShortCut(const MSG& message) override;

private:
    void Accept();

    std::vector<brv::EntryCheck> checks_;
};

// The applied mods, first applied first, and Revert of the one chosen.
class AppliedModsDialog : public toolkit::TForm {
public:
    AppliedModsDialog(HWND owner, const brv::ModStatus& status);

    toolkit::TVirtualList list;
    toolkit::TEdit notice;
    toolkit::TButton revert;
    toolkit::TButton close;

    // The name of the mod chosen for Revert, or nothing when closed.
    std::optional<std::string> Execute();
    std::string Cell(std::size_t row, int column) const;

protected:
    bool ShortCut(const MSG& message) override;

private:
    void Accept();

    std::vector<brv::AppliedMod> mods_;
    std::optional<std::string> chosen_;
};
