#pragma once

// A change of data sets left as a killed program leaves it, at one chosen step, for the tests that
// walk a change through every moment it can be stopped.

#include "platform/map/datasetchange.h"

namespace korvis::test {

/// While it lives, the next change of data sets is abandoned at its step `stop` (counted from 0),
/// its files and journal left as they are then; `stopped()` tells whether the change got that far.
class AbandonAtStep
{
public:
    explicit AbandonAtStep(int stop)
    {
        map::DataSetChange::setFaultHook([this, stop](const map::DataSetChange::Step &) {
            if (mSteps++ != stop)
                return 0;
            mStopped = true;
            return map::DataSetChange::Fault::Abandon;
        });
    }
    ~AbandonAtStep() { map::DataSetChange::setFaultHook({}); }
    AbandonAtStep(const AbandonAtStep &) = delete;
    AbandonAtStep &operator=(const AbandonAtStep &) = delete;

    bool stopped() const { return mStopped; }

private:
    int mSteps = 0;
    bool mStopped = false;
};

} // namespace korvis::test
