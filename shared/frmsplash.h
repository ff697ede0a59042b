#pragma once

#include "platform/ui/form.h"

#include <array>
#include <cstdint>
#include <vector>

class QLabel;
class QWidget;

namespace korvis::shared {

class LineControl;

/// Full width of the splash progress bar in twips: a global of each program's module General
/// (each program is its own process, so one variable here serves both). The splash's load sets it
/// to 6150; before that it is 0.
inline std::int32_t ProgressWidth = 0;

/// The splash window that both programs show while their map window loads: the splash picture, the
/// welcome and disclaimer texts and a progress bar whose width alone shows how far the start has
/// come.
class frmSplash : public ui::Form
{
    Q_OBJECT

public:
    frmSplash();

    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    std::array<QLabel *, 2> Label2{};
    std::array<LineControl *, 2> Line1{};
    std::array<LineControl *, 2> Line2{};
    QWidget *rctStatusBar = nullptr;
    QLabel *lblWelcome = nullptr;
    QLabel *lblDisclaimer = nullptr;

    /// Width of the progress bar in twips.
    float barWidth() const { return mBarWidth; }
    /// Sets the width of the progress bar in twips and paints it at once.
    void setBarWidth(float twips);
    /// Every width set since the window loaded, in order (the start value 15 first).
    const std::vector<float> &barWidths() const { return mBarWidths; }

    /// Paints the window at once, before the program's start-up work keeps the event loop busy.
    void Refresh();

    /// The click on the window itself (only its uncovered right edge): closes the splash.
    void Form_Click();

protected:
    void Form_Load() override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    float mBarWidth = 15.0f;
    std::vector<float> mBarWidths;
};

/// Sets the splash window's progress bar to `fraction` of the full width (ProgressWidth): the
/// product is formed in double precision and stored as a single-precision width. Nothing happens
/// when the splash is not loaded (a click closed it early).
void SetSplashProgress(double fraction);

} // namespace korvis::shared
