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

/// A screen for tests: keeps every pointer change in order; its size is settable (default
/// 1024 x 768 pixels).
class RecordingScreen : public Screen
{
public:
    int MousePointer() const override { return mPointer; }
    void setMousePointer(int pointer) override;
    double Width() const override { return mWidth; }
    double Height() const override { return mHeight; }

    void setSize(double widthTwips, double heightTwips);
    /// Every value set, in order, also when it did not change.
    const std::vector<int> &changes() const { return mChanges; }

private:
    int mPointer = Pointer::Default;
    double mWidth = 1024 * 15;
    double mHeight = 768 * 15;
    std::vector<int> mChanges;
};

} // namespace korvis::ui
