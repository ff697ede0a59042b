#pragma once

#include "sampledata/random.h"

#include <QSet>
#include <QString>

#include <functional>

namespace korvis::sampledata {

/// Makes names that read like the places and people of a northern river basin: words built from
/// syllables in the manner of the region's Cree and Ojibwe names, English and French descriptive
/// names and surveyors' surnames. Each name is handed out once.
class NameMaker
{
public:
    explicit NameMaker(Random random) : mRandom(random) {}

    /// A single word such as Kesagami or Wabinosh.
    QString word();
    /// A proper name for a feature: a syllable word, a descriptive word or a surname.
    QString stem();
    QString lake();        ///< "Kesagami Lake", "Lake Wabinosh", "Lac Seul", "Pickerel Lake", ...
    QString river();       ///< "Opasatika River"; `stem` + " River".
    QString creek();
    QString town();        ///< "Tarrow Falls", "Fort Kesagami", "Nakoma", ...
    QString firstNation(); ///< "Wabinosh First Nation"
    QString park();        ///< "Kesagami Provincial Park"
    QString mine();
    QString township();    ///< a surname-based township name
    /// "Surname, A.B." for a catalogue author; `accents` allows names such as Côté.
    QString person(bool accents = true);
    QString surname(bool accents = true);

    Random &random() { return mRandom; }

private:
    QString unique(const std::function<QString()> &make);

    Random mRandom;
    QSet<QString> mUsed;
};

} // namespace korvis::sampledata
