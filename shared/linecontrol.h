#pragma once

#include <QColor>
#include <QWidget>

namespace korvis::shared {

/// A line drawn on a window between two points given in twips, like the line controls of the
/// window designs: one pixel wide, it takes no mouse clicks (they go to what lies beneath).
class LineControl : public QWidget
{
public:
    LineControl(QWidget *parent, double x1, double y1, double x2, double y2, const QColor &color);

    QColor BorderColor() const { return mColor; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor mColor;
    bool mVertical;
};

} // namespace korvis::shared
