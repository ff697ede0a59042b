#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include "platform/ui/errorboundary.h"

#include <stdexcept>

namespace korvis::ui {

class Form;

/// Shows windows modally: showModal() returns when the window is hidden or unloaded.
class ModalHost
{
public:
    virtual ~ModalHost() = default;
    virtual void showModal(Form &form) = 0;
};

/// Production: the window is shown application-modal and a local event loop runs until it is
/// hidden or unloaded.
class EventLoopModalHost : public ModalHost
{
public:
    void showModal(Form &form) override;
};


} // namespace korvis::ui
