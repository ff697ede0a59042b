/*
 * Builds place and person names from fixed tables of syllables, words and surnames, drawing from
 * the NameMaker's own Random, so one seed and one order of calls give the same names. word is the
 * building block. stem chooses among a syllable word, a descriptive word and a surname, and each
 * kind of name adds its fixed parts to these. Every kind passes through unique, which records each
 * result in one shared set; a town therefore cannot take "Pine Lake" once a lake has it.
 */
#include "sampledata/placenames.h"

#include <functional>

namespace korvis::sampledata {

namespace {

// The empty onsets let a word begin with a vowel. Entries that repeat in a table are drawn more
// often.
const char *const kOnsets[] = {"k", "m", "n", "p", "w", "s", "sh", "t", "ch", "g", "b", "", "", "o", "a"};
const char *const kVowels[] = {"a", "a", "i", "o", "e", "ee", "i", "a", "o"};
const char *const kCodas[] = {"", "", "", "n", "s", "k", "sh", "m", "g", "b", "t"};
const char *const kEndings[] = {"gami", "sing", "wan", "nosh", "kimi", "tika", "naibi", "skaw", "quon", "besi", "gama", "kash", "win", "katchewan"};

const char *const kDescriptive[] = {
    "Beaver", "Pine", "Birch", "Moose", "Cedar", "Long", "Clearwater", "Sturgeon", "Caribou", "Trout",
    "Pickerel", "Loon", "Otter", "Eagle", "Whitefish", "Muskrat", "Crooked", "Horseshoe", "Island",
    "Jackfish", "Rainbow", "Spruce", "Tamarack", "Wolf", "Burntwood", "Blackduck", "Red Rock",
    "Granite", "Sandy", "Mink", "Lynx", "Bear", "Heron", "Swan", "Silver", "Goose", "Poplar",
    "Windigo", "Thunder", "Cranberry", "Mud", "Round", "Twin", "Grassy", "Kettle", "Partridge"};

const char *const kFrench[] = {"Seul", "des Iles", "la Croix", "Brochet", "Sainte-Therese", "du Bonnet", "Castor", "la Ronge"};

const char *const kSurnames[] = {
    "McKenzie", "Gordon", "Hamlin", "Sutherland", "Wesley", "Koostachin", "Chookomolin",
    "Metatawabin", "Tremblay", "Gagnon", "Levesque", "O'Brien", "MacDonald", "Hallowell",
    "Fraser", "Lindsay", "Kennedy", "Ferguson", "Campbell", "Morrison", "Beaudry", "Cheechoo",
    "Hunter", "Linklater", "Okimaw", "Faries", "Archibald", "Whitmore", "Pelletier", "Ouellette",
    "Nakogee", "Spence", "Boucher", "Kirkwood", "Thornton", "Ashby", "Pritchard", "Hebert",
    "Mattinas", "Wabano", "Kapashesit", "Carpenter", "Doxtator", "Vandermeer", "Sinclair"};

const char *const kAccentedSurnames[] = {"Côté", "Lévesque", "Bélanger", "Gélinas", "Désilets", "Thériault", "Séguin", "Müller", "Ødegaard", "Brûlé"};

const char *const kInitials = "ABCDEFGHJKLMNPRSTW";

} // namespace

// Redraws up to 50 times. If every draw clashes, the last one gets a number: with "Pine Lake"
// taken it becomes "Pine Lake 2", or "Pine Lake 3" if that is taken too. The result is always
// recorded.
QString NameMaker::unique(const std::function<QString()> &make)
{
    QString name;
    for (int attempt = 0; attempt < 50; ++attempt) {
        name = make();
        if (!mUsed.contains(name))
            break;
    }
    // After many clashes a number keeps the name apart.
    if (mUsed.contains(name)) {
        for (int n = 2;; ++n) {
            const QString candidate = name + QStringLiteral(" ") + QString::number(n);
            if (!mUsed.contains(candidate)) {
                name = candidate;
                break;
            }
        }
    }
    mUsed.insert(name);
    return name;
}

QString NameMaker::word()
{
    QString w;
    // A word has one or two syllables. A coda goes only between syllables, and an ending always
    // closes the word, so w is never empty when its first letter is raised. For example, onset "",
    // vowel "a" and ending "gami" give "agami", which becomes "Agami".
    const int syllables = mRandom.range(1, 2);
    for (int s = 0; s < syllables; ++s) {
        w += QString::fromLatin1(mRandom.pick(kOnsets));
        w += QString::fromLatin1(mRandom.pick(kVowels));
        if (s + 1 < syllables)
            w += QString::fromLatin1(mRandom.pick(kCodas));
    }
    w += QString::fromLatin1(mRandom.pick(kEndings));
    // Folds the doubled vowels that joins such as vowel "a" plus ending "a..." produce.
    w.replace(QStringLiteral("aa"), QStringLiteral("a"));
    w.replace(QStringLiteral("oo"), QStringLiteral("o"));
    w[0] = w[0].toUpper();
    return w;
}

QString NameMaker::stem()
{
    // Half the stems are syllable words, 35% are descriptive words and 15% are surnames.
    const double r = mRandom.unit();
    if (r < 0.5)
        return word();
    if (r < 0.85)
        return QString::fromLatin1(mRandom.pick(kDescriptive));
    return QString::fromLatin1(mRandom.pick(kSurnames));
}

QString NameMaker::lake()
{
    return unique([this] {
        // 12% of lakes are "Lake" plus a word and 4% are "Lac" plus a French entry. The rest are a
        // stem followed by " Lake".
        const double r = mRandom.unit();
        if (r < 0.12)
            return QStringLiteral("Lake ") + word();
        if (r < 0.16)
            return QStringLiteral("Lac ") + QString::fromLatin1(mRandom.pick(kFrench));
        return stem() + QStringLiteral(" Lake");
    });
}

QString NameMaker::river()
{
    return unique([this] { return stem() + QStringLiteral(" River"); });
}

QString NameMaker::creek()
{
    return unique([this] { return stem() + QStringLiteral(" Creek"); });
}

// Where a name joins two draws, each is drawn in a statement of its own (the later part first, the
// order the names have always had): the order of the operands of + is left to the compiler.
QString NameMaker::town()
{
    static const char *const suffixes[] = {" Falls", " Rapids", " Landing", " Junction", " Portage", " Bay", " Crossing", " Mills", " Lake"};
    static const char *const prefixes[] = {"Fort ", "Port ", "Upper ", "Lower ", "New "};
    return unique([this] {
        // 45% of towns are a bare word, 35% a stem with a suffix, and 20% a prefix before a word.
        const double r = mRandom.unit();
        if (r < 0.45)
            return word();
        if (r < 0.8) {
            const QString suffix = QString::fromLatin1(mRandom.pick(suffixes));
            return stem() + suffix;
        }
        const QString tail = word();
        return QString::fromLatin1(mRandom.pick(prefixes)) + tail;
    });
}

QString NameMaker::firstNation()
{
    return unique([this] { return word() + QStringLiteral(" First Nation"); });
}

QString NameMaker::park()
{
    return unique([this] {
        return (mRandom.chance(0.6) ? word() : stem() + QStringLiteral(" River")) + QStringLiteral(" Provincial Park");
    });
}

QString NameMaker::mine()
{
    static const char *const kinds[] = {" Mine", " Gold Mine", " Nickel Property", " Deposit", " Shaft", " Showing"};
    return unique([this] {
        const QString kind = QString::fromLatin1(mRandom.pick(kinds));
        return stem() + kind;
    });
}

QString NameMaker::township()
{
    return unique([this] {
        // The 30% draw for "ville" comes before the surname pick. Swapping the two would change
        // every later name drawn from a seed.
        const QString ending = mRandom.chance(0.3) ? QStringLiteral("ville") : QString();
        return QString::fromLatin1(mRandom.pick(kSurnames)) + ending;
    });
}

QString NameMaker::surname(bool accents)
{
    // With accents false the chance is not drawn at all, so the draws that follow shift. Accented
    // surnames are read as UTF-8; the other tables hold plain ASCII read as Latin-1.
    if (accents && mRandom.chance(0.08))
        return QString::fromUtf8(mRandom.pick(kAccentedSurnames));
    if (mRandom.chance(0.25))
        return word();
    return QString::fromLatin1(mRandom.pick(kSurnames));
}

QString NameMaker::person(bool accents)
{
    QString initials;
    const int n = mRandom.range(1, 2);
    for (int i = 0; i < n; ++i)
        initials += QChar::fromLatin1(kInitials[mRandom.range(0, 17)]) + QStringLiteral(".");
    return surname(accents) + QStringLiteral(", ") + initials;
}

} // namespace korvis::sampledata
