#include "tests/common/testdir.h"

#include "platform/ui/captionfit.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "update/entry/frmaddinput.h"
#include "update/entry/frmcatinput.h"
#include "update/entry/frmdctyinput.h"
#include "update/entry/frmlistvalues.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace korvis;

namespace {

/// The programs' style, as their application sets it; it outlives every window of the test.
ui::CaptionStyle &captionStyle()
{
    static auto *style = new ui::CaptionStyle;
    return *style;
}

template <class Window>
QStringList problemsOf()
{
    auto *window = new Window;
    window->setStyle(&captionStyle());
    for (QWidget *child : window->template findChildren<QWidget *>())
        child->setStyle(&captionStyle());
    window->show();
    QApplication::processEvents();
    const QStringList problems = ui::windowProblems(*window);
    delete window;
    return problems;
}

} // namespace

// Every control lies inside its window and every caption shows whole in the programs' style.
TEST(EntryWindows, ControlsInsideAndCaptionsWhole)
{
    ui::RecordingServices services;
    const QStringList problems = problemsOf<update::frmCatInput>() + problemsOf<update::frmListValues>() +
                                 problemsOf<update::frmDcTyInput>() + problemsOf<update::frmAddInput>();
    EXPECT_EQ(problems.join(QLatin1Char('\n')).toStdString(), "");
}
