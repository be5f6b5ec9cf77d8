/*
 * Shows the hash of the typed name at each change, and on Go To looks the text up in the model,
 * shows the entry found and passes it on for naming.
 */
#include "hash_box.h"

#include <cstdint>
#include <string>

#include "toolkit/application.h"
#include "typed_name.h"
#include "xpac/hash_text.h"

using toolkit::Application;

HashBox::HashBox(toolkit::TEdit& name, toolkit::TEdit& value, toolkit::TButton& goTo,
                 const explorer::ArchiveModel& model, ArchiveView& view, NameEntry& naming, const ExplorerWork& work)
    : name_(name), value_(value), model_(model), view_(view), naming_(naming), work_(work)
{
    name_.OnChange = [this] {
        const std::string text = name_.Text();
        value_.SetText(text.empty() ? std::string() : brv::FormatHash(explorer::TypedNameHash(text)));
    };
    goTo.OnClick = [this] { GoTo(); };
}

void HashBox::GoTo()
{
    const std::string text = name_.Text();
    const std::size_t index = explorer::FindTyped(model_, text);
    // An index at or past the count means nothing was found; an empty box gets the beep without a
    // notice.
    if (index >= model_.Count()) {
        if (!text.empty())
            view_.SetNotice("No entry for \"" + text + "\" (hash " + brv::FormatHash(explorer::TypedNameHash(text)) +
                            ")");
        Application.Beep();
        return;
    }
    // Clears the notice an earlier miss may have left.
    view_.SetNotice({});
    view_.ShowEntry(static_cast<std::uint32_t>(index));
    // Naming is not offered while a job runs; the entry is still shown.
    if (!work_.Busy())
        naming_.Offer(static_cast<std::uint32_t>(index), text);
}
