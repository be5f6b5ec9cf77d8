#include "recovery/recovery.h"

namespace brv::recovery {

void Progress::Begin(unsigned share, std::uint64_t steps)
{
    Check();
    first_ += share_;
    share_ = share;
    steps_ = steps;
    done_.store(0, std::memory_order_relaxed);
}

void Progress::Step(std::uint64_t steps)
{
    Check();
    if (!report_)
        return;
    const std::uint64_t done = std::min(steps_, done_.fetch_add(steps, std::memory_order_relaxed) + steps);
    Tell(first_ + static_cast<unsigned>(steps_ == 0 ? share_ : share_ * done / steps_));
}

void Progress::Finish()
{
    Check();
    if (report_)
        Tell(1000);
}

void Progress::Tell(unsigned thousandths)
{
    const std::lock_guard lock(mutex_);
    // A thread past its check when the stop came tells nothing more: the
    // report that asked for the stop was the last.
    if (thousandths <= told_ || stop_.stop_requested())
        return;
    told_ = thousandths;
    report_(thousandths);
}

}  // namespace brv::recovery
