#pragma once

#include "sampledata/geometry.h"

namespace korvis::sampledata {

/// Area and perimeter (or length) of a shape computed the way the map component computes them, so
/// that the stored AREA and PERIMETER fields agree with what the programs measure.
struct Measure
{
    double area = 0.0;
    double perimeter = 0.0;
};

Measure measure(const Geometry &geometry, ShapeKind kind);

/// Whether a polygon is valid as the geometry engine judges it (no self-intersection, holes inside).
bool isValidPolygon(const Geometry &geometry);

} // namespace korvis::sampledata
