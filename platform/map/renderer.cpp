/*
 * Implements the value-map and label renderers. ValueMapRenderer holds an ordered list of classes,
 * each a value text and a symbol; classOf compares a feature's text against them in order and
 * symbolFor turns the result into a class symbol, the default or nothing. The symbol type is
 * pushed into the default and every class when set, and into new classes when the list grows, so
 * they all share it. Indexed accessors check the range through at, which throws MapError.
 */
#include "renderer.h"

#include "maperror.h"

#include <QLocale>

namespace korvis::map {

namespace {

// The C locale reads "1.5" the same whatever the user's locale; surrounding spaces are ignored.
bool readNumber(const QString &text, double *value)
{
    bool ok = false;
    *value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

} // namespace

void ValueMapRenderer::setSymbolType(int type)
{
    mSymbolType = type;
    mDefault.setSymbolType(type);
    for (ValueClass &c : mClasses)
        c.symbol.setSymbolType(type);
}

void ValueMapRenderer::setValueCount(int count)
{
    if (count < 0)
        throw MapError(QStringLiteral("ValueCount cannot be negative: %1").arg(count));
    const size_t old = mClasses.size();
    // Shrinking drops classes from the end; growing keeps the existing ones unchanged.
    mClasses.resize(size_t(count));
    for (size_t i = old; i < mClasses.size(); ++i)
        mClasses[i].symbol.setSymbolType(mSymbolType);
}

const ValueMapRenderer::ValueClass &ValueMapRenderer::at(int i) const
{
    if (i < 0 || i >= ValueCount())
        throw MapError(QStringLiteral("Value index %1 is outside 0 to %2").arg(i).arg(ValueCount() - 1));
    return mClasses[size_t(i)];
}

QString ValueMapRenderer::Value(int i) const
{
    return at(i).value;
}

void ValueMapRenderer::setValue(int i, const QString &value)
{
    // Called only for its range check, which throws before the write.
    at(i);
    // An empty text is still a set value: keep it distinguishable from "never set".
    mClasses[size_t(i)].value = value.isNull() ? QString(QLatin1String("")) : value;
}

map::Symbol &ValueMapRenderer::Symbol(int i)
{
    at(i);
    return mClasses[size_t(i)].symbol;
}

const map::Symbol &ValueMapRenderer::Symbol(int i) const
{
    return at(i).symbol;
}

int ValueMapRenderer::classOf(const QString &valueText) const
{
    double number = 0;
    const bool isNumber = readNumber(valueText, &number);
    // Classes are tried in index order and the first match wins.
    for (size_t i = 0; i < mClasses.size(); ++i) {
        const QString &v = mClasses[i].value;
        if (v.isNull())
            continue;
        double classNumber = 0;
        // Numbers are compared only when both texts parse: "80" matches "80.0". Otherwise the
        // texts must be equal exactly, case included, so "abc" matches only "abc".
        if (isNumber && readNumber(v, &classNumber)) {
            if (classNumber == number)
                return int(i);
        } else if (v == valueText) {
            return int(i);
        }
    }
    return -1;
}

const map::Symbol *ValueMapRenderer::symbolFor(const QString &valueText) const
{
    const int i = classOf(valueText);
    if (i >= 0)
        return &mClasses[size_t(i)].symbol;
    return mUseDefault ? &mDefault : nullptr;
}

TextSymbol &LabelRenderer::Symbol(int i)
{
    if (i != 0)
        throw MapError(QStringLiteral("A label renderer has only text symbol 0, not %1").arg(i));
    return mSymbol;
}

const TextSymbol &LabelRenderer::Symbol(int i) const
{
    if (i != 0)
        throw MapError(QStringLiteral("A label renderer has only text symbol 0, not %1").arg(i));
    return mSymbol;
}

} // namespace korvis::map
