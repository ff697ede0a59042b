#include "update/start/general.h"

#include "update/entry/pickresults.h"
#include "update/workspace/frmspatial.h"

#include "platform/ui/forms.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"
#include "platform/ui/twips.h"
#include "shared/filefault.h"

namespace korvis::update {

namespace {

/// Centres a window, frame included, on the screen: left first, then top, in twips.
void centreOnScreen(ui::Form &form)
{
    const QRect frame = form.frameGeometry();
    const double left = (ui::screen().Width() - ui::pixelsToTwips(frame.width())) / 2.0;
    form.move(ui::twipsToPixels(left), frame.y());
    const double top = (ui::screen().Height() - ui::pixelsToTwips(frame.height())) / 2.0;
    form.move(form.frameGeometry().x(), ui::twipsToPixels(top));
}

} // namespace

void Main()
{
    shared::frmSplash *splash = ui::Forms::get<shared::frmSplash>();
    splash->Show();
    // Painted now: the load that follows keeps the event loop busy until the map is ready.
    splash->Refresh();
    centreOnScreen(*splash);
    ui::screen().setMousePointer(ui::Pointer::Hourglass);

    frmSpatial *spatial = ui::Forms::get<frmSpatial>();
    spatial->Show();
    centreOnScreen(*spatial);

    ui::Forms::unload<shared::frmSplash>();
    ui::screen().setMousePointer(ui::Pointer::Default);
}

void resetGlobals()
{
    shared::survivingFileFaults(false);
    ProgressWidth = 0;
    CatalogueWorkspace.reset();
    CatalogueDb.reset();
    UpdateWorkspace.reset();
    UpdateDb.reset();
    GeorefLayer.reset();
    UpdGeorefLayer.reset();
    NewReferenceShape = map::Shape();
    resetPickResults();
}

QString asSentence(const QString &text)
{
    QString sentence = text;
    while (!sentence.isEmpty() && sentence.back().isSpace())
        sentence.chop(1);
    if (!sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    return sentence;
}

} // namespace korvis::update
