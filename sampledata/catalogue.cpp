/*
 * Builds the sample library catalogue database (master records, place references, contacts,
 * document types, keywords and study details), an update database of empty tables with the same
 * schemas, and a flowchart citation database, all from the basin's names and a seed.
 * generateCatalogue forks separate random streams from one root: fork 1 drives records, fork 2
 * feeds the name maker and fork 3 drives flowchart rows. The anonymous-namespace helpers supply
 * column lists, theme texts, place choice and marker filling. Chosen records and contacts are then
 * overwritten with fixed values, so ids such as contacts 3, 4 and 7 and the first records of each
 * theme carry known cases.
 */
#include "sampledata/catalogue.h"

#include "sampledata/placenames.h"
#include "sampledata/random.h"
#include "platform/common/lineend.h"

#include <QSet>

#include <algorithm>
#include <map>

namespace korvis::sampledata {

// A case-insensitive linear search that returns the index of the first matching column, or −1 if
// none matches.
int TableSpec::column(const QString &columnName) const
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(columnName, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// A case-insensitive lookup that returns the first table with a matching name, or nullptr.
TableSpec *DatabaseSpec::table(const QString &name)
{
    for (TableSpec &t : tables) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

const TableSpec *DatabaseSpec::table(const QString &name) const
{
    // The const overload forwards to the non-const one, which only reads tables.
    return const_cast<DatabaseSpec *>(this)->table(name);
}

// Each entry holds a diagram number, a button count and the buttons to hide. generateCatalogue
// makes a link id "number-button" for every button not hidden; for example, 4.2 with 28 buttons
// yields 26 ids, leaving out 4.2-2 and 4.2-3.
const std::vector<DiagramLinks> &diagramLinks()
{
    // Diagram 3.10 keeps its own number in the link ids ("3.10-1"), distinct from diagram 3.1.
    static const std::vector<DiagramLinks> links = {
        {QStringLiteral("3.1"), 3, {}},   {QStringLiteral("3.2"), 14, {}}, {QStringLiteral("3.3"), 13, {}},
        {QStringLiteral("3.4"), 9, {}},   {QStringLiteral("3.5"), 9, {}},  {QStringLiteral("3.6"), 7, {}},
        {QStringLiteral("3.7"), 6, {}},   {QStringLiteral("3.8"), 12, {}}, {QStringLiteral("3.9"), 19, {}},
        {QStringLiteral("3.10"), 4, {}},  {QStringLiteral("4.1"), 34, {}}, {QStringLiteral("4.2"), 28, {2, 3}},
        {QStringLiteral("4.3"), 35, {3, 22}}, {QStringLiteral("4.4"), 8, {}}};
    return links;
}

namespace {

ColumnSpec col(const char *name, const char *type) { return {QString::fromLatin1(name), QString::fromLatin1(type)}; }

// Master rows are filled by position 0–25 in this column order. For example, row[19] is DcTy,
// row[20] CoPh (a cross-reference id), row[22] AdWk (a contact id) and row[25] Desc (the
// keywords).
std::vector<ColumnSpec> masterColumns()
{
    return {col("Auth", "TEXT(255)"), col("AuRo", "TEXT(255)"), col("Affl", "TEXT(255)"), col("Titl", "MEMO"),
            col("CiId", "TEXT(10)"),  col("MdDt", "TEXT(20)"),  col("Cons", "TEXT(255)"), col("Titlj", "MEMO"),
            col("Edition", "TEXT(255)"), col("PlPu", "TEXT(255)"), col("Publ", "TEXT(255)"), col("Date", "TEXT(50)"),
            col("Copy", "TEXT(50)"), col("VoID", "TEXT(50)"), col("IsID", "TEXT(50)"), col("Loc", "TEXT(255)"),
            col("Size", "TEXT(255)"), col("Scal", "TEXT(50)"), col("SrTi", "TEXT(255)"), col("DcTy", "LONG"),
            col("CoPh", "TEXT(255)"), col("Aval", "TEXT(255)"), col("AdWk", "TEXT(10)"), col("Note", "MEMO"),
            col("Abst", "MEMO"), col("Desc", "MEMO")};
}

// Reference rows hold the record id, the place's unique number and the text "Category: entry".
std::vector<ColumnSpec> referenceColumns()
{
    return {col("citid", "TEXT(10)"), col("unique", "LONG"), col("PlaceTypeCode", "TEXT(255)")};
}

// Contact rows are built by position in this order. con_id (index 0) is the contact id that
// master's AdWk names, and index 12 is tdd_tel.
std::vector<ColumnSpec> addsortColumns()
{
    return {col("con_id", "TEXT(10)"), col("cont_pe", "TEXT(255)"), col("cont_po", "TEXT(255)"), col("cont_so", "TEXT(255)"),
            col("cont_or", "TEXT(255)"), col("address", "TEXT(255)"), col("city", "TEXT(255)"), col("prov_state", "TEXT(50)"),
            col("post_code", "TEXT(50)"), col("country", "TEXT(255)"), col("voice_tel", "TEXT(50)"), col("fax_tel", "TEXT(50)"),
            col("tdd_tel", "TEXT(50)"), col("email", "TEXT(255)"), col("cont_ins", "TEXT(255)"), col("hours", "TEXT(255)")};
}

// Document-type rows hold the numeric code, the entity type and the description.
std::vector<ColumnSpec> documentTypeColumns()
{
    return {col("code", "LONG"), col("EntityType", "TEXT(255)"), col("Description", "TEXT(255)")};
}

// text wraps a string. null returns an invalid QVariant, which these rows use for a database Null.
QVariant text(const QString &s) { return QVariant(s); }
QVariant null() { return QVariant(); }

// ---------------------------------------------------------------------------------------------
// The library's subjects, by theme (B, D, G, S, T).

struct Theme
{
    std::vector<const char *> subjects;  ///< "%1" is a place
    std::vector<const char *> sentences; ///< "%1" place, "%2" a number, "%3" a second place
    std::vector<const char *> keywords;
};

// t selects a theme in the order of ThemeCounts::letters and must be 0–4, since the array is
// indexed without a range check.
const Theme &theme(int t)
{
    static const Theme themes[5] = {
        {{"Fish habitat inventory of the %1", "Mercury concentrations in walleye and northern pike from %1",
          "Benthic invertebrate communities of %1", "Aerial moose survey of the %1 area", "Woodland caribou winter range near %1",
          "Lake sturgeon spawning in the %1", "Water quality of %1 and its tributaries", "Wetland vegetation of the %1 lowlands",
          "Waterfowl breeding pair survey, %1", "Zooplankton and phytoplankton of %1", "Brook trout populations of the upper %1",
          "Shoreline erosion and sediment transport, %1"},
         {"Gill nets were set at %2 stations on %1 during the open-water season.",
          "Mean total mercury in walleye of standard length was %2 times the consumption guideline.",
          "The survey covered %2 square kilometres of the %1 watershed in late winter.",
          "Dissolved oxygen fell below 4 mg/L in the hypolimnion of %1 by late August.",
          "Spawning lake sturgeon were captured below the falls on the %1 in May.",
          "Water levels in %1 varied by %2 metres over the study period, affecting littoral habitat.",
          "Benthic samples from %3 were dominated by chironomids and oligochaetes.",
          "Results are compared with earlier collections from %3 made in the 1970s.",
          "Fish were aged from scales, otoliths and fin rays; growth was slower than in southern populations.",
          "Recommendations are given for a long-term monitoring programme on the %1."},
         {"fish", "mercury", "walleye", "northern pike", "lake sturgeon", "benthos", "water quality", "moose", "caribou",
          "wetlands", "waterfowl", "habitat", "zooplankton", "sediment", "spawning", "brook trout", "vegetation"}},
        {{"Environmental assessment of the proposed %1 hydro-electric development", "%1 Forest Management Plan, 1995-2015",
          "Construction of the all-weather road to %1: environmental study report", "Closure plan for the %1",
          "Proposed expansion of the %1 Generating Station", "Pulp mill effluent treatment upgrade at %1",
          "Feasibility study of small hydro at %1", "Transmission line corridor, %1 to %3",
          "Aggregate extraction proposal near %1", "Municipal water and sewage works, %1"},
         {"The proposal would raise the headpond of the %1 by %2 metres and flood about %2 square kilometres.",
          "Alternatives considered include a run-of-river plant and a diversion from %3.",
          "The undertaking requires approval under the Environmental Assessment Act.",
          "Annual allowable cut for the management unit is %2 thousand cubic metres.",
          "Mitigation measures include fish passage, minimum flows and a shoreline clean-up programme.",
          "Public consultation meetings were held at %1 and %3.",
          "Tailings will be contained in a lined facility with a spillway designed for the 1 in %2 year flood.",
          "Construction is planned over %2 years with a peak workforce of several hundred.",
          "The report summarises comments received from agencies, the public and First Nations."},
         {"hydro-electric development", "environmental assessment", "forest management", "roads", "mine closure",
          "transmission lines", "effluent", "reservoirs", "impoundment", "aggregates", "consultation", "mitigation"}},
        {{"Surficial geology of the %1 area", "Bedrock geology of the %1 greenstone belt", "Mineral deposits of the %1 area",
          "Aggregate resources inventory of %1", "Airborne magnetic and electromagnetic survey, %1",
          "Quaternary stratigraphy along the %1", "Gold occurrences near %1", "Kimberlite indicator minerals in tills of the %1 area",
          "Geochemistry of lake sediments, %1 sheet"},
         {"Mapping at 1:%2 scale covered the area between %1 and %3.",
          "The belt comprises mafic to felsic metavolcanic rocks intruded by granitoid plutons.",
          "Till samples were collected at a spacing of about %2 kilometres.",
          "Gold is associated with quartz-carbonate veins in sheared mafic volcanics.",
          "Glaciolacustrine clays of glacial Lake Ojibway mantle much of the lowland.",
          "An esker system trends south-southwest across the map area for over %2 kilometres.",
          "Diamond drilling by previous operators intersected %2 grams per tonne over narrow widths.",
          "Potential for base metal sulphide deposits is rated moderate to high."},
         {"surficial geology", "bedrock geology", "gold", "nickel", "copper", "aggregates", "eskers", "till",
          "geophysics", "geochemistry", "kimberlite", "Quaternary", "mineral exploration"}},
        {{"Community profile of %1", "Employment and income in the %1 area", "Tourism and outfitting in the %1 watershed",
          "Land use planning: %1 area", "Housing conditions in %1", "Economic effects of the %1 closure",
          "Commercial fishing on %1", "Recreational use survey of the %1", "Regional transportation needs, %1 to %3"},
         {"The population of %1 was %2 at the last census.",
          "Employment is concentrated in forestry, mining, public administration and services.",
          "Remote tourism operators reported %2 guest-nights in the survey year.",
          "Interviews were held with %2 households in %1 and %3.",
          "The closure would remove about %2 direct jobs from the local economy.",
          "Seasonal road access limits the delivery of goods and services.",
          "The plan designates areas for resource production, recreation and protection."},
         {"community", "employment", "tourism", "land use", "housing", "economy", "transportation", "commercial fishing",
          "recreation", "population", "services"}},
        {{"Traditional land use of the %1 area", "Elders' accounts of the %1", "Traditional place names of the %1 watershed",
          "Trapline histories, %1", "Oral history of %1", "Traditional ecological knowledge of lake sturgeon in the %1",
          "Goose hunting camps along the %1", "Medicinal plants known to the people of %1"},
         {"Elders from %1 described the seasonal round of hunting, fishing and trapping.",
          "Place names were recorded in Cree and Ojibwe with their meanings and the stories attached to them.",
          "The maps show %2 camp sites, portages and burial places along the %1.",
          "Changes in water levels since the dam was built have affected travel on the ice.",
          "Sturgeon were once taken in great numbers at the rapids below %3 each spring.",
          "Interviews were conducted in the language of the community and translated.",
          "Information in this record is shared with the permission of the community."},
         {"traditional knowledge", "oral history", "place names", "land use", "trapping", "hunting", "elders",
          "sturgeon", "goose hunt", "medicinal plants", "Cree", "Ojibwe"}}};
    return themes[t];
}

const char *const kAffiliations[] = {
    "Ministry of Natural Resources, Tarrow District", "Zoa Data Alliance", "University of Northern Waters",
    "Rozariz Iriro", "Tarrow Tribal Council", "Hallowell Environmental Ltd.", "Geological Survey Branch",
    "Northern Development Secretariat", "Lakehead Ecological Consultants", "Department of Fisheries and Oceans",
    "Institut de recherche sur les eaux nordiques", "Kesagami Resource Centre"};
const char *const kRoles[] = {"Author", "Editor", "Compiler", "Principal Investigator", "Interviewer", "Cartographer"};
const char *const kPublishers[] = {"Queen's Printer", "Zoa Data Alliance", "University of Northern Waters Press",
                                   "Rozariz Iriro", "Tarrow Tribal Council", "Ministry of Natural Resources",
                                   "Geological Survey Branch", "Hallowell Environmental Ltd."};
const char *const kPlaces[] = {"Toronto, Ont.", "Timmins, Ont.", "Sudbury, Ont.", "Thunder Bay, Ont.", "Ottawa, Ont.",
                               "Montréal, Qué.", "Winnipeg, Man."};
const char *const kJournals[] = {"Canadian Journal of Northern Fisheries", "Journal of Boreal Hydrology",
                                 "Northern Geoscience", "Arctic and Subarctic Anthropology", "Water Research North",
                                 "The Canadian Field-Naturalist"};
const char *const kSeries[] = {"Open File Report", "Technical Report Series", "Fisheries Report", "Miscellaneous Paper",
                               "Community Studies Series", "Environmental Assessment Report"};
const char *const kSizes[] = {"112 p.", "45 p. + appendices", "3 maps", "1 map sheet", "230 p.", "18 p.", "67 p., 12 figs.",
                              "2 videocassettes", "1 CD-ROM"};

// A null description gives a row whose Description column is Null; code 10 is the one such type.
struct DocType { int code; const char *entity; const char *description; };
const DocType kDocTypes[] = {
    {1, "Report", "Technical or consultant's report"},
    {2, "Journal Article", "Article in a refereed journal"},
    {3, "Book", "Monograph or book chapter"},
    {4, "Map", "Printed or digital map sheet"},
    {5, "Thesis", "Graduate or undergraduate thesis"},
    {6, "Conference Proceedings", "Paper given at a conference"},
    {7, "Government Publication", "Report of a government agency"},
    {8, "Data Set", "Tabular or digital data"},
    {9, "Video Recording", "Film or videocassette"},
    {10, "Audio Recording", nullptr},
    {11, "Photograph", "Aerial or ground photograph"},
    {12, "Correspondence", "Letters and memoranda"}};

// The id is the theme's letter from ThemeCounts::letters followed by the number zero-padded to
// five digits; for example, number 42 gives the letter plus "00042".
QString citationId(int theme, int number)
{
    return QStringLiteral("%1%2").arg(QChar(ThemeCounts::letters[theme])).arg(number, 5, 10, QLatin1Char('0'));
}

/// Picks places for the catalogue's text: rivers, lakes, towns, mines and stations of the basin.
QString placeName(Random &r, const Basin &basin)
{
    // One unit draw chooses the list: rivers below 0.35, lakes below 0.6, towns below 0.85, mines
    // below 0.95, stations otherwise, giving 35/25/25/10/5 percent. An empty list falls back to
    // the main river's name without making a second draw.
    const double x = r.unit();
    const QStringList &list = x < 0.35 ? basin.rivers : x < 0.6 ? basin.lakes : x < 0.85 ? basin.towns : x < 0.95 ? basin.mines : basin.stations;
    if (list.isEmpty())
        return QStringLiteral("Tarrow River");
    return list[int(r.next() % std::uint64_t(list.size()))];
}

QString sentence(Random &r, const Basin &basin, const Theme &th, const QString &place)
{
    const QString pattern = QString::fromUtf8(r.pick(th.sentences));
    // The fills are drawn in order: the given place, a number from 2–60, then a second place. All
    // three are drawn even when the pattern uses fewer markers, so every sentence advances the
    // random stream the same way.
    const QString fills[3] = {place, QString::number(r.range(2, 60)), placeName(r, basin)};
    // "%1", "%2" and "%3" filled in one pass rather than by three replacements, each a search of the
    // whole text: the abstracts are millions of sentences at high scales. (A filling is never
    // searched for markers; the basin's names hold no "%" anyway.)
    QString s;
    // The reserve covers the pattern and both places. The number fill is short, so the string
    // seldom grows.
    s.reserve(pattern.size() + fills[0].size() + fills[2].size());
    qsizetype from = 0;
    // Only "%" followed by 1, 2 or 3 counts as a marker; any other "%" is copied as text. For "set
    // at %2 stations" the loop copies "set at ", appends the number, and copies " stations" after
    // the loop.
    for (qsizetype i = 0; i + 1 < pattern.size(); ++i) {
        const char16_t digit = pattern[i + 1].unicode();
        if (pattern[i] != QLatin1Char('%') || digit < u'1' || digit > u'3')
            continue;
        s += QStringView(pattern).mid(from, i - from);
        s += fills[digit - u'1'];
        // Moves i onto the digit, so from becomes the character just after the marker.
        from = ++i + 1;
    }
    s += QStringView(pattern).mid(from);
    return s;
}

// Builds count paragraphs of 2–5 sentences each, joining sentences with a space and paragraphs
// with breakText.
QString paragraphs(Random &r, const Basin &basin, const Theme &th, const QString &place, int count, const QString &breakText)
{
    QStringList paras;
    for (int p = 0; p < count; ++p) {
        QStringList sentences;
        const int n = r.range(2, 5);
        for (int s = 0; s < n; ++s)
            sentences << sentence(r, basin, th, place);
        paras << sentences.join(QLatin1Char(' '));
    }
    return paras.join(breakText);
}

} // namespace

// The root seed mixes size.seed with a constant. Sections draw from their own forks, but names
// used in the flowchart section still come from the shared name maker, so adding names earlier
// shifts the flowchart authors too. Values in braced lists are evaluated left to right, which
// fixes the order of the random draws in each row.
CatalogueData generateCatalogue(const Basin &basin, const BasinSize &size)
{
    Random root(size.seed ^ 0xC47A10C0E5ull);
    Random r = root.fork(1);
    NameMaker names(root.fork(2));
    const ThemeCounts counts = ThemeCounts::forScale(size.scale);
    // tiny means scale zero or below.
    const bool tiny = size.scale <= 0;
    CatalogueData data;

    // --- Document types, contacts and keywords ----------------------------------------------
    TableSpec docTypes{kOldDocumentTypeTable, documentTypeColumns(), {}};
    for (const DocType &t : kDocTypes)
        docTypes.rows.push_back({t.code, text(QString::fromLatin1(t.entity)), t.description ? text(QString::fromUtf8(t.description)) : null()});

    TableSpec addsort{QStringLiteral("addsort"), addsortColumns(), {}};
    // There are 14 contacts when tiny, otherwise 60 per scale step with a floor of 60. Ids run
    // from 1 to contacts.
    const int contacts = tiny ? 14 : 60 * std::max(1, size.scale);
    static const char *const positions[] = {"Librarian", "Research Scientist", "District Biologist", "Records Officer", "Band Manager", "Project Geologist"};
    static const char *const streets[] = {"Riverside Drive", "Main Street", "Queen Street", "Government Road", "Lakeshore Road", "Station Road"};
    for (int k = 1; k <= contacts; ++k) {
        // A contact's town is entry (k·7) mod the town count; with no towns the default name is
        // used.
        const QString town = basin.towns.isEmpty() ? QStringLiteral("Tarrow Falls") : basin.towns[(k * 7) % basin.towns.size()];
        // The name is the part of a generated person name before ", " followed by an initial from
        // A to T, chosen by k mod 20. The chained arg calls draw their numbers left to right,
        // because each call's object is evaluated before its argument.
        QVariantList row{text(QString::number(k)), text(names.person(true).section(QStringLiteral(", "), 0, 0) + QStringLiteral(" ") + QChar('A' + k % 20) + QLatin1Char('.')),
                         text(QString::fromLatin1(r.pick(positions))), r.chance(0.5) ? text(QStringLiteral("Library Services")) : null(),
                         text(QString::fromLatin1(r.pick(kAffiliations))), text(QStringLiteral("%1 %2").arg(r.range(1, 999)).arg(QString::fromLatin1(r.pick(streets)))),
                         text(town), text(QStringLiteral("ON")), text(QStringLiteral("P%1%2 %3%4%5").arg(r.range(0, 9)).arg(QChar('A' + r.range(0, 25))).arg(r.range(0, 9)).arg(QChar('A' + r.range(0, 25))).arg(r.range(0, 9))),
                         text(QStringLiteral("Canada")), text(QStringLiteral("705-%1-%2").arg(r.range(200, 999)).arg(r.range(1000, 9999))),
                         r.chance(0.6) ? text(QStringLiteral("705-%1-%2").arg(r.range(200, 999)).arg(r.range(1000, 9999))) : null(),
                         r.chance(0.1) ? text(QStringLiteral("705-%1-%2").arg(r.range(200, 999)).arg(r.range(1000, 9999))) : null(),
                         text(QStringLiteral("library%1@tarrow.example").arg(k)), r.chance(0.3) ? text(QStringLiteral("Write to the librarian")) : null(),
                         r.chance(0.7) ? text(QStringLiteral("8:30 - 16:30 weekdays")) : null()};
        // Contacts 3, 4 and 7 are the ids that the fixed master records below point to.
        if (k == 3) {
            // A contact with every shown column Null: found, but with nothing to show.
            for (int c = 1; c < row.size(); ++c)
                row[c] = c == 12 ? row[c] : null();
        } else if (k == 4) {
            row[6] = text(QString());  // an empty city gives its label alone
            row[4] = null();           // no company: the picker lists the remaining parts
            row[1] = text(QStringLiteral("O'Brien M."));
        }
        addsort.rows.push_back(row);
        // The twin row is pushed right after the original, under the same con_id.
        if (k == 7) {
            // Two contacts under one id: the first one is shown.
            QVariantList twin = row;
            twin[1] = text(QStringLiteral("Second Contact Of Seven"));
            addsort.rows.push_back(twin);
        }
    }

    // Theme keywords are deduplicated case-insensitively, keeping the first spelling. River names
    // are appended afterwards without that check.
    QSet<QString> keywordSet;
    TableSpec keywords{QStringLiteral("keywords"), {col("keywords", "TEXT(255)")}, {}};
    for (int t = 0; t < 5; ++t) {
        for (const char *k : theme(t).keywords) {
            const QString kw = QString::fromUtf8(k);
            if (!keywordSet.contains(kw.toLower())) {
                keywordSet.insert(kw.toLower());
                keywords.rows.push_back({text(kw)});
            }
        }
    }
    for (const QString &river : basin.rivers)
        keywords.rows.push_back({text(river)});

    // --- Catalogue records --------------------------------------------------------------------
    TableSpec master{QStringLiteral("master"), masterColumns(), {}};
    TableSpec reference{QStringLiteral("reference"), referenceColumns(), {}};
    const QStringList &categories = referenceCategories();
    const int hallowellPerTheme[5] = {12, 4, 3, 2, 1}; // more than 16 records for one author

    // Places to refer to, weighted: many to lakes, rivers and communities, a few basin-wide.
    std::vector<const ReferencePlace *> commonPlaces, widePlaces;
    // Places of category 20 or above are basin-wide; every other place is common.
    for (const ReferencePlace &p : basin.places) {
        if (p.category >= 20)
            widePlaces.push_back(&p);
        else
            commonPlaces.push_back(&p);
    }
    // When any wide places exist, 5% of picks come from them. The other branch requires
    // commonPlaces to be non-empty.
    auto pickPlace = [&]() -> const ReferencePlace & {
        if (!widePlaces.empty() && r.chance(0.05))
            return *r.pick(widePlaces);
        return *r.pick(commonPlaces);
    };
    auto addReference = [&](const QString &citid, const ReferencePlace &place) {
        // place.category is 1-based into referenceCategories(), so category 1 maps to index 0.
        reference.rows.push_back({text(citid), place.unique, text(categories[place.category - 1] + QStringLiteral(": ") + place.entry)});
    };

    const QString hallowell = QStringLiteral("Hallowell, J.R.");
    for (int t = 0; t < 5; ++t) {
        const Theme &th = theme(t);
        for (int n = 1; n <= counts.counts[t]; ++n) {
            // Records are numbered from 1 to the theme's count, so each id is unique within the
            // catalogue.
            QString ciid = citationId(t, n);
            if (t == 4 && n == counts.counts[t])
                ciid[0] = ciid[0].toLower(); // the highest traditional-knowledge id is stored in small letters
            const QString place = placeName(r, basin);
            QString subject = QString::fromUtf8(r.pick(th.subjects));
            // Subjects are filled with replace, unlike sentence(). The second place is drawn even
            // when the subject has no "%3".
            subject.replace(QStringLiteral("%1"), place);
            subject.replace(QStringLiteral("%3"), placeName(r, basin));
            const int year = r.range(1962, 1999);
            // 40% of titles end with ", year".
            const QString title = r.chance(0.4) ? subject + QStringLiteral(", ") + QString::number(year) : subject;

            QStringList authors;
            const int authorCount = r.range(1, 3);
            for (int a = 0; a < authorCount; ++a)
                authors << names.person(true);
            // Records 1 to hallowellPerTheme[t] of each theme get the fixed author as first
            // author, 22 records in all. Only the first entry of the drawn author list is
            // replaced.
            if (n <= hallowellPerTheme[t])
                authors[0] = hallowell;

            // Traditional-knowledge records (t = 4) are never articles. Only articles fill the
            // journal, volume, issue and pages columns.
            const bool article = t != 4 && r.chance(0.25);
            // A non-article is a map (4) 30% of the time in the geology theme, then audio (10) 10%
            // of the time, and otherwise any code from 1–12. Codes 2, 4 and 10 can therefore also
            // come from the last draw.
            const int docType = article ? 2 : t == 2 && r.chance(0.3) ? 4 : r.chance(0.1) ? 10 : r.range(1, 12);
            // 10% of abstracts separate paragraphs with a lone line feed; the rest use a blank CR
            // LF line.
            const QString abstractBreak = r.chance(0.1) ? QStringLiteral("\n") : kCrLf + kCrLf;
            // The row holds 26 values in masterColumns order.
            QVariantList row(26);
            row[0] = text(authors.join(QStringLiteral("; ")));
            row[1] = text(QString::fromLatin1(r.pick(kRoles)));
            row[2] = text(QString::fromUtf8(r.pick(kAffiliations)));
            row[3] = text(title);
            row[4] = text(ciid);
            // MdDt is year/month/day with the month zero-padded and the day (1–28) not padded.
            row[5] = text(QStringLiteral("%1/%2/%3").arg(r.range(1995, 2000)).arg(r.range(1, 12), 2, 10, QLatin1Char('0')).arg(r.range(1, 28)));
            row[6] = r.chance(0.8) ? text(QStringLiteral("None")) : r.chance(0.5) ? text(QStringLiteral("Confidential - contact the author")) : null();
            row[7] = article ? text(QString::fromLatin1(r.pick(kJournals))) : null();
            row[8] = r.chance(0.15) ? text(r.chance(0.5) ? QStringLiteral("2nd ed.") : QStringLiteral("Revised")) : null();
            row[9] = text(QString::fromUtf8(r.pick(kPlaces)));
            row[10] = text(QString::fromLatin1(r.pick(kPublishers)));
            // Date is either the bare year or year/MM/DD with both month and day padded.
            row[11] = text(r.chance(0.6) ? QString::number(year) : QStringLiteral("%1/%2/%3").arg(year).arg(r.range(1, 12), 2, 10, QLatin1Char('0')).arg(r.range(1, 28), 2, 10, QLatin1Char('0')));
            row[12] = r.chance(0.3) ? text(QString::number(year)) : null();
            row[13] = article ? text(QString::number(r.range(1, 60))) : null();
            row[14] = article ? text(QString::number(r.range(1, 4))) : null();
            row[15] = article ? text(QStringLiteral("pp. %1-%2").arg(r.range(1, 200)).arg(r.range(201, 400))) : null();
            row[16] = text(QString::fromLatin1(r.pick(kSizes)));
            row[17] = docType == 4 ? text(QStringLiteral("1:%1").arg(QString::fromLatin1(r.chance(0.5) ? "50,000" : "250,000"))) : null();
            row[18] = r.chance(0.5) ? text(QStringLiteral("%1 %2").arg(QString::fromLatin1(r.pick(kSeries))).arg(r.range(1, 6000))) : null();
            // 5% of records leave the document type Null; otherwise it is stored as an int.
            row[19] = r.chance(0.05) ? null() : QVariant(docType);
            // From record 11 on, 10% of records point CoPh at an earlier id in the same theme.
            row[20] = n > 10 && r.chance(0.1) ? text(citationId(t, r.range(1, n - 1))) : null();
            row[21] = text(QString::fromUtf8(r.pick(kAffiliations)));
            // The contact id, from 1 to contacts, is stored as text; 10% of records have none.
            row[22] = r.chance(0.1) ? null() : text(QString::number(r.range(1, contacts)));
            // The note names the town at n mod the town count. The max keeps the divisor at least
            // 1, and value() returns an empty string when there are no towns.
            row[23] = r.chance(0.45) ? text(QStringLiteral("Copy held at the %1 library. ").arg(basin.towns.value(n % std::max<qsizetype>(1, basin.towns.size()))) + sentence(r, basin, th, place)) : null();
            // 92% of records have an abstract of two paragraphs, or up to three (tiny) or four.
            row[24] = r.chance(0.92) ? text(paragraphs(r, basin, th, place, r.range(2, tiny ? 3 : 4), abstractBreak)) : null();
            QStringList kws;
            const int kwCount = r.range(2, 5);
            // Draws 2–5 keywords with replacement and keeps only distinct ones, so a record can
            // end up with fewer.
            for (int k = 0; k < kwCount; ++k) {
                const QString kw = QString::fromUtf8(r.pick(th.keywords));
                if (!kws.contains(kw))
                    kws << kw;
            }
            row[25] = text(kws.join(QLatin1Char('/')));

            // References: most records have one to four, some none.
            const double x = r.unit();
            // Reference counts follow this split: 0 for 20% of records, 1 for 35%, 2 for 25%, 3
            // for 13% and 4 for 7%.
            const int refCount = x < 0.2 ? 0 : x < 0.55 ? 1 : x < 0.8 ? 2 : x < 0.93 ? 3 : 4;
            for (int k = 0; k < refCount; ++k)
                addReference(ciid, pickPlace());

            // The cases the windows' paths need, placed on the first records of each theme.
            if (n == 1) {
                // Every theme has a record found by place and one that is not.
                addReference(ciid, pickPlace());
            } else if (n == 2) {
                // Removes every reference row of record 2, including those just added, so it has
                // none. The comparison is exact and case-sensitive.
                reference.rows.erase(std::remove_if(reference.rows.begin(), reference.rows.end(),
                                                    [&](const QVariantList &ref) { return ref[0].toString() == ciid; }),
                                     reference.rows.end());
            }
            // The fixed cases overwrite values after they are drawn, so the random stream advances
            // exactly as it would without them.
            if (t == 0 && n == 1) {
                // A long abstract with every kind of line end, a run of 100 characters without a
                // break, slashes without blanks, apostrophes and letters beyond ASCII.
                row[24] = text(QStringLiteral("The Tarrow River's lower reach (Rivière Tarrow) was sampled by Côté and Lévesque in 1987-1988.") + kCrLf
                               + QStringLiteral("Station_codes_TR01_TR02_TR03_TR04_TR05_TR06_TR07_TR08_TR09_TR10_TR11_TR12_TR13_TR14_TR15_TR16 were used throughout.") + QStringLiteral("\n")
                               + QStringLiteral("Media sampled:") + kCrLf + QStringLiteral("water/sediment/benthos/walleye/pike/whitefish/sucker/cisco/burbot/sturgeon/mussels/crayfish/plankton") + kCrLf
                               + QStringLiteral("Results for l'Île-à-la-Crosse Bay are given separately; O'Sullivan Lake was not reached.") + QStringLiteral("\n")
                               + paragraphs(r, basin, th, place, 3, kCrLf + kCrLf));
                // The note mixes a lone line feed with a final CR LF.
                row[23] = text(QStringLiteral("Line one of the note.\nLine two, ended by a lone line feed.\nLine three.\r\nLine four, after CR LF."));
                // Contact 7 is the id with two contact rows.
                row[22] = text(QStringLiteral("7"));
            } else if (t == 0 && n == 2) {
                row[22] = text(QStringLiteral("999")); // a contact id that no contact row holds
            } else if (t == 0 && n == 3) {
                // Three references to one place.
                const ReferencePlace &p = pickPlace();
                for (int k = 0; k < 3; ++k)
                    addReference(ciid, p);
            } else if (t == 0 && n == 4) {
                row[22] = null();
                row[19] = 99; // a document type that the table does not hold
            } else if (t == 0 && n == 5) {
                // Contact 3 is the row whose shown columns are all Null.
                row[22] = text(QStringLiteral("3"));
            } else if (t == 1 && n == 2) {
                // A record with only a title (and its id).
                for (int c = 0; c < 26; ++c)
                    row[c] = c == 3 || c == 4 ? row[c] : null();
            } else if (t == 3 && n == 3) {
                // Contact 4 is the row with an empty city and a Null company.
                row[22] = text(QStringLiteral("4"));
                row[0] = text(QStringLiteral("O'Brien, K.; Gélinas, A."));
            }
            master.rows.push_back(std::move(row));
        }
    }
    // References whose record is not in the catalogue, one to a place that no shape holds, and
    // one without a number.
    for (int k = 0; k < std::max(3, counts.total() / 200); ++k) {
        // The place is drawn first, in a statement of its own: the order of a call's arguments
        // differs between compilers.
        const ReferencePlace &place = pickPlace();
        addReference(citationId(r.range(0, 4), 99000 + k), place);
    }
    // This reference belongs to the first record of theme 0.
    reference.rows.push_back({text(citationId(0, 1)), 99999, text(QStringLiteral("Lakes: VANISHED LAKE"))});
    // This reference belongs to the first record of theme 2 and has a Null unique number.
    reference.rows.push_back({text(citationId(2, 1)), null(), text(QStringLiteral("Rivers: UNNUMBERED RIVER"))});

    // --- Study details ----------------------------------------------------------------------
    TableSpec studyDetail{QStringLiteral("StudyDetail"), {col("CitId", "TEXT(10)"), col("Notes", "MEMO")}, {}};
    QSet<QString> detailIds;
    int detailNumber = 0;
    // Each citid gets at most one row. Sources marked NoRow and any repeated id are skipped, so
    // the first source of an id decides its row.
    for (const StudySource &s : basin.studySources) {
        if (s.detail == StudySource::Detail::NoRow || detailIds.contains(s.citid))
            continue;
        detailIds.insert(s.citid);
        // A NullNotes source gets a row with Null notes and does not advance detailNumber.
        if (s.detail == StudySource::Detail::NullNotes) {
            studyDetail.rows.push_back({text(s.citid), null()});
            continue;
        }
        // Every fifth written note uses lone line feeds; the others use CR LF.
        const QString lineEnd = (++detailNumber % 5 == 0) ? QStringLiteral("\n") : kCrLf;
        QStringList lines;
        lines << QStringLiteral("Study: %1").arg(s.featureName)
              << QStringLiteral("Field seasons %1 to %2; sampling by boat and by helicopter in spring and autumn.").arg(r.range(1975, 1985)).arg(r.range(1986, 1998))
              << QStringLiteral("Parameters: total mercury, methylmercury, pH, conductivity, dissolved oxygen, temperature, total phosphorus and chlorophyll a.")
              << QStringLiteral("Data are held by the study's author; a summary is in the source record.");
        studyDetail.rows.push_back({text(s.citid), text(lines.join(lineEnd))});
    }

    // --- Diagram citations ------------------------------------------------------------------
    TableSpec flowtext{QStringLiteral("flowtext"), {col("linkid", "TEXT(20)"), col("recordno", "LONG"), col("citation", "MEMO"), col("annotation", "MEMO"), col("keywords", "MEMO")}, {}};
    {
        // Flowchart rows draw from their own fork, so their number does not shift the draws of the
        // catalogue tables.
        Random fr = root.fork(3);
        int recordno = 0;
        static const char *const effects[] = {"reservoir creation", "flow regulation", "methylmercury production", "ice regime changes",
                                              "shoreline erosion", "fish passage", "spawning habitat loss", "water temperature",
                                              "greenhouse gas release", "sediment transport"};
        QString repeated;
        for (const DiagramLinks &diagram : diagramLinks()) {
            for (int button = 1; button <= diagram.buttons; ++button) {
                if (std::find(diagram.hidden.begin(), diagram.hidden.end(), button) != diagram.hidden.end())
                    continue;
                const QString linkid = diagram.number + QLatin1Char('-') + QString::number(button);
                const double x = fr.unit();
                // Rows per link follow this split: 0 for 12% of links, 1 for 33%, 2 for 30%, 3–5
                // for 18% and 6–8 for 7%.
                int rows = x < 0.12 ? 0 : x < 0.45 ? 1 : x < 0.75 ? 2 : x < 0.93 ? fr.range(3, 5) : fr.range(6, 8);
                if (linkid == QStringLiteral("3.1-1"))
                    rows = 3;
                if (linkid == QStringLiteral("3.1-3"))
                    rows = 0; // a link without citations
                for (int k = 0; k < rows; ++k) {
                    const QString effect = QString::fromLatin1(fr.pick(effects));
                    // The second author is drawn in a statement of its own because the operands of
                    // + are unsequenced; drawing both names in one expression could order the
                    // draws differently between compilers.
                    const QString secondAuthor = names.person(true);
                    QString citation = names.person(true) + QStringLiteral(" and ") + secondAuthor
                                       + QStringLiteral(" %1. Effects of %2 on %3 in northern rivers and reservoirs. %4 %5:%6-%7.")
                                             .arg(fr.range(1968, 1997)).arg(effect).arg(QString::fromUtf8(fr.pick(theme(0).keywords)))
                                             .arg(QString::fromLatin1(fr.pick(kJournals))).arg(fr.range(1, 55)).arg(fr.range(1, 300)).arg(fr.range(301, 600));
                    // repeated keeps the first citation ever generated, which comes from link
                    // 3.1-1. Every row of link 3.2-1 then takes that text, although its own draws
                    // still happen.
                    if (repeated.isEmpty())
                        repeated = citation;
                    else if (linkid == QStringLiteral("3.2-1"))
                        citation = repeated; // two rows with the same citation text
                    const QString conclusion = QStringLiteral("They conclude that the effect persists for %1 to %2 years after impoundment and recommend further monitoring.").arg(fr.range(2, 10)).arg(fr.range(11, 40));
                    QVariant annotation = text(QStringLiteral("The authors examined %1 at %2 sites. ").arg(effect).arg(fr.range(2, 40)) + conclusion);
                    QVariant kw = text(effect + QStringLiteral(", ") + QString::fromUtf8(fr.pick(theme(0).keywords)) + QStringLiteral(", reservoirs"));
                    QVariant cit = text(citation);
                    // 8% of annotations become either Null or empty text, split evenly, and 8% of
                    // keyword cells become Null.
                    if (fr.chance(0.08))
                        annotation = fr.chance(0.5) ? null() : text(QString());
                    if (fr.chance(0.08))
                        kw = null();
                    if (linkid == QStringLiteral("3.1-1") && k == 1) {
                        cit = text(QString()); // an empty citation with an annotation
                    } else if (linkid == QStringLiteral("3.1-1") && k == 2) {
                        annotation = null();
                        kw = null(); // a citation alone
                    }
                    // recordno runs from 1 across all links in generation order, which matches the
                    // unique index on it.
                    flowtext.rows.push_back({text(linkid), ++recordno, cit, annotation, kw});
                }
            }
        }
    }

    // Moved, not copied: at high scales the tables hold millions of values.
    for (TableSpec *table : {&master, &reference, &addsort, &docTypes, &studyDetail, &keywords})
        data.catalogue.tables.push_back(std::move(*table));
    // The true flag goes on columns filled with one row per value (CiId and CitId); the two
    // reference indexes, whose columns repeat, get false.
    data.catalogue.indexes = {{QStringLiteral("master"), QStringLiteral("CitIndex"), QStringLiteral("CiId"), true},
                              {QStringLiteral("reference"), QStringLiteral("uniqueidx"), QStringLiteral("unique"), false},
                              {QStringLiteral("StudyDetail"), QStringLiteral("sdidx"), QStringLiteral("CitId"), true},
                              {QStringLiteral("reference"), QStringLiteral("citididx"), QStringLiteral("citid"), false}};
    // The update database gets only empty tables with the catalogue's schemas, with the
    // document-type table under its new name.
    data.update.tables = {TableSpec{QStringLiteral("master"), masterColumns(), {}},
                          TableSpec{QStringLiteral("reference"), referenceColumns(), {}},
                          TableSpec{QStringLiteral("addsort"), addsortColumns(), {}},
                          TableSpec{kDocumentTypeTable, documentTypeColumns(), {}},
                          TableSpec{QStringLiteral("keywords"), {col("keywords", "TEXT(255)")}, {}}};
    data.flowcharts.tables.push_back(std::move(flowtext));
    // recordno holds one row per value, so its index gets the true flag.
    data.flowcharts.indexes = {{QStringLiteral("flowtext"), QStringLiteral("recordnoidx"), QStringLiteral("recordno"), true}};
    return data;
}

} // namespace korvis::sampledata
