#pragma once

// Tools > Find Names: guess --auto on the open archive (the engine's
// RecoverArchiveNames, as xpac runs it), on a worker
// thread while the window shows how far it is and offers Cancel, then a
// review list of what it found; the names accepted go into the names list.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/background_job.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/views.h"
#include "xpac/guess_archives.h"
#include "xpac/name_evidence.h"
#include "xpac/name_grading.h"

class FindNamesDialog : public toolkit::TForm {
public:
    // request: the lists and the archive to search (its patterns and words
    // come from the boxes); appendTo: the list that takes the accepted names.
    FindNamesDialog(HWND owner, brv::GuessRequest request, std::string appendTo);
    ~FindNamesDialog() override;

    toolkit::TLabel patternLabel;
    toolkit::TEdit pattern;
    toolkit::TLabel precisionLabel;
    toolkit::TEdit precision;
    toolkit::TLabel wordsLabel;
    toolkit::TEdit words;
    toolkit::TButton find;
    toolkit::TButton cancel;
    toolkit::TProgressBar bar;
    toolkit::TEdit status;
    toolkit::TVirtualList list;
    toolkit::TButton acceptSelected;
    toolkit::TButton acceptAll;
    toolkit::TButton close;

    // Shows the window and starts a search; returns once it is closed with
    // the number of names added to the list.
    std::size_t Execute();
    // Starts a search with what the boxes say.
    void Start();
    // Stops the search and waits for its thread, which ends within a step of
    // its work; nothing it found is shown.
    void Cancel();
    // True while a search runs.
    bool Searching() const;
    // Adds the names to the list with their evidence, as --append-to adds them.
    void Accept(const std::vector<brv::NamedEvidence>& names);
    // Adds names a person picked: confirmed, each with the guess of the row
    // that proposed it, if any.
    void Accept(const std::vector<std::string>& names);

    // Told after names went into the list, so the window shows them at once.
    std::function<void()> OnAccepted;

protected:
    bool ShortCut(const MSG& message) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void CloseQuery() override;

private:
    void Finish();
    void ShowSearching(bool searching);
    std::string Cell(std::size_t row, int column) const;

    brv::GuessRequest request_;
    std::string appendTo_;
    // Written by the search's thread; read once the thread is joined.
    brv::RecoveryResult found_;
    brv::RecoveryResult result_;
    // The run the names shown belong to, made when the search ends.
    std::optional<brv::GuessRunInfo> run_;
    std::size_t added_ = 0;
    unsigned ticks_ = 0;
    // Last, so that it is stopped and joined before what its thread writes is gone.
    toolkit::BackgroundJob job_;
};
