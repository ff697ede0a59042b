#pragma once

#include "symbol.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace korvis::map {

/// A layer's way of drawing its features other than with its one symbol. A layer without a
/// renderer draws every feature with its own symbol.
class Renderer
{
public:
    enum class Kind { ValueMap, Label };
    virtual ~Renderer() = default;
    virtual Kind kind() const = 0;
};

/// Draws each feature with the symbol of the class its value of Field falls into.
///
/// A feature's value matches class i when Value(i) has been set and equals the value's text
/// form; when both read as numbers they are compared as numbers ("80" matches 80.0). A feature
/// that matches no class is drawn with DefaultSymbol when UseDefault is on, and not at all
/// otherwise. A class whose Value was never set matches nothing.
class ValueMapRenderer : public Renderer
{
public:
    Kind kind() const override { return Kind::ValueMap; }

    QString Field() const { return mField; }
    void setField(const QString &field) { mField = field; }
    /// 0 marker, 1 line, 2 fill symbols (see SymbolTypeCode).
    int SymbolType() const { return mSymbolType; }
    void setSymbolType(int type);
    int ValueCount() const { return int(mClasses.size()); }
    /// Sets the number of classes; new classes have no value and a default symbol.
    void setValueCount(int count);
    map::Symbol &DefaultSymbol() { return mDefault; }
    const map::Symbol &DefaultSymbol() const { return mDefault; }
    bool UseDefault() const { return mUseDefault; }
    void setUseDefault(bool use) { mUseDefault = use; }

    /// The value of class i; a null QString when it was never set. Throws MapError when i is
    /// outside 0 .. ValueCount() - 1.
    QString Value(int i) const;
    void setValue(int i, const QString &value);
    map::Symbol &Symbol(int i);
    const map::Symbol &Symbol(int i) const;

    /// Index of the class a value's text form falls into, or -1.
    int classOf(const QString &valueText) const;
    /// The symbol to draw a feature with, or nullptr when it is not drawn.
    const map::Symbol *symbolFor(const QString &valueText) const;

private:
    struct ValueClass
    {
        QString value;   // null: never set
        map::Symbol symbol;
    };
    const ValueClass &at(int i) const;

    QString mField;
    int mSymbolType = SymbolTypeFill;
    std::vector<ValueClass> mClasses;
    map::Symbol mDefault;
    bool mUseDefault = false;
};

/// Writes the text of Field at each feature with text symbol 0.
///
/// With AllowDuplicates off, a text is written only once per drawing (the first feature, in
/// data-set order, whose label fits without covering another label). YOffsetField, when set,
/// names a numeric field whose value moves the label up by that many map units.
class LabelRenderer : public Renderer
{
public:
    Kind kind() const override { return Kind::Label; }

    /// The text symbol; only index 0 exists. Throws MapError for any other index.
    TextSymbol &Symbol(int i);
    const TextSymbol &Symbol(int i) const;

    QString Field() const { return mField; }
    void setField(const QString &field) { mField = field; }
    bool AllowDuplicates() const { return mAllowDuplicates; }
    void setAllowDuplicates(bool allow) { mAllowDuplicates = allow; }
    /// Empty for no vertical offset.
    QString YOffsetField() const { return mYOffsetField; }
    void setYOffsetField(const QString &field) { mYOffsetField = field; }

private:
    TextSymbol mSymbol;
    QString mField;
    bool mAllowDuplicates = true;
    QString mYOffsetField;
};

} // namespace korvis::map
