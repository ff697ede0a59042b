#pragma once

#include "platform/ui/form.h"

#include <QString>

class QListWidget;
class QPlainTextEdit;

namespace korvis::viewer {

/// Places of the diagram list's controls for one outer window size, in twips.
struct TitlesLayout
{
    double listWidth = 0;
    double listHeight = 0;
    double text1Top = 0;
    double text2Top = 0;
    double textWidth = 0;
    bool operator==(const TitlesLayout &) const = default;
};

/**
 * The list of the fourteen hypotheses-of-effects diagrams. Its load loads the fourteen diagram
 * windows hidden; choosing an entry captions the diagram window with the entry's title, sets
 * `DiagramNumber` and shows it modally, then loads it again hidden for the next choice. Closing
 * the list unloads the diagram windows. Two fixed texts name the sources of the diagrams and of the
 * annotations.
 */
class frmTitles : public ui::Form
{
    Q_OBJECT

public:
    frmTitles();

    QListWidget *lstTitles = nullptr;
    QPlainTextEdit *Text1 = nullptr;
    QPlainTextEdit *Text2 = nullptr;

    /// The texts of `Text1` and `Text2` as the model holds them (lines end with CR LF).
    static QString sourceOfDiagramsText();
    static QString sourceOfAnnotationsText();

    /// Selects entry \a index of the list from code and runs its click handler once.
    void setlstTitlesListIndex(int index);
    /// Opens the diagram of the selected entry.
    void lstTitles_Click();

    /// The layout for a window of the given outer size; the list never gets a negative height.
    static TitlesLayout layoutFor(double outerWidth, double outerHeight);

    /// Twips the window's frame (borders and caption) adds to its client area.
    static constexpr double kFrameWidth = 120;
    static constexpr double kFrameHeight = 405;

protected:
    void Form_Load() override;
    void Form_Unload(int &Cancel) override;
    void Form_Resize() override;
};

} // namespace korvis::viewer
