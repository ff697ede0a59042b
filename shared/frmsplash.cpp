#include "shared/frmsplash.h"

#include "shared/designfont.h"
#include "shared/linecontrol.h"

#include "shared/artwork.h"

#include "platform/ui/forms.h"
#include "platform/ui/twips.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

namespace korvis::shared {

namespace {

constexpr double kClientWidth = 11985;
constexpr double kClientHeight = 4545;

/// A label that keeps the clicks landing on it, as the design's labels and picture do, so that
/// only the window's uncovered edge closes the splash.
QLabel *clickTakingLabel(QWidget *parent, const QString &text, const QFont &font, double left, double top,
                         double width, double height)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setAttribute(Qt::WA_NoMousePropagation);
    ui::setTwipsGeometry(*label, left, top, width, height);
    return label;
}

} // namespace

frmSplash::frmSplash() : Form(QStringLiteral("frmSplash"))
{
    setCaption(QString());
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    Move(0, 0, kClientWidth, kClientHeight);
    setMinimumTwipsSize(kClientWidth, kClientHeight);
    setMaximumSize(size());
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap::fromImage(shared::splashPicture()));
    Image1->setAttribute(Qt::WA_NoMousePropagation);
    ui::setTwipsGeometry(*Image1, -90, -15, 12000, 4560);

    const QFont plain = sansSerifFont(9.75, true);
    Label1 = clickTakingLabel(this, QStringLiteral("Load Status..."), plain, 6315, 990, 2475, 240);
    Label2[0] = clickTakingLabel(this, QStringLiteral("0%"), plain, 4305, 1020, 345, 225);
    Label2[1] = clickTakingLabel(this, QStringLiteral("100%"), plain, 10155, 1050, 600, 255);

    const QColor grey(128, 128, 128);
    const QColor black(0, 0, 0);
    Line1[0] = new LineControl(this, 4320, 510, 10620, 510, grey);  // top
    Line1[1] = new LineControl(this, 4320, 510, 4320, 960, grey);   // left
    Line2[0] = new LineControl(this, 4320, 960, 10620, 960, black); // bottom
    Line2[1] = new LineControl(this, 10620, 510, 10620, 960, black); // right

    rctStatusBar = new QWidget(this);
    rctStatusBar->setObjectName(QStringLiteral("rctStatusBar"));
    rctStatusBar->setAttribute(Qt::WA_TransparentForMouseEvents);
    rctStatusBar->setAutoFillBackground(true);
    QPalette barPalette = rctStatusBar->palette();
    barPalette.setColor(QPalette::Window, QColor(0, 0, 128));
    rctStatusBar->setPalette(barPalette);

    lblWelcome = clickTakingLabel(this, QStringLiteral("Welcome to the Tarrow Basin Records Service (KORVIS)"),
                                  sansSerifFont(12, true, true), 150, 3600, 9705, 300);
    lblDisclaimer = clickTakingLabel(
        this,
        QStringLiteral("This information is provided as a public service, but we cannot guarantee that it is "
                       "current or accurate. Readers should verify the information before acting on it."),
        plain, 135, 3960, 10530, 495);
    lblDisclaimer->setWordWrap(true);

    ui::setTwipsGeometry(*rctStatusBar, 4410, 570, mBarWidth, 345);
    mBarWidths.push_back(mBarWidth);
}

void frmSplash::Form_Load()
{
    ProgressWidth = 6150;
}

void frmSplash::setBarWidth(float twips)
{
    mBarWidth = twips;
    mBarWidths.push_back(twips);
    ui::setTwipsGeometry(*rctStatusBar, 4410, 570, twips, 345);
    if (isVisible())
        repaint();
}

void frmSplash::Refresh()
{
    if (!isVisible())
        return;
    repaint();
    // Painting and window-system events only: no user input is handled in the middle of the start.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmSplash::Form_Click()
{
    Unload();
}

void frmSplash::mousePressEvent(QMouseEvent *event)
{
    // Only presses on the window itself arrive here: its children keep theirs.
    event->accept();
    Form_Click();
}

void SetSplashProgress(double fraction)
{
    if (!ui::Forms::isLoaded<frmSplash>())
        return;
    const double width = double(ProgressWidth) * fraction;
    frmSplash *splash = ui::Forms::get<frmSplash>();
    splash->setBarWidth(float(width));
    // Let the window system show the bar: only painting and window-system events are handled
    // here, never the user's input, so no handler runs in the middle of the start.
    if (splash->isVisible())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace korvis::shared
