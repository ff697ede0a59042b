#pragma once

// What another program does to the basin folder while the update program runs.

#include <shapefil.h>

#include <gtest/gtest.h>

#include <string>

namespace korvis::test {

/// Appends a small square with the given link to a layer of the current directory through shapelib,
/// as another program would, behind the back of whoever has the layer open.
inline void appendSquareAsAnotherProgram(const char *layer, const char *link)
{
    const std::string name(layer);
    SHPHandle shp = SHPOpen((name + ".shp").c_str(), "r+b");
    DBFHandle dbf = DBFOpen((name + ".dbf").c_str(), "r+b");
    ASSERT_TRUE(shp && dbf);
    double xs[] = {0, 10, 10, 0}, ys[] = {0, 0, 10, 0};
    SHPObject *object = SHPCreateSimpleObject(SHPT_POLYGON, 4, xs, ys, nullptr);
    const int record = SHPWriteObject(shp, -1, object);
    SHPDestroyObject(object);
    DBFWriteStringAttribute(dbf, record, DBFGetFieldIndex(dbf, "link"), link);
    SHPClose(shp);
    DBFClose(dbf);
}

/// Marks the record of a layer of the current directory holding `link` deleted in its .dbf through
/// shapelib, as another program would, behind the back of whoever has the layer open.
inline void deleteAsAnotherProgram(const char *layer, const char *link)
{
    DBFHandle dbf = DBFOpen((std::string(layer) + ".dbf").c_str(), "r+b");
    ASSERT_TRUE(dbf);
    const int field = DBFGetFieldIndex(dbf, "link");
    int found = 0;
    for (int record = 0; record < DBFGetRecordCount(dbf); ++record) {
        if (!DBFIsRecordDeleted(dbf, record) && std::string(DBFReadStringAttribute(dbf, record, field)) == link)
            found += DBFMarkRecordDeleted(dbf, record, 1) ? 1 : 0;
    }
    DBFClose(dbf);
    ASSERT_EQ(found, 1) << layer << " " << link;
}

} // namespace korvis::test
