#pragma once

#include "platform/ui/form.h"

#include <QImage>
#include <QString>

#include <map>

class QPushButton;

namespace korvis::shared {
struct DiagramWindow;
}

namespace korvis::viewer {

/**
 * One hypotheses-of-effects diagram window (`flow31` … `flow39`, `flow310`, `flow41` … `flow44`):
 * the diagram's picture with a numbered button on each of its links. The fourteen windows are this
 * one class loaded with the data of one diagram each; the diagram list loads them hidden, sets the
 * caption and `DiagramNumber` and shows the chosen one modally.
 *
 * Pressing a link button looks up the link's citations in `flowtext` of `FlowchartsDb` into
 * `LinkCitations` and shows them in the citation window.
 */
class FlowDiagram : public ui::Form
{
    Q_OBJECT

public:
    /// A window for \a diagram, which must outlive it (the diagrams are static data).
    explicit FlowDiagram(const shared::DiagramWindow &diagram);

    /// The link buttons (control array `cmd`) by index, 1 to N.
    std::map<int, QPushButton *> cmd;

    /// The diagram this window shows.
    const shared::DiagramWindow &diagram() const { return mDiagram; }

    /// The link id of button \a Index for diagram number \a number: the number's text, "-", the index.
    /// The number's text is the shortest form of the single-precision value, except that the window's
    /// own number text is used when it reads as the same value: diagram 3.10 reads as 3.1, yet its
    /// citations stand under "3.10-n".
    QString linkId(float number, int Index) const;

    /// The click handler of every link button.
    void cmd_Click(int Index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const shared::DiagramWindow &mDiagram;
    QImage mPicture;
};

} // namespace korvis::viewer
