#pragma once

// Tools > Find Names: guess --auto on the open archive, run on a worker
// thread while the window shows that it works and offers Cancel, then a
// review list of what it found; the names accepted go into the names list.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "find_names.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/views.h"

class FindNamesDialog : public toolkit::TForm {
public:
    // input: the lists and archive to search; appendTo: the list that takes
    // the accepted names.
    FindNamesDialog(HWND owner, explorer::FindNamesInput input, std::string appendTo);
    ~FindNamesDialog() override;

    toolkit::TLabel patternLabel;
    toolkit::TEdit pattern;
    toolkit::TLabel precisionLabel;
    toolkit::TEdit precision;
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
    // Stops waiting for the search; its result, when it comes, is dropped.
    void Cancel();
    // True while a search runs and the window waits for it.
    bool Searching() const;
    // Adds the names to the list, as --append-to adds them.
    void Accept(const std::vector<std::string>& names);

    // Told after names went into the list, so the window shows them at once.
    std::function<void()> OnAccepted;

protected:
    bool ShortCut(const MSG& message) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void CloseQuery() override;

private:
    struct Search;
    void Finish();
    void ShowSearching(bool searching);
    std::string Cell(std::size_t row, int column) const;

    explorer::FindNamesInput input_;
    std::string appendTo_;
    std::shared_ptr<Search> search_;  // the running one; shared with its thread
    brv::RecoveryResult result_;
    std::size_t added_ = 0;
    unsigned ticks_ = 0;
};
