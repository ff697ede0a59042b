#pragma once

#include <vector>

namespace korvis::ui {

/// Values of the screen's mouse pointer.
namespace Pointer {
inline constexpr int Default = 0;
inline constexpr int Arrow = 1;
inline constexpr int Cross = 2;
inline constexpr int Hourglass = 11;
} // namespace Pointer

/**
 * The screen: its size in twips and the mouse pointer of the whole program. The pointer is one
 * value, not a stack: setting the default once undoes any number of hourglasses.
 */
class Screen
{
public:
    virtual ~Screen() = default;

    virtual int MousePointer() const = 0;
    virtual void setMousePointer(int pointer) = 0;

    /// Size of the screen in twips.
    virtual double Width() const = 0;
    virtual double Height() const = 0;
};

/// The real screen: the pointer is the application's override cursor.
class QtScreen : public Screen
{
public:
    ~QtScreen() override;

    int MousePointer() const override { return mPointer; }
    void setMousePointer(int pointer) override;
    double Width() const override;
    double Height() const override;

private:
    int mPointer = Pointer::Default;
    bool mOverrideSet = false;
};


} // namespace korvis::ui
