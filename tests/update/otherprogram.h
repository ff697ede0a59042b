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

} // namespace korvis::test
